/*
 * Wraps one WebKitGTK web view as a page: the engine's signals come in through connectSignals,
 * update flags such as gone_, started_ and told_, and go out again as the page's own signals. The
 * constructor builds the view alone, related to an opener or beside a sibling, and from then on
 * the page keeps track of which web process it runs in. Script calls and snapshots finish later,
 * so each carries a token that tells whether the page still lives before its members are touched.
 * On destruction those same flags and the registry of live pages decide whether the process ends
 * with the page, stays for other pages, or is handed on because it may still be launching.
 */
#include "pages/PageView.h"

#include "core/NavigationPolicy.h"

#include <X11/Xlib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/x11/gdkx.h>
#include <gtkmm/widget.h>
#include <webkit/webkit.h>

#include <utility>

#include "core/JsonText.h"
#include "pages/ExtensionController.h"
#include "pages/PageSetup.h"
#include "pages/ProcessDepartures.h"
#include "pages/ProcessEnding.h"
#include "pages/WebContext.h"

namespace tolva {

namespace {

// The registry of live pages, filled by the constructor and emptied by the destructor. As a
// function-local static it is built on first use, so the order in which files are initialised does
// not matter.
std::set<PageView*>& pages() {
  static std::set<PageView*> all;
  return all;
}

// The cast drops type checking: a handler's parameters must match the signal's C signature
// exactly, with the user data last, or it reads the wrong arguments.
template <class F>
GCallback callback(F* function) {
  return reinterpret_cast<GCallback>(function);
}

// A null world name means the page's own script world in the WebKit call; the program's world
// keeps its globals apart from the page's.
const char* worldName(PageView::World world) {
  return world == PageView::World::program ? PageSetup::world : nullptr;
}

// Names the program gives its script arguments; never taken from outside input.
bool plainName(const std::string& name) {
  // The name becomes a JavaScript constant in call(), so it has to start like an identifier: "$x1"
  // passes, while "", "1x" and "a-b" do not.
  if (name.empty() || g_ascii_isdigit(name[0])) return false;
  for (char c : name)
    if (!g_ascii_isalnum(c) && c != '_' && c != '$') return false;
  return true;
}

// Travels on the heap through one asynchronous script call. finishCall takes ownership and frees
// it on every path, and must test alive before it reads gone or runs answer.
struct Pending {
  std::weak_ptr<bool> alive;
  PageView::Answer answer;
  const bool* gone;  // the page's own flag; read only while the page lives
  bool function;     // an async-function call rather than a plain evaluation
};

// A page leaving its tab leaves the container it was shown in.
void detachFromParent(GtkWidget* widget) {
  // Windows, boxes, stacks and the like keep their own record of their children, so the view has
  // to leave through the container's own call. A plain unparent is left for parents of other
  // kinds. For an overlay it matters whether the view is the main child or one laid on top.
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!parent) return;
  if (GTK_IS_WINDOW(parent)) gtk_window_set_child(GTK_WINDOW(parent), nullptr);
  else if (GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), widget);
  else if (GTK_IS_STACK(parent)) gtk_stack_remove(GTK_STACK(parent), widget);
  else if (GTK_IS_VIEWPORT(parent)) gtk_viewport_set_child(GTK_VIEWPORT(parent), nullptr);
  else if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget)
    gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
  else if (GTK_IS_OVERLAY(parent)) gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
  else gtk_widget_unparent(widget);
}

}  // namespace

const std::set<PageView*>& PageView::livePages() { return pages(); }

PageView::PageView(std::shared_ptr<PageSetup> configuration)
    : PageView(std::move(configuration), nullptr) {}

// The new page uses the opener's configuration object itself, and is marked as a popup, which the
// "create" handler insists on.
std::unique_ptr<PageView> PageView::related(PageView& opener) {
  return std::unique_ptr<PageView>(new PageView(opener.configuration_, &opener));
}

// Unlike a popup, this page brings its own configuration and is not marked started until something
// is loaded; only the process and session are the sibling's.
std::unique_ptr<PageView> PageView::beside(std::shared_ptr<PageSetup> configuration, PageView& sibling) {
  return std::unique_ptr<PageView>(new PageView(std::move(configuration), nullptr, &sibling));
}

// kin_ is a token whose identity counts, not its value: pages born from one another share one and
// so may share a process, while an independent page gets a fresh one. A popup counts as started
// from birth, because its content comes from the opener and not through load().
PageView::PageView(std::shared_ptr<PageSetup> configuration, PageView* opener, PageView* sibling)
    : configuration_(std::move(configuration)),
      popup_(opener != nullptr),
      started_(opener != nullptr),
      kin_(sibling ? sibling->kin_ : opener ? opener->kin_ : std::make_shared<int>(0)) {
  PageSetup::prepareProcess();
  GObject* object;
  if (sibling) {
    // The engine starts the view in the sibling's process and session; the content manager, settings and
    // policies given here stay this page's own.
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", sibling->view_, "user-content-manager",
                                   configuration_->contentManager(), "settings", configuration_->settings(),
                                   "website-policies", configuration_->policies(), nullptr));
  } else if (opener) {
    // The engine gives a related view its opener's manager, settings and session, whatever we pass.
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener->view_, "website-policies",
                                   configuration_->policies(), nullptr));
  } else {
    object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext::shared(), "network-session",
                                   configuration_->session(),
                                   "user-content-manager", configuration_->contentManager(), "settings",
                                   configuration_->settings(), "website-policies", configuration_->policies(),
                                   nullptr));
  }
  // A new widget carries a floating reference; sinking it makes the reference ours, so the view
  // survives being taken out of its container. The destructor gives it up.
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(object));
  // It starts in that page's process, before it can say so itself.
  if (PageView* shared = sibling ? sibling : opener) process_ = shared->process_;
  gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
  // All of these need view_ to be set. Handlers get this object as their data, which is how the
  // destructor finds them again.
  connectSignals();
  watchSideButtons();
  watchGestures();
  watchMenuClosing();
  scrollRelay_.attach(*this);
  middleRelay_.attach(*this);
  pages().insert(this);
  if (auto* extensions = configuration_->extensions()) extensions->attach(view_);
}

PageView::~PageView() {
  // Leaving the registry first means the list of others built below holds only the remaining
  // pages.
  pages().erase(this);
  // Script calls and snapshots still under way check this token when they finish; once it has
  // expired they drop their result instead of reaching into a page that is gone.
  lifetime_.end();
  if (auto* extensions = configuration_->extensions()) extensions->detach(view_);
  if (paintTick_) gtk_widget_remove_tick_callback(GTK_WIDGET(view_), paintTick_);
  // Done before the process is terminated below, so that the view's web-process-terminated handler
  // does not emit crashed from a page being destroyed.
  g_signal_handlers_disconnect_by_data(view_, this);
  // The page takes its process with it unless another page may still use it. One sent somewhere whose own
  // process has not said who it is yet may still be launching one (beside another page's, the engine may
  // start a process of its own for the address): it is ended once that process has come up.
  std::vector<ProcessEnding::Holder> others;
  for (PageView* other : pages()) others.push_back(other->holder());
  // True for a page that was sent somewhere and has had neither word from its process nor an end
  // of it. After load() and an immediate close it is true; once the tolva.process message has
  // arrived, or if nothing was ever loaded, it is false. A popup runs in its opener's process, so
  // it has none of its own to wait for.
  const bool launching = started_ && !told_ && !gone_ && !popup_;
  if (!launching && ProcessEnding::endsWith(holder(), others)) webkit_web_view_terminate_web_process(view_);
  if (WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_))
    g_signal_handlers_disconnect_by_data(inspector, this);
  // The inspector and the history list are objects of their own, so disconnecting from the view
  // did not cover their handlers.
  if (WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_))
    g_signal_handlers_disconnect_by_data(list, this);
  webkit_web_view_stop_loading(view_);
  detachFromParent(GTK_WIDGET(view_));
  // In the launching case our reference is not dropped here: the view goes on to
  // ProcessDepartures. Otherwise this ends the reference taken in the constructor.
  if (launching) ProcessDepartures::keep(view_);
  else g_object_unref(view_);
}

// The kin token is passed as a bare address to compare, so a Holder should not be kept longer than
// the page it describes.
ProcessEnding::Holder PageView::holder() const { return {kin_.get(), process_, started_, gone_}; }

GtkWidget* PageView::gtkWidget() const { return GTK_WIDGET(view_); }
// The gtkmm wrapper is made without taking a further reference, so the view's life still hangs on
// this page and its container.
Gtk::Widget* PageView::widget() { return Glib::wrap(GTK_WIDGET(view_)); }

void PageView::connectSignals() {
  watchInspector();
  g_signal_connect(view_, "notify::title", callback(+[](GObject*, GParamSpec*, PageView* self) {
                     // Only a title with text is remembered. When the engine empties it as the
                     // process ends, lastTitle_ still holds what title() then falls back to.
                     const char* text = webkit_web_view_get_title(self->view_);
                     if (text && *text) self->lastTitle_ = text;
                     self->titleChanged.emit();
                   }),
                   this);
  g_signal_connect(view_, "notify::uri",
                   callback(+[](GObject*, GParamSpec*, PageView* self) { self->urlChanged.emit(); }), this);
  g_signal_connect(view_, "notify::estimated-load-progress",
                   callback(+[](GObject*, GParamSpec*, PageView* self) { self->progressChanged.emit(); }), this);
  g_signal_connect(view_, "notify::is-loading",
                   callback(+[](GObject*, GParamSpec*, PageView* self) { self->loadingChanged.emit(); }), this);
  g_signal_connect(view_, "notify::is-playing-audio",
                   callback(+[](GObject*, GParamSpec*, PageView* self) { self->audioChanged.emit(); }), this);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                   callback(+[](WebKitBackForwardList*, gpointer, GList*, PageView* self) {
                     self->historyChanged.emit();
                   }),
                   this);
  g_signal_connect(view_, "load-changed",
                   callback(+[](WebKitWebView*, WebKitLoadEvent event, PageView* self) {
                     self->onLoadChanged(static_cast<int>(event));
                   }),
                   this);
  g_signal_connect(view_, "load-failed",
                   callback(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, PageView* self) -> gboolean {
                     // The last field says whether the web process ended, as in finishCall; a
                     // failed load does not count as that.
                     Failure failure{g_quark_to_string(error->domain), error->code, error->message ? error->message : "",
                                     false};
                     self->loadFailed.emit(uri ? uri : "", failure);
                     // FALSE leaves the failure to the engine's default handling, which shows its
                     // error page.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(view_, "insecure-content-detected",
                   callback(+[](WebKitWebView*, WebKitInsecureContentEvent, PageView* self) {
                     // Stays set until the next document is committed, so security() reports it
                     // for as long as this document is shown.
                     self->insecureContent_ = true;
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   callback(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, PageView* self) {
                     // The flags are set before the signals go out, so listeners to titleChanged
                     // and crashed already see an ended page, and title() already falls back to
                     // lastTitle_.
                     self->gone_ = true;
                     // An end asked for by stopForMemory() arrives with the reason of an ordinary
                     // termination by the program, so the flag it left tells the two apart.
                     self->outgrew_ = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ||
                                      std::exchange(self->stoppingForMemory_, false);
                     // The identity belonged to the process that ended; the system may give its
                     // number to another one.
                     self->process_.reset();
                     // The engine may have cleared the title before saying the process ended.
                     self->titleChanged.emit();
                     self->crashed.emit();
                   }),
                   this);
  g_signal_connect(view_, "user-message-received",
                   callback(+[](WebKitWebView*, WebKitUserMessage* message, PageView* self) -> gboolean {
                     // The page's process says here who it is: a string and a 64-bit process
                     // number. A message of this name but another shape is still taken as handled,
                     // and changes nothing.
                     if (g_strcmp0(webkit_user_message_get_name(message), "tolva.process") == 0) {
                       GVariant* params = webkit_user_message_get_parameters(message);
                       if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sx)"))) return TRUE;
                       const char* space = nullptr;
                       gint64 pid = 0;
                       g_variant_get(params, "(&sx)", &space, &pid);
                       self->process_ = ProcessMemory::Identity{space, static_cast<long>(pid)};
                       self->told_ = true;
                       return TRUE;
                     }
                     // Other messages (the extension bridge's) are for other handlers of the view.
                     if (g_strcmp0(webkit_user_message_get_name(message), "tolva.report") != 0) return FALSE;
                     self->onUserMessage(message);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "create",
                   callback(+[](WebKitWebView*, WebKitNavigationAction* action, PageView* self) -> GtkWidget* {
                     // The setting says whether windows may open without a gesture; the gate
                     // weighs it together with the presses and keys noted in watchGestures().
                     // Returning null opens no window.
                     bool automatic = webkit_settings_get_javascript_can_open_windows_automatically(
                         webkit_web_view_get_settings(self->view_));
                     if (!self->windows_.mayOpen(automatic)) return nullptr;
                     WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                     const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                     // The listener must supply the new page during this very call, since the
                     // engine waits for the view as the handler's return value.
                     PageView* popup = self->opening.emit(uri ? uri : "");
                     // Only a view made by related() shares the opener's process; anything else is refused.
                     if (!popup || !popup->popup_) return nullptr;
                     return GTK_WIDGET(popup->view_);
                   }),
                   this);
}

// Every press of a button or key on the page is a gesture that may open one window.
void PageView::watchGestures() {
  GtkGesture* click = gtk_gesture_click_new();
  // 0 listens to every button; a click gesture hears only the primary one by default.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  // In the capture phase the press passes here on its way down, before the web view handles it and
  // could keep it to itself.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  // The gesture is not claimed, so the page still gets the press. Any button counts for opening a
  // window, but only the primary one counts as touching the page.
  g_signal_connect(click, "pressed", callback(+[](GtkGestureClick* gesture, int, double, double, PageView* self) {
                     self->windows_.userActed();
                     if (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)) == GDK_BUTTON_PRIMARY)
                       self->touched.emit();
                   }),
                   this);
  // The widget takes ownership of the controller, so nothing has to be freed here.
  gtk_widget_add_controller(GTK_WIDGET(view_), GTK_EVENT_CONTROLLER(click));
  // Watches the wheel and the touchpad's scrolling without taking them from the page.
  GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
  g_signal_connect(wheel, "scroll", callback(+[](GtkEventControllerScroll*, double, double, PageView* self) -> gboolean {
                     self->touched.emit();
                     return FALSE;
                   }),
                   this);
  gtk_widget_add_controller(GTK_WIDGET(view_), wheel);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", callback(+[](GtkEventControllerKey*, guint, guint, GdkModifierType,
                                                     PageView* self) -> gboolean {
                     // FALSE lets the key travel on to the page. A modifier pressed alone comes
                     // through here as well.
                     self->windows_.userActed();
                     return FALSE;
                   }),
                   this);
  gtk_widget_add_controller(GTK_WIDGET(view_), keys);
}

// On X11 the toolkit still takes the pointer to be over the page's closed menu until it moves: the next
// press, a right click in the same place to bring the menu back, went nowhere. Nudging the pointer a pixel
// there and, in a later turn, back has the server tell the toolkit twice what lies under it; one nudge,
// or both in one turn, is not enough after a menu closed by choosing an item.
void PageView::watchMenuClosing() {
  // The handler gets no page as its data, because the timers it starts may fire after the page has
  // gone; they hold only the display.
  g_signal_connect(view_, "context-menu-dismissed", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view));
                     if (!display || !GDK_IS_X11_DISPLAY(display)) return;
                     // Each timer has its own copy with its own reference to the display, which
                     // drop releases once the timer is done.
                     struct Nudge {
                       GdkDisplay* display;
                       int step;
                     };
                     auto nudge = [](gpointer data) -> gboolean {
                       auto* nudge = static_cast<Nudge*>(data);
                       Display* x = gdk_x11_display_get_xdisplay(nudge->display);
                       // With no source or destination window the move is relative to where the
                       // pointer is: step pixels across and none down.
                       XWarpPointer(x, None, None, 0, 0, 0, 0, nudge->step, 0);
                       // Xlib buffers requests; without the flush the move could wait until
                       // something else sends it.
                       XFlush(x);
                       // Each timer fires once; removing it runs drop, which frees the Nudge.
                       return G_SOURCE_REMOVE;
                     };
                     auto drop = [](gpointer data) {
                       auto* nudge = static_cast<Nudge*>(data);
                       g_object_unref(nudge->display);
                       delete nudge;
                     };
                     // One pixel right after 100 ms and one pixel left after 250 ms: the steps add
                     // up to zero, and the 150 ms between them puts them in separate turns of the
                     // main loop.
                     g_timeout_add_full(G_PRIORITY_DEFAULT, 100, nudge, new Nudge{GDK_DISPLAY(g_object_ref(display)), 1}, drop);
                     g_timeout_add_full(G_PRIORITY_DEFAULT, 250, nudge, new Nudge{GDK_DISPLAY(g_object_ref(display)), -1}, drop);
                   }),
                   nullptr);
}

// The mouse's back and forward buttons (8 and 9 here) move through history when there is somewhere to go;
// otherwise the page gets them.
void PageView::watchSideButtons() {
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  g_signal_connect(click, "pressed", callback(+[](GtkGestureClick* gesture, int, double, double, PageView* self) {
                     guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
                     if (button == 8 && self->canGoBack()) self->goBack();
                     else if (button == 9 && self->canGoForward()) self->goForward();
                     else return;
                     // Claiming the press keeps it from the page, so one click does not both move
                     // through history and act in the document. It is reached only when a move was
                     // made.
                     gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                   }),
                   this);
  gtk_widget_add_controller(GTK_WIDGET(view_), GTK_EVENT_CONTROLLER(click));
}

// In each case the members are brought up to date before loadChanged goes out, so listeners that
// ask the page get the new state.
void PageView::onLoadChanged(int raw) {
  auto event = static_cast<WebKitLoadEvent>(raw);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      gone_ = false;
      outgrew_ = false;
      // Remembers the address the load set out for, so that the commit can be compared with it.
      if (const char* uri = webkit_web_view_get_uri(view_)) startedFor_ = uri;
      loadChanged.emit(LoadEvent::started);
      break;
    case WEBKIT_LOAD_REDIRECTED: loadChanged.emit(LoadEvent::redirected); break;
    case WEBKIT_LOAD_COMMITTED:
      gone_ = false;
      if (const char* uri = webkit_web_view_get_uri(view_)) committed_ = uri;
      // When a load meant for an address with a restricted port ends up committing about:blank,
      // the address first asked for is kept here. Any other commit, about:blank on purpose
      // included, leaves it empty.
      refused_ = committed_ == "about:blank" && NavigationPolicy::restrictedPort(startedFor_) ? startedFor_ : "";
      lastTitle_.clear();        // a new document: its title, if any, comes later
      insecureContent_ = false;  // what the earlier document fetched is no longer shown
      // The view is made transparent before the commit is announced, so nothing done by the
      // listeners shows a half-drawn page.
      watchFirstPaint();
      historyChanged.emit();
      loadChanged.emit(LoadEvent::committed);
      break;
    case WEBKIT_LOAD_FINISHED:
      // A view that is not on screen may get no frame tick; the end of the load makes it visible
      // in any case.
      fadeIn();
      loadChanged.emit(LoadEvent::finished);
      break;
  }
}

// WebKitGTK reports no first visually non-empty layout; the first frame the view draws after the commit
// is the nearest moment we can see. Until then the page stays transparent, as the load's end also ends it.
void PageView::watchFirstPaint() {
  // A second commit before the first frame finds the callback already waiting and the view already
  // transparent, so one callback serves both.
  if (paintTick_) return;
  unpainted_ = true;
  gtk_widget_set_opacity(GTK_WIDGET(view_), 0.0);
  paintTick_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(view_),
      +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* self = static_cast<PageView*>(data);
        // Cleared first, because returning G_SOURCE_REMOVE already removes the callback; otherwise
        // fadeIn() would remove it a second time.
        self->paintTick_ = 0;
        self->fadeIn();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void PageView::fadeIn() {
  if (paintTick_) {
    gtk_widget_remove_tick_callback(GTK_WIDGET(view_), paintTick_);
    paintTick_ = 0;
  }
  // Lets firstPaint go out once for each wait: if a frame was drawn and the load finishes
  // afterwards, the second call stops here.
  if (!unpainted_) return;
  unpainted_ = false;
  gtk_widget_set_opacity(GTK_WIDGET(view_), 1.0);
  firstPaint.emit();
}

void PageView::onUserMessage(void* raw) {
  auto* message = static_cast<WebKitUserMessage*>(raw);
  if (g_strcmp0(webkit_user_message_get_name(message), "tolva.report") != 0) return;
  GVariant* params = webkit_user_message_get_parameters(message);
  // The type is checked before unpacking, since g_variant_get trusts its format string. The five
  // fields are handler, JSON body, world, address and whether it came from the main frame.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssssb)"))) return;
  const char *handler, *json, *world, *href;
  // Has to be a gboolean: g_variant_get writes a whole int for "b", which would overrun a C++
  // bool.
  gboolean mainFrame;
  // "&s" lends pointers into the message's own data, so they are not freed here and are good only
  // while the message lives.
  g_variant_get(params, "(&s&s&s&sb)", &handler, &json, &world, &href, &mainFrame);
  PageReport report;
  report.handler = handler;
  report.world = world;
  report.href = href;
  report.mainFrame = mainFrame;
  report.body = JsonText::parse(json);
  // A report whose body is not valid JSON is dropped whole; listeners do not get a report without
  // a usable body.
  if (report.body.is_discarded()) return;
  // This handler's reports stop here and only set folderPick_. A body that is no object, or that
  // lacks the field, sets it back to false.
  if (report.handler == "brennoPick") {
    folderPick_ = report.body.is_object() && report.body.value("folders", false) == true;
    return;
  }
  reported.emit(report);
}

void PageView::load(const std::string& url) {
  // Cleared at once and not only when the engine reports the start, so that nobody asking in
  // between takes the earlier end for the state of the new load.
  gone_ = false;
  outgrew_ = false;
  stoppingForMemory_ = false;
  // The destructor reads this: from here on a web process may be starting for the page.
  started_ = true;
  // Set before the engine is called, so handlers that run during the call already find it.
  leftNavigation_ = true;
  webkit_web_view_load_uri(view_, url.c_str());
}
void PageView::reload() {
  started_ = true;
  leftNavigation_ = true;
  webkit_web_view_reload(view_);
}
void PageView::reloadFromOrigin() {
  started_ = true;
  leftNavigation_ = true;
  webkit_web_view_reload_bypass_cache(view_);
}
void PageView::stop() { webkit_web_view_stop_loading(view_); }
void PageView::goBack() {
  // Checked before the flag is set: with nowhere to go there is no navigation, and leftNavigation_
  // must not be left standing for one.
  if (!webkit_web_view_can_go_back(view_)) return;
  leftNavigation_ = true;
  webkit_web_view_go_back(view_);
}
void PageView::goForward() {
  if (!webkit_web_view_can_go_forward(view_)) return;
  leftNavigation_ = true;
  webkit_web_view_go_forward(view_);
}
std::string PageView::url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}
// The fallback cannot bring back the title of an earlier document, because each commit clears
// lastTitle_.
std::string PageView::title() const {
  const char* text = webkit_web_view_get_title(view_);
  // An ended web process takes the document's title with it; the page is still what it showed until it
  // loads again.
  if ((!text || !*text) && gone_) return lastTitle_;
  return text ? text : "";
}
double PageView::progress() const { return webkit_web_view_get_estimated_load_progress(view_); }
bool PageView::loading() const { return webkit_web_view_is_loading(view_); }
bool PageView::canGoBack() const { return webkit_web_view_can_go_back(view_); }
bool PageView::canGoForward() const { return webkit_web_view_can_go_forward(view_); }

// An empty result means there was no state to save or it could not be serialized.
std::vector<std::uint8_t> PageView::interactionState() const {
  std::vector<std::uint8_t> bytes;
  WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view_);
  if (!state) return bytes;
  if (GBytes* data = webkit_web_view_session_state_serialize(state)) {
    gsize size = 0;
    auto* raw = static_cast<const std::uint8_t*>(g_bytes_get_data(data, &size));
    // Copied out, because the bytes belong to the GBytes released on the next line.
    if (raw) bytes.assign(raw, raw + size);
    g_bytes_unref(data);
  }
  webkit_web_view_session_state_unref(state);
  return bytes;
}

void PageView::restoreInteractionState(const std::vector<std::uint8_t>& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  WebKitWebViewSessionState* state = webkit_web_view_session_state_new(data);
  g_bytes_unref(data);
  // Bytes the engine cannot read as a state give null; the page is then left as it was and is not
  // marked started.
  if (!state) return;
  started_ = true;
  webkit_web_view_restore_session_state(view_, state);
  webkit_web_view_session_state_unref(state);
  // Restoring fills the back/forward list only; the current item has to be shown explicitly.
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  // An empty list has no current item, and then nothing is loaded.
  if (WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list))
    webkit_web_view_go_to_back_forward_list_item(view_, current);
}

double PageView::zoom() const { return webkit_web_view_get_zoom_level(view_); }
void PageView::setZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

// No value means the page has no certificate to show, as with a plain HTTP page.
std::optional<PageSecurity> PageView::security() const {
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags problems = static_cast<GTlsCertificateFlags>(0);
  // The certificate is lent by the view and must not be released here. From it the loop below
  // walks up through the issuers, the site's own certificate first, and stops after 16.
  if (!webkit_web_view_get_tls_info(view_, &certificate, &problems) || !certificate) return std::nullopt;
  PageSecurity out;
  // A set of bits, one for each problem found with the certificate; 0 means none was found.
  out.problems = static_cast<unsigned>(problems);
  out.insecureContent = insecureContent_;
  // The chain as the server sent it; a chain that loops is cut where it comes back.
  for (GTlsCertificate* at = certificate; at && out.chain.size() < 16; at = g_tls_certificate_get_issuer(at)) {
    // Reading the property hands us a new array with the encoded certificate, which is ours to
    // release once copied.
    GByteArray* der = nullptr;
    g_object_get(at, "certificate", &der, nullptr);
    if (!der) break;
    out.chain.emplace_back(der->data, der->data + der->len);
    g_byte_array_unref(der);
  }
  if (out.chain.empty()) return std::nullopt;
  return out;
}
bool PageView::muted() const { return webkit_web_view_get_is_muted(view_); }
void PageView::setMuted(bool muted) { webkit_web_view_set_is_muted(view_, muted); }
bool PageView::playingAudio() const { return webkit_web_view_is_playing_audio(view_); }

// A view that is in no container, or whose container is in no window, has no root.
bool PageView::inWindow() const {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_));
  return root && GTK_IS_WINDOW(root);
}

// Leaves stoppingForMemory_ alone, so outgrew_ does not come from this call the way it does from
// stopForMemory().
void PageView::killProcess() { webkit_web_view_terminate_web_process(view_); }

void PageView::stopForMemory() {
  // Set before terminating, because the handler that reads it may run before the call returns.
  stoppingForMemory_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void PageView::finishCall(void* source, void* result, void* data) {
  // Owns the record from the first line, so each return below frees it.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  // Finished with the function that matches how the call was begun, and finished even when the
  // page is gone, since the result and the error have to be collected and released.
  JSCValue* value =
      pending->function
          ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), G_ASYNC_RESULT(result), &error)
          : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), G_ASYNC_RESULT(result), &error);
  // Comes before any use of pending->gone, which points into the page. For a page that is gone the
  // answer is not called at all.
  if (pending->alive.expired()) {
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    return;
  }
  if (error) {
    // WebKitGTK has no error code of its own for a call cut short by the web process ending; the page's
    // termination flag tells.
    Failure failure{g_quark_to_string(error->domain), error->code, error->message ? error->message : "",
                    *pending->gone};
    g_error_free(error);
    pending->answer(std::nullopt, failure);
    return;
  }
  // Undefined becomes a JSON null, a result such as 2 becomes the number 2, and a value without a
  // readable JSON form leaves the answer empty with no failure beside it.
  std::optional<nlohmann::json> answer;
  if (value) {
    if (jsc_value_is_undefined(value)) {
      answer = nlohmann::json();
    } else {
      char* json = jsc_value_to_json(value, 0);
      if (json) {
        auto parsed = JsonText::parse(json);
        if (!parsed.is_discarded()) answer = parsed;
      }
      g_free(json);
    }
    g_object_unref(value);
  }
  pending->answer(answer, std::nullopt);
}

// With arguments {"id": 7} the body "return id + 1" is preceded by a line that sets the constant
// id from the parsed text, and the answer is 8. The body runs as an async function, so it has to
// return its result.
void PageView::call(const std::string& body, const nlohmann::json& arguments, World world, Answer answer) {
  // The engine passes only some value types through a GVariant (no booleans, no nulls), so the values
  // travel as one JSON text argument and are unpacked into named constants before the body runs.
  nlohmann::json values = arguments.is_object() ? arguments : nlohmann::json::object();
  std::string prologue = "const __tolvaArguments = JSON.parse(__tolvaArgumentText);\n";
  for (const auto& [name, value] : values.items()) {
    // A name that cannot be a constant is passed over without an error; its value can still be
    // read from __tolvaArguments.
    if (!plainName(name)) continue;
    // dump() puts the name in quotes as a JavaScript string for the lookup.
    prologue += "const " + name + " = __tolvaArguments[" + nlohmann::json(name).dump() + "];\n";
  }
  std::string script = prologue + body;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // The replace handler puts a substitute character where text is not valid UTF-8; by default
  // dump() would throw.
  g_variant_builder_add(&builder, "{sv}", "__tolvaArgumentText", g_variant_new_string(values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
  GVariant* args = g_variant_builder_end(&builder);
  // The pointer to gone_ leads into this page, which is why the lifetime token goes with it.
  auto* pending = new Pending{lifetime_.token(), std::move(answer), &gone_, true};
  webkit_web_view_call_async_javascript_function(view_, script.c_str(), -1, args, worldName(world), nullptr, nullptr,
                                                 reinterpret_cast<GAsyncReadyCallback>(+[](GObject* source, GAsyncResult* result, gpointer data) {
                                                   // call_async_javascript_function_finish is the same as evaluate's.
                                                   PageView::finishCall(source, result, data);
                                                 }),
                                                 pending);
}

// Runs the text as a plain script, so the answer is the value of its last expression and no return
// is used. The false in the record picks the matching finish function.
void PageView::evaluate(const std::string& script, World world, Answer answer) {
  auto* pending = new Pending{lifetime_.token(), std::move(answer), &gone_, false};
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, worldName(world), nullptr, nullptr,
                                      reinterpret_cast<GAsyncReadyCallback>(+[](GObject* source, GAsyncResult* result, gpointer data) {
                                        PageView::finishCall(source, result, data);
                                      }),
                                      pending);
}

// Takes a bare view and holds no lifetime token, so done runs when the call ends whether or not a
// page object still exists; what it captures has to allow for that.
void PageView::sendToPage(WebKitWebView* view, const char* name, const std::string& text,
                          std::function<void(std::optional<std::string>)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  // The text travels as a variant with one string, and a reply is expected in the same shape.
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(name, g_variant_new("(s)", text.c_str())), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // Stays empty when sending failed or the reply has another shape; done is called in those
        // cases too.
        std::optional<std::string> reply;
        if (answer) {
          GVariant* params = webkit_user_message_get_parameters(answer);
          if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
            const char* json;
            g_variant_get(params, "(&s)", &json);
            // Copies the text into the reply before the message that lends it is released below.
            reply = json;
          }
          g_object_unref(answer);
        }
        if (error) g_error_free(error);
        (*done)(reply);
      },
      new Done(std::move(done)));
}

// Takes the visible part of the page. If the page is gone before the picture is ready, done is not
// called; if the picture fails, done gets no value.
void PageView::snapshot(std::function<void(std::optional<std::vector<std::uint8_t>>)> done) {
  struct Shot {
    std::weak_ptr<bool> alive;
    std::function<void(std::optional<std::vector<std::uint8_t>>)> done;
  };
  auto* shot = new Shot{lifetime_.token(), std::move(done)};
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shot> shot(static_cast<Shot*>(data));
        GError* error = nullptr;
        GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) g_error_free(error);
        if (shot->alive.expired()) {
          if (texture) g_object_unref(texture);
          return;
        }
        // The texture can be released right after this call, because encodeJpeg copies the pixels
        // before it returns.
        encodeJpeg(texture, std::move(shot->done));
        if (texture) g_object_unref(texture);
      },
      shot);
}

void PageView::encodeJpeg(GdkTexture* texture, std::function<void(std::optional<std::vector<std::uint8_t>>)> done) {
  if (!texture) {
    done(std::nullopt);
    return;
  }
  // The pixels are copied out here; the encoding runs on a worker thread.
  int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  if (width <= 0 || height <= 0) {
    done(std::nullopt);
    return;
  }
  // Passes between threads without a lock because the two take turns: the main thread fills
  // pixels, the worker reads them and sets jpeg, and the main thread reads that once the worker is
  // done.
  struct Job {
    std::vector<guchar> pixels;
    int width, height;
    std::optional<std::vector<std::uint8_t>> jpeg;
    std::function<void(std::optional<std::vector<std::uint8_t>>)> done;
  };
  // Four bytes a pixel: 800 by 600 takes 1,920,000. The width is widened first so that the product
  // is not worked out in int.
  auto* job = new Job{std::vector<guchar>(static_cast<size_t>(width) * height * 4), width, height, std::nullopt,
                      std::move(done)};
  // Rows follow one another without padding, which the single running index in the worker relies
  // on.
  gdk_texture_download(texture, job->pixels.data(), static_cast<gsize>(width) * 4);
  GTask* task = g_task_new(nullptr, nullptr,
                           +[](GObject*, GAsyncResult* result, gpointer data) {
                             // Runs back on the thread that started the task, not on the worker,
                             // and frees the job after done has been called.
                             std::unique_ptr<Job> job(static_cast<Job*>(data));
                             job->done(std::move(job->jpeg));
                           },
                           job);
  // The same job without a destroy function: the callback above already owns it, and a second
  // owner would free it twice.
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    // gdk_texture_download gives B,G,R,A in memory on little-endian machines (Cairo's ARGB32).
    std::vector<guchar> rgb(static_cast<size_t>(job->width) * job->height * 3);
    // Turns the order round and drops the alpha: the bytes 10, 20, 30, 255 become 30, 20, 10.
    for (size_t i = 0, n = static_cast<size_t>(job->width) * job->height; i < n; ++i) {
      rgb[i * 3] = job->pixels[i * 4 + 2];
      rgb[i * 3 + 1] = job->pixels[i * 4 + 1];
      rgb[i * 3 + 2] = job->pixels[i * 4];
    }
    // The pixbuf uses the bytes of rgb without copying them, so rgb has to outlive it; the pixbuf
    // is released before the function ends. A row is three bytes a pixel, 2400 for a width of 800.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, job->width, job->height,
                                                 job->width * 3, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    // If encoding fails, jpeg stays empty and done gets no value.
    if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "55", nullptr))
      job->jpeg = std::vector<std::uint8_t>(buffer, buffer + size);
    g_free(buffer);
    if (pixbuf) g_object_unref(pixbuf);
  });
  // The running task holds a reference of its own until its callback has run, so ours can go now.
  g_object_unref(task);
}


// Whether the inspector is up follows the engine's own signals, so an inspector opened from the page's
// context menu or closed with its own button counts as well.
void PageView::watchInspector() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (!inspector) return;
  // Serves both signals, for an inspector in its own window and for a docked one; the flag keeps a
  // second signal for the same opening from being announced again.
  auto shown = +[](WebKitWebInspector*, PageView* self) -> gboolean {
    if (!self->inspectorShown_) {
      self->inspectorShown_ = true;
      self->inspectorChanged.emit();
    }
    return FALSE;  // the engine places it as it would
  };
  g_signal_connect(inspector, "open-window", callback(shown), this);
  g_signal_connect(inspector, "attach", callback(shown), this);
  g_signal_connect(inspector, "closed", callback(+[](WebKitWebInspector*, PageView* self) {
                     if (!self->inspectorShown_) return;
                     self->inspectorShown_ = false;
                     self->inspectorChanged.emit();
                   }),
                   this);
}

// The engine's answer after each call is what counts: an inspector docked at once may not announce itself.
void PageView::showInspector() { actOnInspector(webkit_web_inspector_show); }

void PageView::closeInspector() { actOnInspector(webkit_web_inspector_close); }

// The call may already have run the handlers from watchInspector(), which then set the flag and
// announced the change. Comparing afterwards announces it only if they did not.
void PageView::actOnInspector(void (*act)(WebKitWebInspector*)) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (!inspector) return;
  act(inspector);
  // The inspector has a web view of its own while it is up, so its presence is taken as the state.
  const bool shown = webkit_web_inspector_get_web_view(inspector) != nullptr;
  if (shown == inspectorShown_) return;
  inspectorShown_ = shown;
  inspectorChanged.emit();
}

}  // namespace tolva
