/*
 * Keeps the window and the menus in step with the browser model. Most watched signals only queue a
 * refresh, so a burst of changes costs one pass of refresh(), which reads the model afresh and
 * hands its state to the window. The address field is also updated at once, ahead of that pass,
 * and the page's focus is queued on an idle turn of its own. The per-tab watches move whenever the
 * active tab changes. The window is borrowed: its pointer is null before attach() and after the
 * window hides, and the methods that use it test it first.
 */
#include "app/BrowserBinding.h"

#include <utility>

#include <gdkmm/clipboard.h>
#include <gdkmm/texture.h>
#include <glibmm/main.h>

#include "app/ControlKey.h"
#include "app/TolvaApp.h"
#include "browser/Browser.h"
#include "browser/Commands.h"
#include "core/Preferences.h"
#include "core/Soon.h"
#include "pages/Page.h"
#include "pages/Tab.h"
#include "places/BookmarkMenuModel.h"
#include "places/Bookmarks.h"
#include "places/Favicons.h"
#include "places/History.h"
#include "window/FailurePage.h"
#include "window/LittleWindow.h"
#include "window/MainWindow.h"

namespace tolva {

BrowserBinding::BrowserBinding(Browser& browser, Preferences& prefs, TolvaApp& app, PageWidget pageWidget)
    : browser_(browser), prefs_(prefs), app_(app), pageWidget_(std::move(pageWidget)) {
  app_.perform = [this](Command c, int arg) { perform(c, arg); };
  app_.menuState = [this] { return menuState(); };
  // Drops the signal's argument: refresh() reads the model itself, so only the fact of a change
  // matters.
  auto poke = [this](const auto&) { refreshSoon(); };
  watch_.push_back(browser_.tabList.activeID.changed.connect([this](const auto&) {
    watchCurrent();
    // A blank tab's field shows in the same turn, so it takes the keys typed right after Ctrl+T.
    showOmnibox();
    // Returns at once if the address field shows, so the field and the page do not both ask for
    // the keyboard after a switch.
    focusPageIfIdle();
    refreshSoon();
  }));
  watch_.push_back(browser_.tabList.tabs.changed.connect(poke));
  watch_.push_back(browser_.tabList.closedTabs.changed.connect(poke));
  watch_.push_back(browser_.sidebar.folded.changed.connect(poke));
  watch_.push_back(browser_.find.finding.changed.connect(poke));
  watch_.push_back(browser_.veiling.changed.connect(poke));
  watch_.push_back(browser_.address.editing.changed.connect([this](const auto&) {
    // Shown in the same turn, so the field can take the keyboard before the next key is read.
    showOmnibox();
    refreshSoon();
  }));
  watch_.push_back(browser_.toast.text.changed.connect(poke));
  // A panel over the page decides whether the blank tab's field shows.
  for (PanelsModel::Panel panel : PanelsModel::overPage) watch_.push_back(browser_.panels.flag(panel).changed.connect(poke));
  watch_.push_back(browser_.tabList.editingTab.changed.connect(poke));
  watch_.push_back(browser_.sidebar.peeking.changed.connect(poke));
  watch_.push_back(prefs_.changed.connect([this](const std::string&) { refreshSoon(); }));
  // The signals tell only of later changes, so the tab that is current now is watched by hand.
  watchCurrent();
  watchBookmarks();
}

// The Bookmarks menu follows the tree; a chosen item opens in a new tab while Ctrl is held.
void BrowserBinding::watchBookmarks() {
  app_.openBookmark = [this](const std::string& url) { browser_.bookmarkActions.openBookmark(url, ControlKey::held()); };
  if (!browser_.bookmarks) return;
  auto fill = [this](const std::vector<Bookmark>& roots) {
    app_.setBookmarkItems(BookmarkMenuModel::bookmarksSection(roots));
  };
  watch_.push_back(browser_.bookmarks->roots.changed.connect(fill));
  // Fills the menu with the bookmarks already there, before the first change is signalled.
  fill(browser_.bookmarks->roots());
}

// A sigc::connection does not disconnect when it is destroyed, so each kept one is cut by hand.
// Left connected, the model's signals and the two idle callbacks would call into a binding that is
// gone.
BrowserBinding::~BrowserBinding() {
  app_.openBookmark = nullptr;
  idle_.disconnect();
  focusIdle_.disconnect();
  for (auto& c : tabWatch_) c.disconnect();
  for (auto& c : watch_) c.disconnect();
}

void BrowserBinding::closeWindow() {
  if (window_) window_->close();
}

void BrowserBinding::attach(MainWindow& window) {
  window_ = &window;
  window.peekingChanged = [this](bool peeking) {
    // Set only when it differs, because refresh() passes the model's peeking back to the fold;
    // without the test the two could go on answering each other.
    if (browser_.sidebar.peeking() != peeking) browser_.sidebar.peeking.set(peeking);
  };
  window.flagsChanged = [this] { Commands::controlReleased(browser_); };
  window.stage().onRetry = [this] {
    if (auto* tab = browser_.current()) tab->reload();
  };
  window.stage().onEdit = [this] { editFailedAddress(); };
  window.scrimClicked = [this] { browser_.address.endEditing(); };
  browser_.address.readClipboard = [this](std::function<void(std::optional<std::string>)> give) {
    // The asker is answered with nullopt when there is no window, when the text is empty and when
    // the read fails, so it is not left waiting.
    if (!window_) return give(std::nullopt);
    auto clipboard = window_->get_clipboard();
    // The callback holds the clipboard as well, both to finish the read on it and to keep the
    // reference until the answer comes.
    clipboard->read_text_async([clipboard, give](Glib::RefPtr<Gio::AsyncResult>& result) {
      try {
        Glib::ustring text = clipboard->read_text_finish(result);
        give(text.empty() ? std::nullopt : std::optional<std::string>(text.raw()));
      } catch (const Glib::Error&) {
        give(std::nullopt);  // nothing readable as text
      }
    });
  };
  // A hidden window counts as gone: refresh() then still updates the menus but touches no window
  // until attach() is given another.
  window.signal_hide().connect([this] { window_ = nullptr; });

  Links::Target target;
  target.openExternal = [this](const std::string& url) { browser_.openExternal(url); };
  target.openInBackground = [this](const std::string& url) { browser_.openTab(url, Focus::background, Placement::atEnd, nullptr); };
  // Asked at each call rather than copied, so a changed setting counts from the next link on.
  target.littleLinks = [this] { return prefs_.littleLinks.get(); };
  target.openLittle = [this](const std::string& url) { openLittle(url); };
  target.present = [this] {
    if (window_) window_->present();
  };
  target.remember = [this] { browser_.session.remember(true); };
  app_.links().install(target);
  // Called directly, not through refreshSoon(), so the window has its content before attach()
  // returns.
  refresh();
}

// The old watches go first: left connected, a tab now in the background would go on causing
// refreshes, and its loading handler could move the focus. With no current tab none are made.
void BrowserBinding::watchCurrent() {
  for (auto& c : tabWatch_) c.disconnect();
  tabWatch_.clear();
  Tab* tab = browser_.current();
  if (!tab) return;
  auto poke = [this](const auto&) { refreshSoon(); };
  tabWatch_.push_back(tab->failure.changed.connect(poke));
  tabWatch_.push_back(tab->floating.changed.connect(poke));
  tabWatch_.push_back(tab->covered.changed.connect(poke));
  tabWatch_.push_back(tab->address.changed.connect(poke));
  // A page that waited to start is shown once it starts, and takes the focus it was to have.
  focusOnStart_ = false;
  tabWatch_.push_back(tab->loading.changed.connect([this, tab](bool) {
    refreshSoon();
    // The loading flag may change while the tab still waits, so the mark set by focusPage() stays
    // until the wait is over. It is cleared before the focus is asked for, so one wait gives one
    // request.
    if (focusOnStart_ && !tab->waiting()) {
      focusOnStart_ = false;
      focusPageIfIdle();
    }
  }));
  tabWatch_.push_back(tab->canGoBack.changed.connect(poke));
  tabWatch_.push_back(tab->canGoForward.changed.connect(poke));
  tabWatch_.push_back(tab->immersed.changed.connect(poke));
  tabWatch_.push_back(tab->pin.changed.connect(poke));
}

void BrowserBinding::watchHistoryLines(History& history, Favicons& icons) {
  // The app keeps this reference to the icon cache, so the cache must last for as long as the app
  // may ask for line icons.
  app_.lineIcon = [&icons](const std::string& key) { return icons.textureFor(key); };
  watch_.push_back(history.changed.connect([this] { refreshSoon(); }));
  watch_.push_back(icons.arrived.connect([this](const std::string&, const Favicons::Icon&) { refreshSoon(); }));
  refreshSoon();
}

void BrowserBinding::refreshSoon() {
  // The first change in a turn queues the pass and the others return here: three signals before
  // the loop is idle give one refresh, not three.
  if (queued_) return;
  queued_ = true;
  // Held, so a binding that goes first never runs from the loop afterwards.
  idle_ = Glib::signal_idle().connect(
      [this] {
        // Cleared before the refresh, so a change made while it runs queues another pass instead
        // of being lost.
        queued_ = false;
        refresh();
        return false;
      },
      Soon::priority);
}

void BrowserBinding::refresh() {
  app_.refreshMenus();
  app_.setHistoryLines(browser_.history ? MenuCommands::visitedLines(browser_.history->recent())
                                        : std::vector<MenuCommands::PageLine>{},
                       MenuCommands::closedLines(browser_.tabList.closedTabs()));
  // The menus above belong to the app and are kept up without a window; the rest needs one.
  if (!window_) return;
  Tab* tab = browser_.current();
  Stage& stage = window_->stage();
  Gtk::Widget* widget = nullptr;
  // A page waiting its turn to start is neither built nor shown: the engine would start its process then.
  if (tab && !tab->isBlank() && !tab->isAsleep() && !tab->waiting() && !tab->floating()) {
    Page* page = tab->page();
    if (page && pageWidget_) widget = pageWidget_(*page);
  }
  // Called with null too, for a blank, sleeping, waiting or floating tab, so the stage learns that
  // there is no page to host.
  stage.host(widget);
  if (tab && tab->failure()) {
    const LoadFailure& f = *tab->failure();
    stage.setFailure(FailurePage::Failure{f.title(), f.detail(), f.engineCode() ? std::optional(f.code) : std::nullopt, f.url});
  } else {
    stage.setFailure(std::nullopt);
  }
  stage.setFloating(tab && tab->floating());
  Glib::RefPtr<Gdk::Texture> cover;
  if (tab && tab->covered() && !tab->picture.empty()) {
    try {
      // The picture's bytes are copied, so the texture does not lean on the tab's buffer. Data
      // that cannot be decoded throws, and the cover stays null as for a tab that is not covered.
      auto bytes = Glib::Bytes::create(tab->picture.data(), tab->picture.size());
      cover = Gdk::Texture::create_from_bytes(bytes);
    } catch (const Glib::Error&) {
    }
  }
  stage.setCover(cover);
  window_->setChrome(chrome());
  window_->setFoldMode({prefs_.sidebar.get(), prefs_.sideHides.get(), prefs_.sideWidth.get()});
  // A peek asked of the browser (by a key or a script) reveals the list as the pointer would.
  window_->fold().setPeeking(browser_.sidebar.peeking() && window_->fold().folded());
  window_->setEditingTab(browser_.tabList.editingTab().has_value());
  showOmnibox();
  // Only a tab with an address gets the scrim, whose click ends the editing; a blank tab without
  // one shows the field alone.
  window_->setScrim(browser_.address.showsOmnibox() && tab && tab->address());
  window_->notices().setToast(browser_.toast.text());
  window_->notices().setVeiling(browser_.veiling());
}

void BrowserBinding::showOmnibox() {
  if (!window_) return;
  const bool shown = browser_.address.showsOmnibox();
  window_->setOmniboxShown(shown);
  // Compares with the state last given to the window, so only the step from shown to hidden moves
  // the focus. Going from true to false gives one request; the next refresh, false to false,
  // leaves the focus where it is.
  const bool went = omniboxShown_ && !shown;
  omniboxShown_ = shown;
  if (went) focusPageIfIdle();
}

void BrowserBinding::focusPageIfIdle() {
  if (browser_.address.showsOmnibox() || browser_.tabList.editingTab()) return;
  // One request is enough: a tab switch that also hides the field asks twice, from showOmnibox()
  // and from the active tab's watch.
  if (focusIdle_.connected()) return;
  // Queued after the refresh that hosts the page in the stage.
  focusIdle_ = Glib::signal_idle().connect([this] {
    focusPage();
    return false;
  });
}

void BrowserBinding::focusPage() {
  // Tested again, because the field may have opened or a rename begun between the queueing and
  // this turn.
  if (!window_ || browser_.address.showsOmnibox() || browser_.tabList.editingTab()) return;
  Tab* tab = browser_.current();
  // A waiting page is not built yet, so the wish is only marked here; the loading watch in
  // watchCurrent() asks again once the tab has started.
  if (tab && tab->waiting()) focusOnStart_ = true;
  if (!tab || tab->isAsleep() || tab->waiting() || !pageWidget_) return;
  Page* page = tab->page();
  Gtk::Widget* widget = page ? pageWidget_(*page) : nullptr;
  if (!widget) return;
  // A widget outside this window's tree cannot take its focus, so the stage is brought up to date
  // first. The root is then tested again, since refresh() does not host the page of a floating
  // tab, for example.
  if (widget->get_root() != window_) refresh();
  if (widget->get_root() == window_ && !widget->has_focus()) widget->grab_focus();
}

Chrome BrowserBinding::chrome() const {
  Chrome c;
  Tab* tab = browser_.current();
  c.hasCurrent = tab != nullptr;
  c.immersed = tab && tab->immersed();
  c.sidebar = prefs_.sidebar.get();
  c.folded = browser_.sidebar.folded();
  c.bookmarksBar = prefs_.bookmarksBar.get();
  c.bottom = prefs_.chromeBottom.get();
  c.sideWidth = prefs_.sideWidth.get();
  return c;
}

// A copy of the values at the moment of the call, out of date as soon as the model changes, so ask
// again for each decision.
KeyState BrowserBinding::keyState() const {
  KeyState s;
  Tab* tab = browser_.current();
  s.editingTab = browser_.tabList.editingTab().has_value();
  s.peekTab = browser_.peekTab() != nullptr;
  s.makingSpace = browser_.spacesModel.makingSpace();
  s.settingsShown = browser_.panels.settingsShown();
  s.bookmarking = browser_.panels.bookmarking();
  s.passwordsShown = browser_.panels.passwordsShown();
  s.historyShown = browser_.panels.historyShown();
  s.downloadsShown = browser_.panels.downloadsShown();
  s.veiling = browser_.veiling();
  s.reviewing = browser_.panels.reviewing();
  s.finding = browser_.find.finding();
  s.picked = browser_.address.picked().has_value();
  s.editing = browser_.address.editing();
  s.hasCurrent = tab != nullptr;
  s.currentBlank = tab && tab->isBlank();
  s.currentTyping = tab && tab->typing();
  s.showsOmnibox = browser_.address.showsOmnibox();
  s.usesSpaces = prefs_.usesSpaces.get();
  return s;
}

MenuState BrowserBinding::menuState() const {
  MenuState m;
  Tab* tab = browser_.current();
  m.hasCurrent = tab != nullptr;
  // False both for a tab with a page and for no tab at all; only hasCurrent tells the two apart.
  m.currentBlank = tab && tab->isBlank();
  m.canGoBack = tab && tab->canGoBack();
  m.canGoForward = tab && tab->canGoForward();
  m.finding = browser_.find.finding();
  m.ghostsEmpty = browser_.tabList.closedTabs().empty();
  m.tabCount = static_cast<int>(browser_.tabList.tabs().size());
  m.pinned = tab && tab->pin().has_value();
  m.sidebar = prefs_.sidebar.get();
  m.folded = browser_.sidebar.folded();
  m.bookmarksBar = prefs_.bookmarksBar.get();
  m.lettersGlyph = prefs_.glyph.get() == Glyph::letters;
  return m;
}

// Gives nullopt when there is no tab, no failure or no address in the failure, and leaves that
// case to the address model.
void BrowserBinding::editFailedAddress() {
  Tab* tab = browser_.current();
  std::optional<std::string> url;
  if (tab && tab->failure() && tab->failure()->url) url = tab->failure()->url;
  browser_.address.editFailed(url);
}

void BrowserBinding::openLittle(const std::string& url, bool present) {
  std::shared_ptr<Tab> tab = browser_.makeTab(Privacy::normal, Purpose::browsing);
  browser_.watch(*tab);
  browser_.showOutside(tab);
  // Comes after watch() and showOutside(), so the browser already has the tab when its load
  // begins.
  tab->go(url);
  Gtk::Widget* widget = nullptr;
  // Without a page or a widget source the little window is opened with a null widget.
  if (Page* page = tab->page(); page && pageWidget_) widget = pageWidget_(*page);
  // The callbacks that only read or dispose of the tab hold it weakly, so they do not keep it
  // alive.
  std::weak_ptr<Tab> weak = tab;
  auto& little = LittleWindow::open(
      Glib::wrap(app_.gobj(), true), FailurePage::shownAddress(url), widget,
      [this, tab]() mutable {
        // This callback shares ownership of the tab until it moves to the tab list. The share is
        // dropped last, as selecting still needs the tab, and a second call then finds it empty
        // and answers false, so the tab is not adopted twice.
        if (!tab) return false;
        browser_.adopt(tab, browser_.tabList.insertionIndex());
        browser_.tabList.select(*tab);
        if (window_) window_->present();
        tab.reset();
        return true;
      },
      [weak] {
        if (auto gone = weak.lock()) gone->dispose();
      },
      present);
  little.address = [weak] {
    auto shown = weak.lock();
    // A tab that is gone, or has no address yet, reads as an empty string.
    return shown ? shown->address().value_or("") : std::string();
  };
  little.keepButton().set_sensitive(true);
}

void BrowserBinding::perform(Command command, int argument) {
  // A command that run() takes goes no further; the fallback sees only those it refuses.
  if (Commands::run(browser_, command, argument)) return;
  if (fallback) fallback(command, argument);
}

}  // namespace tolva
