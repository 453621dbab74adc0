/*
 * Joins the passkey model to the security keys, the user prompts and the pages. Page scripts are
 * registered statically, apart from any instance; the constructor then builds the notice, the keys
 * and the model in that order, each resting on the one before. watch() gives a page a relay to the
 * model, owned by the page's signal and only weakly listed here, so that the destructor can detach
 * the relays still alive.
 */
#include "app/PasskeyWiring.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "controls/PinQuestion.h"
#include "controls/TouchNotice.h"
#include "core/Preferences.h"
#include "core/SiteKey.h"
#include "core/Storage.h"
#include "pages/PageSetup.h"
#include "pages/PageScripts.h"
#include "pages/PageView.h"
#include "passwords/FidoKeys.h"
#include "passwords/PasskeyRelay.h"
#include "passwords/Passkeys.h"

namespace tolva {

void PasskeyWiring::provideScripts() {
  // While passkeys are off the page keeps what the engine has, which here is no passkey interface at all.
  PageScripts::provide(PageScripts::Slot::passkeyPage, [](const PageScripts::Switches& on) -> std::optional<PageScript> {
    if (!on.passkeys) return std::nullopt;
    return PageScript{"passkeys", PageScripts::resource("passkey-page.js"), true, true, PageScript::World::page};
  });
  PageScripts::provide(PageScripts::Slot::passkeyBridge, [](const PageScripts::Switches&) -> std::optional<PageScript> {
    return PageScript{"passkey-bridge", PageScripts::resource("passkey-bridge.js"), true, true,
                      PageScript::World::program};
  });
}

PasskeyWiring::PasskeyWiring(Preferences& prefs) {
  // Made first because the touch prompt below uses it; keys_ is still null at this point, hence
  // the check inside the callback.
  notice_ = std::make_unique<TouchNotice>([this] {
    if (keys_) keys_->cancel();
  });
  FidoKeys::Prompts prompts;
  prompts.askPin = [](std::function<void(std::optional<std::string>)> answer) {
    PinQuestion::show(nullptr, "", std::move(answer));
  };
  prompts.touch = [this](bool shown) {
    if (shown) notice_->show();
    else notice_->hide();
  };
  keys_ = std::make_unique<FidoKeys>(std::move(prompts));
  Passkeys::Facts facts;
  // Read at each call, so a changed setting counts without rebuilding the model.
  facts.enabled = [&prefs] { return prefs.passkeys.get(); };
  facts.probe = Storage::isProbe();
  facts.isPublicSuffix = [](std::string_view name) { return isPublicSuffix(name); };
  passkeys_ = std::make_unique<Passkeys>(*keys_, std::move(facts));
}

PasskeyWiring::~PasskeyWiring() {
  // Pages may outlive the model: their relays stop answering first.
  for (auto& held : relays_)
    if (auto relay = held.lock()) relay->detach();
  // The model holds on to the keys, so it goes before them. The notice goes last, with the
  // members, since the keys' touch prompt reaches it.
  passkeys_.reset();
  keys_.reset();
}

void PasskeyWiring::watch(PageView& page) {
  auto& setup = page.configuration();
  WebKitUserContentManager* manager = setup ? setup->contentManager() : nullptr;
  if (!manager) return;
  PageView* view = &page;
  PasskeyRelay::Page facts;
  facts.focused = [view] {
    GtkRoot* root = view->webView() ? gtk_widget_get_root(GTK_WIDGET(view->webView())) : nullptr;
    // A page counts as focused only while its window is the active one; with no web view or no
    // window the answer is false.
    return root && GTK_IS_WINDOW(root) && gtk_window_is_active(GTK_WINDOW(root));
  };
  facts.address = [view]() -> std::optional<std::string> {
    const char* uri = view->webView() ? webkit_web_view_get_uri(view->webView()) : nullptr;
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
  };
  auto relay = std::make_shared<PasskeyRelay>(*passkeys_, std::move(facts));
  if (!relay->attach(manager)) return;
  // Entries of closed pages are swept out whenever a new page is added, so the list does not grow
  // with every page ever opened.
  std::erase_if(relays_, [](const std::weak_ptr<PasskeyRelay>& held) { return held.expired(); });
  relays_.push_back(relay);
  // Held by a handler of the page's own signal, so the relay goes with the page.
  page.loadChanged.connect([relay](PageView::LoadEvent) {});
}

}  // namespace tolva
