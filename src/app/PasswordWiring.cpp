/*
 * Connects the Passwords model to the browser, its pages and its window. Hooks let the model read
 * tabs and settings and fill forms, while page reports travel through a FormRelay, with sent
 * logins held in SentLogin until it passes them on. The model's change signals redraw the save
 * offer and the account list; the passwords panel follows the browser's flag, which is kept equal
 * to the model's. Nothing is drawn until place() supplies the window. Callbacks that may run late
 * hold a lifetime token and check it before touching this object.
 */
#include "app/PasswordWiring.h"

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

#include "browser/Browser.h"
#include "browser/Command.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/KeyRules.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "pages/PageBuilder.h"
#include "pages/PageScripts.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "panels/Panels.h"
#include "panels/PasswordsPanel.h"
#include "panels/SecretClipboard.h"
#include "passwords/FormRelay.h"
#include "passwords/FormsScript.h"
#include "passwords/Passwords.h"
#include "passwords/SentLogin.h"
#include "platform/OwnerCheck.h"
#include "window/AccountList.h"
#include "window/MainWindow.h"
#include "window/Notices.h"
#include "window/PasswordOffer.h"
#include "window/Stage.h"

namespace tolva {

namespace {

// What one page reports about its sign-in boxes. Held by a handler of the page's own signal, so it goes
// with the page, which never outlives its tab.
struct PageWatch {
  // The question is how SentLogin finds out whether the page still has a password box.
  PageWatch(Clock& clock, SentLogin::Question ask) : sent(clock, std::move(ask)) {}
  FormRelay relay;
  SentLogin sent;
};

Passwords::Filled filledFrom(FormsScript::Filled filled) {
  switch (filled) {
    case FormsScript::Filled::yes: return Passwords::Filled::yes;
    case FormsScript::Filled::no: return Passwords::Filled::no;
    case FormsScript::Filled::elsewhere: break;
  }
  return Passwords::Filled::elsewhere;
}

}  // namespace

void PasswordWiring::provideScript() {
  PageScripts::provide(PageScripts::Slot::forms, [](const PageScripts::Switches&) -> std::optional<PageScript> {
    return PageScript{"forms", PageScripts::resource("forms.js"), false, false, PageScript::World::program};
  });
}

PasswordWiring::PasswordWiring(Browser& browser, Preferences& prefs, const ExtensionManager* extensions)
    : browser_(browser), extensions_(extensions) {
  Passwords::Hooks hooks;
  // With no active tab the model gets an empty id.
  hooks.activeTab = [&browser] { return browser.tabList.activeID().value_or(""); };
  hooks.address = [&browser](const std::string& id) -> std::optional<std::string> {
    auto tab = browser.tabWithID(id);
    if (!tab) return std::nullopt;
    // The page's own address is the freshest; the tab's follows it a moment later.
    if (PageView* page = PageBuilder::view(*tab)) return page->url();
    return tab->address();
  };
  hooks.fill = [&browser](const std::string& id, const std::string& user, const std::string& password,
                          const std::string& host, bool clear, std::function<void(Passwords::Filled)> done) {
    auto tab = browser.tabWithID(id);
    PageView* page = tab ? PageBuilder::view(*tab) : nullptr;
    // The tab may have closed or have no page by now; done is still called, so the model gets an
    // answer.
    if (!page) return done(Passwords::Filled::elsewhere);
    FormsScript::fill(page->webView(), user, password, host, clear,
                      [done = std::move(done)](FormsScript::Filled filled) { done(filledFrom(filled)); });
  };
  hooks.fillsPasswords = [&prefs] { return prefs.fillsPasswords.get(); };
  hooks.savesPasswords = [this, &prefs] {
    // Both must hold: the setting is on, and no extension has taken over password saving. It is
    // worked out at each call, so a change in either counts at once.
    return prefs.savesPasswords.get() && !(extensions_ && extensions_->passwordSavingOwner());
  };
  hooks.announce = [&browser](const std::string& text) { browser.toast.announce(text); };
  hooks.askOwner = [](const std::string& reason, std::function<void(bool, const std::string&)> done) {
    OwnerCheck::ask(reason, std::move(done));
  };
  hooks.copySecret = [this](const std::string& secret) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    // Made at the first copy and then kept for later ones.
    if (!clipboard_) clipboard_ = std::make_unique<SecretClipboard>(gdk_display_get_clipboard(display));
    clipboard_->copy(secret);
  };
  passwords_ = std::make_unique<Passwords>(std::move(hooks));

  // The browser's flags lead; the model follows, and its own changes (the panel's search) go back.
  if (browser_.panels.passwordsShown()) passwords_->setManaging(true);
  // Values set before this object existed bring no change signal, so the search text, like the
  // flag above, is copied by hand.
  passwords_->setSearchText(browser_.panels.passwordsSearch());
  connections_.push_back(browser_.panels.passwordsShown.changed.connect([this](bool on) {
    // The comparison stops the echo: when the model changed first, its handler below sets the
    // flag, the flag's change arrives here, and the two are already equal.
    if (passwords_->passwordsShown() != on) passwords_->setManaging(on);
    showPanel();
  }));
  connections_.push_back(browser_.panels.passwordsSearch.changed.connect([this](const std::string& text) {
    // Passed on without a comparison; the loop ends in searchTextChanged below, which writes back
    // only a text that differs.
    passwords_->setSearchText(text);
  }));
  passwords_->managingChanged.connect([this] {
    if (browser_.panels.passwordsShown() != passwords_->passwordsShown()) browser_.panels.passwordsShown.set(passwords_->passwordsShown());
  });
  passwords_->searchTextChanged.connect([this] {
    if (browser_.panels.passwordsSearch() != passwords_->searchText()) browser_.panels.passwordsSearch.set(passwords_->searchText());
  });
  connections_.push_back(browser_.tabList.activeID.changed.connect([this](const std::optional<std::string>&) {
    passwords_->tabSelected();
  }));
  passwords_->offeringChanged.connect([this] { showOffer(); });
  passwords_->suggestingChanged.connect([this] { showSuggestion(); });
}

PasswordWiring::~PasswordWiring() {
  // Ended first, so page handlers and queued idle calls that outlast this object find their token
  // expired and leave it alone.
  lifetime_.end();
  for (auto& connection : connections_) connection.disconnect();
}

void PasswordWiring::watch(Tab& tab, PageView& page) {
  PageView* view = &page;
  // The loadChanged handler at the end holds the only lasting reference to this watch. The watch's
  // own signals capture the bare pointer w instead, since a shared one would make it own itself
  // and never be freed.
  auto watch = std::make_shared<PageWatch>(browser_.clock(), [view](std::function<void(bool)> answer) {
    FormsScript::hasPassword(view->webView(), std::move(answer));
  });
  PageWatch* w = watch.get();
  Tab* owner = &tab;
  auto alive = lifetime_.token();
  auto live = [alive] {
    return !alive.expired();
  };
  w->relay.attach(page);
  w->relay.submitted.connect([w, view](const std::string& user, const std::string& password,
                                       const std::string& origin) {
    // Only the document the tab shows speaks for it.
    if (!FormRelay::sameOrigin(origin, view->url())) return;
    w->sent.note(view->url(), user, password);
    // The note may come after the next page has finished loading, and no later event would look again.
    w->sent.check(false);
  });
  // Forms that settle without a page load are looked at here; a finished load is handled by
  // loadChanged below.
  w->relay.settled.connect([w] { w->sent.check(false); });
  w->relay.fullscreen.connect([owner](bool on) {
    if (owner->immersed() != on) owner->immersed.set(on);
  });
  w->relay.focused.connect([this, live, owner, view](bool typing, std::optional<FormRelay::Rect> rect,
                                                     const std::string& origin) {
    // The typing mark belongs to the tab, so it is updated even when this object is gone or the
    // report comes from another origin; only the steps after the next check need the model.
    if (owner->typing() != typing) owner->typing.set(typing);
    if (!live() || !FormRelay::sameOrigin(origin, view->url())) return;
    // No rectangle means that no sign-in box has the focus, and the model is told so.
    if (!rect) return passwords_->onLoginFields(owner->id(), std::nullopt);
    // The page reports its own units and the list is laid over the zoomed view: at zoom 1.5 a box
    // at x 100 and 200 wide becomes x 150 and 300 wide. A zoom of zero or less counts as 1.
    const double zoom = view->zoom() > 0 ? view->zoom() : 1.0;
    passwords_->onLoginFields(owner->id(),
                              Suggesting::Spot{rect->x * zoom, rect->y * zoom, rect->w * zoom, rect->h * zoom});
  });
  w->sent.onCredentials = [this, live, owner](const SentLogin::Sent& sent) {
    if (live()) passwords_->onFormSubmitted(owner->id(), owner->isPrivate(), sent.host, sent.user, sent.password, sent.clear);
  };
  page.loadChanged.connect([watch](PageView::LoadEvent event) {
    if (event == PageView::LoadEvent::finished) watch->sent.check(true);
  });
}

void PasswordWiring::place(MainWindow& window) {
  window_ = &window;
  // An offer or an open panel that came before the window drew nothing, so both are drawn now.
  showOffer();
  showPanel();
}

void PasswordWiring::markKeys(KeyState& state) const {
  state.suggesting = passwords_->suggesting().has_value();
  // A negative mark means that no line is marked. The list must be up first, or there would be no
  // value to read.
  state.suggestionMarked = state.suggesting && passwords_->suggesting()->marked >= 0;
}

bool PasswordWiring::perform(Command command, int argument) {
  switch (command) {
    case Command::moveSuggestion: passwords_->moveSuggestion(argument); return true;
    case Command::pickSuggestion: passwords_->pickSuggestion(); return true;
    case Command::clearSuggesting:
      // True is returned even with no list up, so the command goes no further either way.
      if (const auto& asked = passwords_->suggesting()) passwords_->withdrawSuggestion(asked->tab);
      return true;
    default: return false;
  }
}

void PasswordWiring::dropLater(Gtk::Widget* widget) {
  // A view's own button may be what ended it: it goes once that click is over.
  if (!widget) return;
  // Hidden at once, removed later. The hiding also tells showOffer() which children are already on
  // their way out.
  widget->set_visible(false);
  auto alive = lifetime_.token();
  Glib::signal_idle().connect_once([this, alive, widget] {
    // The window pointer and the token are checked again, because either may have changed before
    // the idle call runs.
    if (alive.expired() || !window_) return;
    // Offers sit in a box and the account list is a stage overlay, and each kind of parent has its
    // own way of removing a child.
    if (auto* parent = dynamic_cast<Gtk::Box*>(widget->get_parent())) parent->remove(*widget);
    else if (widget->get_parent() == &window_->stage()) window_->stage().remove_overlay(*widget);
  });
}

void PasswordWiring::showOffer() {
  if (!window_) return;
  Gtk::Box& place = window_->notices().offer();
  // Walking the children while dropping them works because dropLater() only hides them now. Those
  // hidden by an earlier call are passed over, so none is queued for removal twice.
  for (Gtk::Widget* child = place.get_first_child(); child; child = child->get_next_sibling())
    if (child->get_visible()) dropLater(child);
  if (const auto& offer = passwords_->offering()) place.append(*Gtk::make_managed<PasswordOffer>(*passwords_, *offer));
}

void PasswordWiring::showPanel() {
  if (!window_) return;
  Panels& panels = window_->panels();
  if (browser_.panels.passwordsShown()) {
    // A panel that is already up stays as it is, with whatever the person has typed in it.
    if (panels.shown(Panels::Layer::passwords)) return;
    auto close = [this] { browser_.panels.close(PanelsModel::Panel::passwords); };
    Reveal::Ask ask = [](const std::string& reason, std::function<void(bool, const std::string&)> done) {
      OwnerCheck::ask(reason, std::move(done));
    };
    // The import and icon pointers are read at each opening, so one set while the panel is up
    // reaches only the next panel.
    panels.show(Panels::Layer::passwords, std::make_unique<PasswordsPanel>(*passwords_, ask, close, import_, icons_), close);
    return;
  }
  if (!panels.shown(Panels::Layer::passwords)) return;
  // The panel's own close button may be what ended it.
  auto alive = lifetime_.token();
  Glib::signal_idle().connect_once([this, alive] {
    // The flag is read again: if the panel was reopened before the idle call, it must not be
    // hidden.
    if (!alive.expired() && window_ && !browser_.panels.passwordsShown()) window_->panels().hide(Panels::Layer::passwords);
  });
}

void PasswordWiring::showSuggestion() {
  if (!window_) return;
  // The old list goes before any early return below, so a withdrawn suggestion or a switch of tabs
  // does not leave it on the stage.
  if (list_) {
    dropLater(list_);
    list_ = nullptr;
  }
  const auto& asked = passwords_->suggesting();
  // A suggestion for a tab in the background is not drawn over the page of another.
  if (!asked || browser_.tabList.activeID().value_or("") != asked->tab) return;
  auto* list = Gtk::make_managed<AccountList>(*asked);
  const AccountList::Frame frame = AccountList::frame(asked->spot);
  list->set_halign(Gtk::Align::START);
  // Start alignment on both axes makes the margins below act as the list's x and y on the stage.
  list->set_valign(Gtk::Align::START);
  list->set_margin_start(static_cast<int>(frame.x));
  list->set_margin_top(static_cast<int>(frame.y));
  // The width is fixed by the frame; -1 leaves the height to the content.
  list->set_size_request(static_cast<int>(frame.width), -1);
  list->picked.connect([this](const Login& login) { passwords_->fill(login); });
  window_->stage().add_overlay(*list);
  list_ = list;
}

}  // namespace tolva
