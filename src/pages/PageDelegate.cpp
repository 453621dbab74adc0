#include "pages/PageDelegate.h"

#include <sigc++/adaptors/track_obj.h>

#include <gio/gio.h>
#include <glibmm/main.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include <sigc++/functors/slot.h>

#include "core/Download.h"
#include "core/InterfaceLanguage.h"
#include "core/NavigationPolicy.h"
#include "core/Preferences.h"
#include "core/Trimmed.h"
#include "core/UrlBits.h"
#include "pages/ExtensionController.h"
#include "pages/LinkStatus.h"
#include "pages/LoadFailure.h"
#include "pages/PageBuilder.h"
#include "pages/PageEvents.h"
#include "pages/PageServices.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "pages/TabOpenRequests.h"

namespace tolva {

namespace {

// How a web view, a network session or a download finds the delegate it belongs to.
using Handle = std::weak_ptr<PageDelegate*>;
constexpr const char* delegateKey = "tolva-delegate";
// Seconds the engine has to put a copied image on the clipboard.
constexpr guint imageCopyPatience = 3;

Handle handleOf(gpointer object) {
  auto* handle = object ? static_cast<Handle*>(g_object_get_data(G_OBJECT(object), delegateKey)) : nullptr;
  return handle ? *handle : Handle();
}

void hold(gpointer object, Handle handle) {
  g_object_set_data_full(G_OBJECT(object), delegateKey, new Handle(std::move(handle)),
                         +[](gpointer data) { delete static_cast<Handle*>(data); });
}

PageDelegate* delegateOf(const Handle& handle) {
  auto held = handle.lock();
  return held ? *held : nullptr;
}

PageEvents* browserOf(const Handle& handle) {
  PageDelegate* delegate = delegateOf(handle);
  return delegate ? delegate->browser() : nullptr;
}

PageEvents* browserOf(PageView* page) { return browserOf(handleOf(page->webView())); }

void copyToClipboard(const std::string& text) {
  if (GdkDisplay* display = gdk_display_get_default())
    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
}

template <class F>
GCallback callback(F* function) {
  return reinterpret_cast<GCallback>(function);
}

Tab* tabOf(PageView* page) {
  PageEvents* b = browserOf(page);
  return b ? b->tabOf(page) : nullptr;
}

NavigationPolicy::Action actionOf(WebKitNavigationAction* action, bool newWindow) {
  NavigationPolicy::Action a;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  a.url = uri ? uri : "";
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: a.kind = NavigationPolicy::Kind::linkActivated; break;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: a.kind = NavigationPolicy::Kind::formSubmitted; break;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: a.kind = NavigationPolicy::Kind::backForward; break;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: a.kind = NavigationPolicy::Kind::reload; break;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: a.kind = NavigationPolicy::Kind::formResubmitted; break;
    default: a.kind = NavigationPolicy::Kind::other; break;
  }
  switch (webkit_navigation_action_get_mouse_button(action)) {
    case 1: a.button = NavigationPolicy::Button::primary; break;
    case 2: a.button = NavigationPolicy::Button::middle; break;
    case 3: a.button = NavigationPolicy::Button::secondary; break;
    default: a.button = NavigationPolicy::Button::none; break;
  }
  guint mods = webkit_navigation_action_get_modifiers(action);
  a.modifiers.shift = mods & GDK_SHIFT_MASK;
  a.modifiers.command = mods & GDK_CONTROL_MASK;
  a.modifiers.option = mods & GDK_ALT_MASK;
  a.modifiers.control = mods & GDK_SUPER_MASK;
  // The engine names no target frame; a new-window action has none, every other one is taken as the main
  // frame's (a frame's own navigations to pages are allowed the same way).
  if (newWindow) a.targetMainFrame = std::nullopt;
  // A download attribute never shows here: such links arrive as a started download.
  a.shouldDownload = false;
  return a;
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, PageView* page) {
  PageDelegate* delegate = delegateOf(handleOf(page->webView()));
  PageEvents* b = delegate ? delegate->browser() : nullptr;
  if (!b) return FALSE;
  NavigationPolicy::Decision d = NavigationPolicy::Decision::allow;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* r = webkit_response_policy_decision_get_response(response);
    NavigationPolicy::Response record;
    std::string scheme = NavigationPolicy::schemeOf(webkit_uri_response_get_uri(r) ? webkit_uri_response_get_uri(r) : "");
    record.isHttp = NavigationPolicy::isWebScheme(scheme);
    record.status = static_cast<int>(webkit_uri_response_get_status_code(r));
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(r))
      if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition"))
        record.contentDisposition = disposition;
    record.canShow = webkit_response_policy_decision_is_mime_type_supported(response);
    record.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(response);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
    record.method = method ? method : "GET";
    record.pageLeft = page->leftNavigation();
    d = NavigationPolicy::decideResponse(record);
    // Its page went on to another address while the engine made up its mind (a slow engine, a person in
    // a hurry): the file is still wanted, and this load's download would be dropped with the load.
    if (NavigationPolicy::downloadsAnew(record) && webkit_uri_response_get_uri(r)) {
      webkit_policy_decision_ignore(decision);
      // The session's download-started hands it to the browser, which holds it from there.
      g_object_unref(webkit_web_view_download_uri(page->webView(), webkit_uri_response_get_uri(r)));
      return TRUE;
    }
  } else {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    auto action = actionOf(webkit_navigation_policy_decision_get_navigation_action(navigation),
                           type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      delegate->newWindowAsked(action.kind == NavigationPolicy::Kind::linkActivated);
    else
      page->navigationDecided(action.url);
    d = b->decidePolicy(tabOf(page), action);
  }
  switch (d) {
    case NavigationPolicy::Decision::allow: webkit_policy_decision_use(decision); break;
    case NavigationPolicy::Decision::cancel: webkit_policy_decision_ignore(decision); break;
    case NavigationPolicy::Decision::download: webkit_policy_decision_download(decision); break;
  }
  return TRUE;
}

gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, PageView* page) {
  PageEvents* b = browserOf(page);
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (!b || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  auto kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? PageEvents::DialogKind::alert
              : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? PageEvents::DialogKind::confirm
                                                     : PageEvents::DialogKind::prompt;
  const char* message = webkit_script_dialog_get_message(dialog);
  const char* text = kind == PageEvents::DialogKind::prompt ? webkit_script_dialog_prompt_get_default_text(dialog) : "";
  // An answer given while the signal runs completes the dialog as the handler returns; a later one
  // holds a reference and closes the dialog itself.
  auto within = std::make_shared<bool>(true);
  webkit_script_dialog_ref(dialog);
  b->pageDialog(tabOf(page), kind, UrlBits::host(page->url()), message ? message : "", text ? text : "",
                [dialog, kind, within](bool ok, std::optional<std::string> answer) {
                  if (kind == PageEvents::DialogKind::confirm) webkit_script_dialog_confirm_set_confirmed(dialog, ok);
                  // A prompt without an answer leaves the text unset: the page gets null.
                  if (kind == PageEvents::DialogKind::prompt && answer)
                    webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
                  if (!*within) webkit_script_dialog_close(dialog);
                  webkit_script_dialog_unref(dialog);
                });
  *within = false;
  return TRUE;
}

// The files inside the chosen folders, as the engine takes a folder handed to it for one file. Bounded, so
// that choosing a whole home folder cannot hold the window for long.
std::vector<std::string> uploadFilesIn(const std::vector<std::string>& folders) {
  constexpr std::size_t most = 10000;
  std::vector<std::string> out;
  for (const auto& folder : folders) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      out.push_back(folder);
      continue;
    }
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::skip_permission_denied, ec), end;
    for (; !ec && walk != end && out.size() < most; walk.increment(ec))
      if (walk->is_regular_file(ec)) out.push_back(walk->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

gboolean runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, PageView* page) {
  PageEvents* b = browserOf(page);
  if (!b) return FALSE;
  g_object_ref(request);
  const bool folders = page->takeFolderPick();
  b->chooseFiles(tabOf(page), folders, webkit_file_chooser_request_get_select_multiple(request),
                 [request, folders](std::optional<std::vector<std::string>> files) {
                   if (files && folders) files = uploadFilesIn(*files);
                   if (files && !files->empty()) {
                     std::vector<const char*> names;
                     for (const auto& f : *files) names.push_back(f.c_str());
                     names.push_back(nullptr);
                     webkit_file_chooser_request_select_files(request, names.data());
                   } else {
                     webkit_file_chooser_request_cancel(request);
                   }
                   g_object_unref(request);
                 });
  return TRUE;
}

gboolean permissionRequest(WebKitWebView*, WebKitPermissionRequest* request, PageView* page) {
  PageEvents* b = browserOf(page);
  if (!b || !WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  if (webkit_user_media_permission_is_for_display_device(media)) return FALSE;
  bool audio = webkit_user_media_permission_is_for_audio_device(media);
  bool video = webkit_user_media_permission_is_for_video_device(media);
  auto kind = audio && video ? CaptureChoice::Kind::both
              : audio        ? CaptureChoice::Kind::microphone
                             : CaptureChoice::Kind::camera;
  g_object_ref(request);
  b->requestCapture(tabOf(page), page->url(), kind, [request](bool grant) {
    if (grant) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    g_object_unref(request);
  });
  return TRUE;
}

gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, PageView* page) {
  PageEvents* b = browserOf(page);
  if (!b) return FALSE;
  auto scheme = webkit_authentication_request_get_scheme(request);
  if (scheme != WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC && scheme != WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST &&
      scheme != WEBKIT_AUTHENTICATION_SCHEME_NTLM)
    return FALSE;
  std::string host = webkit_authentication_request_get_host(request);
  const char* realm = webkit_authentication_request_get_realm(request);
  std::string key = host + ":" + std::to_string(webkit_authentication_request_get_port(request)) + "|" +
                    (realm ? realm : "");
  g_object_ref(request);
  b->signIn(tabOf(page), key, host, realm ? realm : "", webkit_authentication_request_is_retry(request),
            [request](PageEvents::Credentials credentials) {
              if (credentials) {
                WebKitCredential* credential = webkit_credential_new(
                    credentials->first.c_str(), credentials->second.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
                webkit_authentication_request_authenticate(request, credential);
                webkit_credential_free(credential);
              } else {
                webkit_authentication_request_cancel(request);
              }
              g_object_unref(request);
            });
  return TRUE;
}

gboolean tlsErrors(WebKitWebView* view, char* failingUri, GTlsCertificate* certificate, GTlsCertificateFlags,
                   PageView* page) {
  Handle handle = handleOf(view);
  PageEvents* b = browserOf(handle);
  if (!b || !failingUri) return FALSE;
  std::string url = failingUri;
  std::string host = UrlBits::host(url);
  if (!host.empty() && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // The exception belongs to the page's own network session: a space's or a private tab's, never all.
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
  g_object_ref(session);
  g_object_ref(certificate);
  Tab* tab = tabOf(page);
  std::optional<std::string> tabID = tab ? std::optional<std::string>(tab->id()) : std::nullopt;
  b->untrusted(tab, UrlBits::host(url), url, [handle, session, certificate, host, url, page, tabID](bool proceed) {
    PageEvents* b = browserOf(handle);
    if (proceed) webkit_network_session_allow_tls_certificate_for_host(session, certificate, host.c_str());
    g_object_unref(certificate);
    g_object_unref(session);
    if (!b || !tabID) return;
    auto owner = b->tabWithID(*tabID);
    if (!owner || owner->built() != page) return;
    if (proceed) {
      // Loading again from inside the engine's signal is not allowed; it runs once the signal is done.
      std::weak_ptr<Tab> weak = owner;
      Glib::signal_idle().connect_once([weak, url] {
        if (auto t = weak.lock())
          if (auto* p = t->built()) p->load(url);
      });
    } else {
      b->didFail(owner.get(), "g-tls-error-quark", PageDelegate::failureCode("g-tls-error-quark", 0), url);
    }
  });
  return TRUE;
}

void mouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, PageView* page) {
  PageEvents* b = browserOf(page);
  if (!b) return;
  Tab* tab = tabOf(page);
  if (!tab || b->current() != tab || !showsLinksOn()) return;
  std::optional<std::string> address;
  if (webkit_hit_test_result_context_is_link(hit))
    if (const char* uri = webkit_hit_test_result_get_link_uri(hit)) {
      std::string text = uri;
      // Script addresses are not shown; long ones are cut as the bubble would anyway.
      if (text.rfind("javascript:", 0) != 0) address = text.substr(0, 600);
    }
  b->linkStatus().show(address);
}

// ---- The image menu: four items of ours over an image the menu can act on ----

struct ImageTarget {
  std::string tab;
  std::string url;
  PageView* page;
  Handle delegate;
};

void imageAction(GSimpleAction* action, GVariant*, gpointer) {
  auto* target = static_cast<ImageTarget*>(g_object_get_data(G_OBJECT(action), "tolva-image"));
  PageEvents* b = target ? browserOf(target->delegate) : nullptr;
  if (!target || !b) return;
  auto tab = b->tabWithID(target->tab);
  std::string name = g_action_get_name(G_ACTION(action));
  if (name == "open-image") {
    b->openTab(target->url, Focus::select, Placement::afterCurrent, tab.get());
  } else if (name == "copy-image-address") {
    copyToClipboard(target->url);
  } else if (name == "download-image" && tab && tab->built() == target->page) {
    webkit_web_view_download_uri(target->page->webView(), target->url.c_str());
  }
}

// The engine writes the copied picture to the clipboard from its web process: a clipboard that changes to a
// picture soon after the choice is told as copied; one that does not, as a failure.
struct ImageCopyWatch {
  Handle delegate;
  GdkClipboard* clipboard = nullptr;
  gulong changed = 0;
  guint timeout = 0;
};

void endImageCopyWatch(ImageCopyWatch* watch, bool copied) {
  g_signal_handler_disconnect(watch->clipboard, watch->changed);
  if (watch->timeout) g_source_remove(watch->timeout);
  if (PageEvents* b = browserOf(watch->delegate))
    b->announce(copied ? tr("Image copied") : tr("Couldn't copy that image"));
  delete watch;
}

bool holdsPicture(GdkContentFormats* formats) {
  if (!formats) return false;
  if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE)) return true;
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
  for (gsize i = 0; i < count; ++i)
    if (g_str_has_prefix(types[i], "image/")) return true;
  return false;
}

void imageCopyChosen(GSimpleAction*, GVariant*, gpointer data) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  auto* watch = new ImageCopyWatch{*static_cast<Handle*>(data), gdk_display_get_clipboard(display)};
  watch->changed = g_signal_connect(watch->clipboard, "changed", G_CALLBACK(+[](GdkClipboard* clipboard, gpointer data) {
    if (!holdsPicture(gdk_clipboard_get_formats(clipboard))) return;
    endImageCopyWatch(static_cast<ImageCopyWatch*>(data), true);
  }), watch);
  watch->timeout = g_timeout_add_seconds(imageCopyPatience, +[](gpointer data) -> gboolean {
    auto* watch = static_cast<ImageCopyWatch*>(data);
    watch->timeout = 0;
    endImageCopyWatch(watch, false);
    return G_SOURCE_REMOVE;
  }, watch);
}

WebKitContextMenuItem* imageItem(const char* name, const std::string& label, const ImageTarget& target) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_object_set_data_full(G_OBJECT(action), "tolva-image", new ImageTarget(target),
                         +[](gpointer data) { delete static_cast<ImageTarget*>(data); });
  g_signal_connect(action, "activate", G_CALLBACK(imageAction), nullptr);
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), label.c_str(), nullptr);
  g_object_unref(action);
  return item;
}

gboolean ownContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, PageView* page) {
  PageEvents* b = browserOf(page);
  if (!b || !webkit_hit_test_result_context_is_image(hit)) return FALSE;
  const char* uri = webkit_hit_test_result_get_image_uri(hit);
  Tab* tab = tabOf(page);
  if (!uri || !tab || !PageEvents::takesImageMenu(uri)) return FALSE;
  // The page's own measure of the picture (from the web process): a tracking pixel is no picture to keep.
  GVariant* facts = webkit_context_menu_get_user_data(menu);
  double width = 0;
  if (facts && g_variant_is_of_type(facts, G_VARIANT_TYPE_VARDICT) &&
      g_variant_lookup(facts, "imageWidth", "d", &width) && width < 2)
    return FALSE;
  // The engine's own copy keeps the image it already has; the rest of its menu goes.
  WebKitContextMenuItem* copy = nullptr;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD)
      copy = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
  }
  webkit_context_menu_remove_all(menu);
  ImageTarget target{tab->id(), uri, page, handleOf(page->webView())};
  webkit_context_menu_append(menu, imageItem("open-image", tr("Open Image in New Tab"), target));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  if (copy) {
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_stock_action_with_label(
        WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, tr("Copy Image").c_str());
    // The engine copies; the clipboard taking the picture tells that it did.
    if (GAction* action = webkit_context_menu_item_get_gaction(item))
      g_signal_connect_data(action, "activate", G_CALLBACK(imageCopyChosen), new Handle(target.delegate),
                            [](gpointer data, GClosure*) { delete static_cast<Handle*>(data); }, G_CONNECT_AFTER);
    webkit_context_menu_append(menu, item);
    g_object_unref(copy);
  }
  webkit_context_menu_append(menu, imageItem("download-image", tr("Download Image"), target));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, imageItem("copy-image-address", tr("Copy Image Address"), target));
  return FALSE;
}

// ---- The search item: selected text searched with the person's engine in a new tab ----

// The selection as the person sees it: inside the focused frame and text field, never a password field's.
constexpr const char* selectionScript = R"js((() => {
  let doc = document;
  try {
    while (doc.activeElement && /^I?FRAME$/.test(doc.activeElement.tagName)) {
      doc = doc.activeElement.contentDocument;
      if (!doc) return "";
    }
  } catch (e) { return ""; }
  const field = doc.activeElement;
  if (field && (field.tagName === "TEXTAREA" || (field.tagName === "INPUT" && field.type !== "password"))) {
    const start = field.selectionStart, end = field.selectionEnd;
    return typeof start === "number" && typeof end === "number" && end > start ? field.value.slice(start, end) : "";
  }
  if (field && field.tagName === "INPUT") return "";
  const chosen = doc.getSelection ? doc.getSelection() : null;
  return chosen ? String(chosen) : "";
})())js";

struct SearchTarget {
  std::string tab;
  Handle delegate;
  // The selection once the page has answered; none until then.
  std::shared_ptr<std::optional<std::string>> selection = std::make_shared<std::optional<std::string>>();
};

void searchText(Tab& tab, const std::string& selection) {
  const std::string text = trimmed(selection);
  if (!text.empty() && tab.openRequests()) tab.openRequests()->search(tab, text);
}

void searchAction(GSimpleAction* action, GVariant*, gpointer) {
  auto* target = static_cast<SearchTarget*>(g_object_get_data(G_OBJECT(action), "tolva-search"));
  PageEvents* b = target ? browserOf(target->delegate) : nullptr;
  if (!target || !b) return;
  auto tab = b->tabWithID(target->tab);
  if (!tab) return;
  if (*target->selection) {
    searchText(*tab, **target->selection);
    return;
  }
  // Chosen before the page answered (a busy machine): the selection is still there, so read it now.
  PageView* page = dynamic_cast<PageView*>(tab->built());
  if (!page) return;
  std::weak_ptr<Tab> weak = tab;
  page->evaluate(selectionScript, PageView::World::page, [weak](std::optional<nlohmann::json> value, auto) {
    auto tab = weak.lock();
    if (tab && value && value->is_string()) searchText(*tab, value->get<std::string>());
  });
}

void addSearchItem(WebKitContextMenu* menu, WebKitHitTestResult* hit, PageView* page) {
  Tab* tab = tabOf(page);
  if (!tab || !tab->openRequests() || !webkit_hit_test_result_context_is_selection(hit)) return;
  auto name = tab->openRequests()->searchEngineName();
  if (!name || name->empty()) return;
  auto* target = new SearchTarget{tab->id(), handleOf(page->webView())};
  std::weak_ptr<std::optional<std::string>> into = target->selection;
  page->evaluate(selectionScript, PageView::World::page, [into](std::optional<nlohmann::json> value, auto) {
    if (auto selection = into.lock()) *selection = value && value->is_string() ? value->get<std::string>() : "";
  });
  GSimpleAction* action = g_simple_action_new("search-selection", nullptr);
  g_object_set_data_full(G_OBJECT(action), "tolva-search", target,
                         +[](gpointer data) { delete static_cast<SearchTarget*>(data); });
  g_signal_connect(action, "activate", G_CALLBACK(searchAction), nullptr);
  const std::string title = tr("Search with %@", {*name});
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), title.c_str(), nullptr));
  g_object_unref(action);
}

gboolean contextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, PageView* page) {
  const gboolean handled = ownContextMenu(view, menu, hit, page);
  if (!webkit_hit_test_result_context_is_image(hit)) addSearchItem(menu, hit, page);
  if (auto* extensions = page->configuration()->extensions()) extensions->contextMenu(view, menu, hit);
  return handled;
}

void closePage(WebKitWebView* view, PageView* page) {
  Handle handle = handleOf(view);
  PageEvents* b = browserOf(handle);
  if (!b) return;
  Tab* tab = tabOf(page);
  if (!tab) return;
  std::string id = tab->id();
  // The page goes with its tab: close after the engine's signal has returned.
  Glib::signal_idle().connect_once([handle, id] {
    PageEvents* b = browserOf(handle);
    if (!b) return;
    if (auto t = b->tabWithID(id)) b->pageDidClose(*t);
  });
}

// ---- Downloads: the session's signal; a download knows its page, if any ----

void downloadStarted(WebKitNetworkSession* session, WebKitDownload* download, gpointer) {
  Handle handle = handleOf(session);
  PageEvents* b = browserOf(handle);
  if (!b) return;
  hold(download, handle);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto record = b->startDownload(uri ? uri : "");
  record->native = std::shared_ptr<void>(g_object_ref(download), g_object_unref);
  auto* weak = new std::weak_ptr<Download>(record);
  g_object_set_data_full(G_OBJECT(download), "tolva-download", weak,
                         +[](gpointer data) { delete static_cast<std::weak_ptr<Download>*>(data); });
  g_signal_connect(download, "decide-destination",
                   callback(+[](WebKitDownload* d, char* suggested, gpointer) -> gboolean {
                     auto* w = static_cast<std::weak_ptr<Download>*>(g_object_get_data(G_OBJECT(d), "tolva-download"));
                     auto record = w ? w->lock() : nullptr;
                     PageEvents* b = browserOf(handleOf(d));
                     if (!record || !b) return FALSE;
                     g_object_ref(d);
                     b->chooseDestination(*record, suggested ? suggested : "",
                                          [d](std::optional<std::filesystem::path> path) {
                                            if (path) {
                                              // The file was claimed (created empty) for this download.
                                              webkit_download_set_allow_overwrite(d, TRUE);
                                              webkit_download_set_destination(d, path->c_str());
                                            } else {
                                              webkit_download_cancel(d);
                                            }
                                            g_object_unref(d);
                                          });
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(download, "notify::estimated-progress",
                   callback(+[](WebKitDownload* d, GParamSpec*, gpointer) {
                     auto* w = static_cast<std::weak_ptr<Download>*>(g_object_get_data(G_OBJECT(d), "tolva-download"));
                     if (auto record = w ? w->lock() : nullptr)
                       record->progress.set(webkit_download_get_estimated_progress(d));
                   }),
                   nullptr);
  g_signal_connect(download, "failed", callback(+[](WebKitDownload* d, GError*, gpointer) {
                     auto* w = static_cast<std::weak_ptr<Download>*>(g_object_get_data(G_OBJECT(d), "tolva-download"));
                     auto record = w ? w->lock() : nullptr;
                     if (PageEvents* b = browserOf(handleOf(d)); b && record) b->downloadFailed(*record);
                   }),
                   nullptr);
  g_signal_connect(download, "finished", callback(+[](WebKitDownload* d, gpointer) {
                     auto* w = static_cast<std::weak_ptr<Download>*>(g_object_get_data(G_OBJECT(d), "tolva-download"));
                     auto record = w ? w->lock() : nullptr;
                     if (PageEvents* b = browserOf(handleOf(d)); b && record) b->downloadFinished(*record);
                   }),
                   nullptr);
}

// A session's downloads go to the delegate of the newest page attached on it; the signal is connected once.
void watchSession(WebKitNetworkSession* session, const Handle& handle) {
  if (!session) return;
  hold(session, handle);
  if (g_object_get_data(G_OBJECT(session), "tolva-downloads")) return;
  g_object_set_data(G_OBJECT(session), "tolva-downloads", GINT_TO_POINTER(1));
  g_signal_connect(session, "download-started", callback(downloadStarted), nullptr);
}

// ---- Find ----

using FindAnswer = std::function<void(unsigned)>;
using FindAnswers = std::deque<FindAnswer>;

// Each count request is answered once, in order, so answers wait in a queue on the page's find controller
// and go with it. The browser's tags drop answers for older needles.
FindAnswers& findAnswers(WebKitFindController* controller) {
  auto* queue = static_cast<FindAnswers*>(g_object_get_data(G_OBJECT(controller), "tolva-find-answers"));
  if (!queue) {
    queue = new FindAnswers;
    g_object_set_data_full(G_OBJECT(controller), "tolva-find-answers", queue,
                           +[](gpointer data) { delete static_cast<FindAnswers*>(data); });
  }
  return *queue;
}

void answerFind(WebKitFindController* controller, unsigned count) {
  auto& queue = findAnswers(controller);
  if (queue.empty()) return;
  FindAnswer answer = std::move(queue.front());
  queue.pop_front();
  if (answer) answer(count);
}

void find(Tab& tab, const std::string& needle, bool forward, std::function<void(unsigned)> answer) {
  PageView* page = PageBuilder::view(tab);
  if (!page) return;
  WebKitFindController* controller = webkit_web_view_get_find_controller(page->webView());
  if (needle.empty()) {
    webkit_find_controller_search_finish(controller);
    page->evaluate("window.getSelection().removeAllRanges()", PageView::World::page, [](auto, auto) {});
    return;
  }
  if (!g_object_get_data(G_OBJECT(controller), "tolva-find")) {
    g_object_set_data(G_OBJECT(controller), "tolva-find", GINT_TO_POINTER(1));
    // The count answers every search, a miss as 0; found-text says nothing of misses after a match.
    g_signal_connect(controller, "counted-matches",
                     callback(+[](WebKitFindController* c, guint count, gpointer) { answerFind(c, count); }), nullptr);
  }
  findAnswers(controller).push_back(std::move(answer));
  const char* current = webkit_find_controller_get_search_text(controller);
  guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  if (!forward) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  if (current && needle == current && webkit_find_controller_get_options(controller) == (options & ~WEBKIT_FIND_OPTIONS_BACKWARDS)) {
    if (forward) webkit_find_controller_search_next(controller);
    else webkit_find_controller_search_previous(controller);
  } else {
    webkit_find_controller_search(controller, needle.c_str(), options & ~WEBKIT_FIND_OPTIONS_BACKWARDS, 1000);
    if (!forward) webkit_find_controller_search_previous(controller);
  }
  webkit_find_controller_count_matches(controller, needle.c_str(), options & ~WEBKIT_FIND_OPTIONS_BACKWARDS, 1000);
}

}  // namespace

int PageDelegate::failureCode(const std::string& domain, int code) {
  if (domain == "g-tls-error-quark" || domain == "WebKitTLSError") return -1202;
  if (domain == "g-resolver-error-quark") return -1003;
  if (domain == "g-io-error-quark") {
    switch (code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return -1004;
      case G_IO_ERROR_TIMED_OUT: return -1001;
      case G_IO_ERROR_NETWORK_UNREACHABLE: return -1009;
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_HOST_UNREACHABLE: return -1003;
      case G_IO_ERROR_CONNECTION_CLOSED: return -1005;
      default: break;
    }
  }
  return code;
}

PageDelegate::PageDelegate() : self_(std::make_shared<PageDelegate*>(this)) {}

PageDelegate::~PageDelegate() = default;

PageEvents* PageDelegate::browser() const { return alive_.expired() ? nullptr : events_; }

void PageDelegate::serve(PageEvents& events, std::weak_ptr<bool> alive, PageServices& b) {
  events_ = &events;
  alive_ = std::move(alive);
  b.finder = find;
  b.printer = [](Tab& tab) {
    PageView* page = PageBuilder::view(tab);
    if (!page) return;
    GtkRoot* root = gtk_widget_get_root(page->gtkWidget());
    if (!root || !GTK_IS_WINDOW(root)) return;
    WebKitPrintOperation* operation = webkit_print_operation_new(page->webView());
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(root));
    g_object_unref(operation);
  };
  b.pauseMedia = [](Tab& tab) {
    if (PageView* page = PageBuilder::view(tab))
      page->evaluate("document.querySelectorAll('video, audio').forEach(m => m.pause())", PageView::World::page,
                     [](auto, auto) {});
  };
  b.copyText = copyToClipboard;
  b.outsideApp = [](const std::string& scheme) -> std::optional<std::string> {
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!app) return std::nullopt;
    std::string name = g_app_info_get_display_name(app) ? g_app_info_get_display_name(app) : scheme;
    g_object_unref(app);
    return name;
  };
  b.launchOutside = [](const std::string& url) {
    // The address is handed over as data to the handler GIO names; no shell sees it.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) && error) g_error_free(error);
  };
}

PageView* PageDelegate::openWindow(Tab& opener, PageView& openerPage, const std::string& url) {
  PageEvents* b = browser();
  if (!b) return nullptr;
  Tab* from = b->tabOf(&openerPage) ? &opener : nullptr;
  // The popup shares its opener's configuration, and so its store: a private opener's popup is private.
  auto tab = b->makeTab(opener.privacy(), opener.purpose(), opener.configuration());
  // Its first page is the engine's view related to the opener; pages built after it (on waking) are
  // ordinary ones. Both come from the browser's page maker, so they are watched as every page is.
  auto first = PageView::related(openerPage);
  PageView* view = first.get();
  hold(view->webView(), self_);
  tab->holdFirstPage(std::move(first));
  b->insertWindow(from, tab, url);
  tab->page();
  if (std::exchange(fromLink_, false)) return view;
  g_signal_connect(view->webView(), "ready-to-show", callback(+[](WebKitWebView* v, PageView* p) {
                     WebKitWindowProperties* properties = webkit_web_view_get_window_properties(v);
                     // The engine reports a geometry for every new window; a feature string (a size
                     // among them) turns the bars off, so the bars are what tell a pop-up.
                     NavigationPolicy::Features features;
                     features.toolbar = webkit_window_properties_get_toolbar_visible(properties) &&
                                        webkit_window_properties_get_locationbar_visible(properties);
                     if (PageEvents* b = browserOf(p))
                       if (Tab* t = b->tabOf(p)) t->popup = NavigationPolicy::isPopup(features);
                   }),
                   view);
  return view;
}

void PageDelegate::attach(PageView& page) {
  WebKitWebView* view = page.webView();
  PageView* self = &page;
  hold(view, self_);
  g_signal_connect(view, "decide-policy", callback(decidePolicy), self);
  g_signal_connect(view, "script-dialog", callback(scriptDialog), self);
  g_signal_connect(view, "run-file-chooser", callback(runFileChooser), self);
  g_signal_connect(view, "permission-request", callback(permissionRequest), self);
  g_signal_connect(view, "authenticate", callback(authenticate), self);
  g_signal_connect(view, "load-failed-with-tls-errors", callback(tlsErrors), self);
  g_signal_connect(view, "mouse-target-changed", callback(mouseTarget), self);
  g_signal_connect(view, "close", callback(closePage), self);
  g_signal_connect(view, "context-menu", callback(contextMenu), self);
  watchSession(webkit_web_view_get_network_session(view), self_);
  page.loadChanged.connect([self](PageView::LoadEvent event) {
    // The view reports its top document's loads only: a frame inside it never gets here.
    if (event == PageView::LoadEvent::started || event == PageView::LoadEvent::redirected) {
      // A load the page starts itself (a script, a meta refresh, a link, a form) begins while the view still
      // names the document it shows: it heads for the address its navigation was just decided for.
      std::string heading = self->url();
      if (event == PageView::LoadEvent::started && heading == self->committedURL() && !self->lastAsked().empty())
        heading = self->lastAsked();
      if (PageEvents* b = browserOf(self))
        if (Tab* tab = b->tabOf(self); tab && b->mainFrameHeading(*tab, heading)) self->stop();
      return;
    }
    if (event != PageView::LoadEvent::committed) return;
    PageEvents* b = browserOf(self);
    Tab* tab = b ? b->tabOf(self) : nullptr;
    if (!tab) return;
    b->didCommit(*tab);
    // The engine says nothing of a load it refused for its port: it shows a blank page instead.
    if (!self->refusedLoad().empty())
      b->didFail(tab, "WebKitPolicyError", LoadFailure::restrictedPort, self->refusedLoad());
  });
  // Runs after the page's own handler. Handling it keeps the engine from committing its own error page,
  // which would clear the failure our failure page shows.
  g_signal_connect(view, "load-failed",
                   callback(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, PageView* self) -> gboolean {
                     PageEvents* b = browserOf(self);
                     if (!b) return FALSE;
                     Tab* tab = b->tabOf(self);
                     std::string domain = g_quark_to_string(error->domain);
                     if (!NavigationPolicy::showsFailure(domain, error->code)) {
                       if (tab) {
                         tab->keepShownPage();
                         if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
                           b->loadBecameDownload(*tab);
                       }
                       return FALSE;
                     }
                     std::string url = uri && *uri ? uri : self->url();
                     b->didFail(tab, domain, failureCode(domain, error->code), url);
                     return tab ? TRUE : FALSE;
                   }),
                   self);
}

}  // namespace tolva
