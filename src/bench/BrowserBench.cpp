#include "bench/BrowserBench.h"

#include <algorithm>
#include <utility>

#include "bench/Bench.h"
#include "bench/BenchConsent.h"
#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "pages/Tab.h"
#include "passwords/Passwords.h"
#include "updater/Updater.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace tolva {

BrowserBench::BrowserBench(Browser& browser, Preferences& prefs, Surfaces surfaces)
    : browser_(browser), prefs_(prefs), surfaces_(std::move(surfaces)) {}

BrowserBench::~BrowserBench() {
  watch_.disconnect();
  // The browser is going away: its tabs are not closed one by one, the socket just goes.
  Bench::shared().forget(*this);
  Bench::shared().stop();
}

WebKitWebView* BrowserBench::webViewOf(Page* page) const {
  return page && surfaces_.webViewOf ? surfaces_.webViewOf(*page) : nullptr;
}

void BrowserBench::installConsentHooks(PreferenceHooks& hooks) {
  hooks.benchHasConsent = [] { return BenchConsent::has(); };
  hooks.benchGrantConsent = [] { BenchConsent::grant(); };
  hooks.benchDeleteConsent = [] { BenchConsent::revoke(); };
}

void BrowserBench::begin() {
  if (prefs_.bench.get()) Bench::shared().start(*this);
  else if (prefs_.benchRefused())
    browser_.announce(tr("“Let a script drive Tolva” was turned on outside Settings, and stays off"));
  watch_ = prefs_.bench.changed.connect([this](const bool& on) {
    if (on) {
      Bench::shared().start(*this);
      browser_.announce(tr("Scripts can drive Tolva — see ./bench"));
    } else {
      Bench::shared().stop();
      browser_.announce(tr("The bench is closed"));
    }
  });
}

std::vector<std::string> BrowserBench::tabs() const {
  std::vector<std::string> out;
  for (const auto& tab : browser_.tabList.tabs()) out.push_back(tab->id());
  return out;
}

std::optional<BenchHost::TabState> BrowserBench::tab(const std::string& id) const {
  auto tab = browser_.tabWithID(id);
  if (!tab) return std::nullopt;
  TabState state;
  state.address = tab->address().value_or("");
  state.title = tab->title();
  state.name = tab->name().value_or("");
  state.loading = tab->loading();
  state.needsLoad = tab->needsLoad();
  state.bench = tab->bench();
  state.asleep = tab->isAsleep();
  state.isPrivate = tab->isPrivate();
  state.noisy = tab->noisy();
  state.muted = tab->muted();
  state.extensions = tab->configuration() && tab->configuration()->extension.has_value();
  if (const auto& failure = tab->failure()) {
    state.failureTitle = failure->title();
    state.failureCode = failure->code;
  }
  return state;
}

std::optional<std::string> BrowserBench::activeTab() const { return browser_.tabList.activeID(); }

WebKitWebView* BrowserBench::page(const std::string& id) {
  auto tab = browser_.tabWithID(id);
  Page* page = tab ? tab->page() : nullptr;
  return webViewOf(page);
}

WebKitWebView* BrowserBench::builtPage(const std::string& id) const {
  auto tab = browser_.tabWithID(id);
  Page* page = tab ? tab->built() : nullptr;
  return webViewOf(page);
}

std::string BrowserBench::openBenchTab(const std::string& url) { return browser_.openBenchTab(url)->id(); }

void BrowserBench::go(const std::string& id, const std::string& url) {
  if (auto tab = browser_.tabWithID(id)) tab->go(url);
}

void BrowserBench::close(const std::string& id) {
  if (auto tab = browser_.tabWithID(id)) browser_.close(*tab);
}

void BrowserBench::select(const std::string& id) {
  if (auto tab = browser_.tabWithID(id)) browser_.tabList.select(*tab);
}

void BrowserBench::sleep(const std::string& id, std::function<void(const std::string&)> then) {
  auto tab = browser_.tabWithID(id);
  // Bench tabs are always kept awake; the browser's own sleep rules answer for the rest once they exist.
  if (!tab) then("no page");
  else if (browser_.tabList.activeID() == id) then("on screen");
  else if (tab->bench()) then("a bench tab");
  else if (tab->isAsleep()) then("already asleep");
  else if (tab->isBlank()) then("blank");
  else then("no page");
}

GtkWindow* BrowserBench::mainWindow() const { return surfaces_.mainWindow ? surfaces_.mainWindow() : nullptr; }

std::optional<bool> BrowserBench::flag(Flag which) const {
  switch (which) {
    case Flag::settingsShown: return browser_.panels.settingsShown();
    case Flag::welcoming: return browser_.panels.welcoming();
    case Flag::passwordsShown: return browser_.panels.passwordsShown();
    case Flag::historyShown: return browser_.panels.historyShown();
    case Flag::downloadsShown: return browser_.panels.downloadsShown();
    case Flag::bookmarking: return browser_.panels.bookmarking();
    case Flag::reviewing: return browser_.panels.reviewing();
    case Flag::editing: return browser_.address.editing();
    case Flag::fastPages: return prefs_.fastPages.get();
    case Flag::sidebar: return prefs_.sidebar.get();
    case Flag::usesSpaces: return prefs_.usesSpaces.get();
    case Flag::sideHides: return prefs_.sideHides.get();
    case Flag::folded: return browser_.folded();
    case Flag::peeking: return browser_.peeking();
    case Flag::suggesting: return passwords_ && passwords_->suggesting().has_value();
    case Flag::offering: return passwords_ && passwords_->offering().has_value();
    case Flag::siteCard: return surfaces_.siteCardShown && surfaces_.siteCardShown();
    // The browser has no extensions menu: it cannot be open.
    case Flag::extensionsMenu: return false;
  }
  return std::nullopt;
}

void BrowserBench::setFlag(Flag which, bool value) {
  switch (which) {
    case Flag::settingsShown: browser_.panels.settingsShown.set(value); break;
    case Flag::welcoming: browser_.panels.welcoming.set(value); break;
    case Flag::passwordsShown: browser_.panels.passwordsShown.set(value); break;
    case Flag::historyShown: browser_.panels.historyShown.set(value); break;
    case Flag::downloadsShown: browser_.panels.downloadsShown.set(value); break;
    case Flag::bookmarking: browser_.panels.bookmarking.set(value); break;
    case Flag::reviewing: browser_.panels.reviewing.set(value); break;
    case Flag::fastPages: prefs_.fastPages.set(value); break;
    case Flag::sidebar: prefs_.sidebar.set(value); break;
    case Flag::usesSpaces: prefs_.usesSpaces.set(value); break;
    case Flag::sideHides: prefs_.sideHides.set(value); break;
    case Flag::folded: browser_.folded.set(value); break;
    case Flag::peeking: browser_.peeking.set(value); break;
    default: break;  // read-only states, and the extensions menu the browser does not have
  }
}

std::string BrowserBench::look() const { return rawValue(prefs_.look.get()); }

void BrowserBench::setLook(const std::string& look) {
  if (auto parsed = lookFromRaw(look)) prefs_.look.set(*parsed);
}

std::string BrowserBench::peekAddress() const {
  const auto& peek = browser_.peekTab();
  return peek ? peek->address().value_or("") : "";
}

std::vector<std::string> BrowserBench::announced() const { return browser_.announced(); }

std::string BrowserBench::updater() const {
  if (!updater_) return "{}";
  static const char* kinds[] = {"ownFolder", "system", "buildFolder"};
  static const char* steps[] = {"fetching", "ready", "offered", "waiting", "none"};
  const auto& stage = updater_->stage();
  nlohmann::json out = {
      {"pid", static_cast<long>(::getpid())},
      {"kind", kinds[static_cast<int>(updater_->facts().kind)]},
      {"updatesItself", updater_->updatesItself()},
      {"version", updater_->facts().currentVersion},
      {"build", updater_->facts().currentBuild},
      {"stage", steps[static_cast<int>(stage.step)]},
      {"release", stage.release ? nlohmann::json(stage.release->version) : nlohmann::json(nullptr)},
      {"checking", updater_->checking()},
      {"progress", updater_->progress() ? nlohmann::json(*updater_->progress()) : nlohmann::json(nullptr)},
  };
  return out.dump();
}

WebKitWebView* BrowserBench::peekPage() const {
  const auto& peek = browser_.peekTab();
  Page* page = peek ? peek->built() : nullptr;
  return webViewOf(page);
}

void BrowserBench::editTabAddress(const std::string& text) {
  if (Tab* current = browser_.current()) {
    browser_.editTabAddress(*current);
    browser_.tabList.tabDraft.set(text);
  }
}

void BrowserBench::commitTabEdit() { browser_.commitTabEdit(); }

void BrowserBench::newTab() { browser_.newTab(); }

bool BrowserBench::bookmarksOpen() const { return browser_.panels.bookmarksOpen(); }

void BrowserBench::setBookmarksOpen(bool open) { browser_.panels.bookmarksOpen.set(open); }

void BrowserBench::visitBookmark(const std::string& url) { browser_.openBookmarkClosingPanels(url); }

GtkWidget* BrowserBench::makeSiteCard(bool deeper) { return surfaces_.siteCard ? surfaces_.siteCard(deeper) : nullptr; }

GtkWidget* BrowserBench::makeFoldedList() { return surfaces_.foldedList ? surfaces_.foldedList() : nullptr; }

std::function<void()> BrowserBench::watchLoading(const std::string& id, std::function<void(bool)> seen) {
  auto tab = browser_.tabWithID(id);
  if (!tab) return {};
  seen(tab->loading());
  auto connection = std::make_shared<sigc::connection>(tab->loading.changed.connect(seen));
  return [connection] { connection->disconnect(); };
}

}  // namespace tolva
