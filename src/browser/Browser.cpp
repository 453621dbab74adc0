#include "browser/Browser.h"

#include <algorithm>
#include <cmath>

#include "browser/gestures/BrowserSwipe.h"
#include "core/Address.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Space.h"
#include "pages/LinkStatus.h"
#include "pages/PageCalls.h"
#include "pages/Tab.h"
#include "places/DownloadList.h"

namespace tolva {

Browser::Browser(PageMaker makePage, BrowserServices services)
    : Browser(std::move(makePage), std::move(services), Clock::main()) {}

Browser::Browser(PageMaker makePage, BrowserServices services, Clock& clock)
    : makePage_(std::move(makePage)), services_(std::move(services)), clock_(&clock) {
  needle.observe([this](const std::string&) { find(true); });
  swipe_ = std::make_unique<BrowserSwipe>(*this, clock);
}

Browser::~Browser() {
  // Tabs can outlive the browser in a view's hands; they must not call back into it.
  auto loosen = [](const std::shared_ptr<Tab>& tab) {
    if (!tab) return;
    tab->onCross = nullptr;
    tab->extensionOf = nullptr;
    tab->onZoom = nullptr;
    tab->searchName = nullptr;
    tab->onSearch = nullptr;
    tab->onMiddleClick = nullptr;
  };
  for (const auto& tab : tabList.tabs()) loosen(tab);
  for (const auto& [space, record] : parked)
    for (const auto& tab : record.tabs) loosen(tab);
  loosen(peekTab());
}

Tab* Browser::current() const { return tabList.current(); }

std::shared_ptr<Tab> Browser::tabWithID(const std::string& id) const { return tabList.tabWithID(id); }

void Browser::announce(const std::string& text) {
  announcement.set(text);
  announced_.push_back(text);
  if (announced_.size() > 20) announced_.erase(announced_.begin());
  // Replacing the timer cancels the older clearing, so the newest text always stays its full time.
  hush_ = clock_->after(toastTime, [this] { announcement.set(std::nullopt); });
}

std::shared_ptr<Tab> Browser::makeTab(Privacy privacy, Purpose purpose, std::shared_ptr<PageConfiguration> configuration) {
  auto tab = std::make_shared<Tab>(privacy, purpose, std::move(configuration), *clock_);
  tab->setPageMaker(makePage_);
  tab->useIcons(services_.tabIcons);
  return tab;
}

void Browser::watch(Tab& tab) {
  if (!tab.hasPageMaker()) tab.setPageMaker(makePage_);
  if (!tab.icons()) tab.useIcons(services_.tabIcons);
  if (services_.extensionID) tab.extensionOf = services_.extensionID;
  if (services_.crossed) tab.onCross = services_.crossed;
  tab.searchName = [this]() -> std::optional<std::string> { return searchEngineName(); };
  tab.onSearch = [this](Tab& from, const std::string& text) {
    if (!services_.engineURL) return;
    if (auto url = services_.engineURL(text)) openTab(*url, Focus::select, Placement::afterCurrent, &from);
  };
  // A middle-clicked link opens behind, after the current tab; the person stays where they are.
  tab.onMiddleClick = [this](Tab& from, const std::string& url) {
    openTab(url, Focus::background, Placement::afterCurrent, &from);
  };
  tab.onZoom = [this](Tab&, double factor) { zoomChanged(factor); };
  // Every address change of a wired tab asks for a debounced save of the current space.
  tab.address.changed.connect(sigc::track_obj([this](const std::optional<std::string>&) { rememberSoon(); }, *this));
}

void Browser::leaveCurrent() {
  if (!services_.leaveFloat) return;
  bool floats = services_.floatsOnLeave ? services_.floatsOnLeave() : Preferences::shared().floatsOnLeave.get();
  if (floats) services_.leaveFloat(current(), true);
}

void Browser::zoomChanged(double factor) {
  if (!std::isfinite(factor)) return;
  const int percent = static_cast<int>(std::lround(factor * 100));
  if (percent == zoomShown_) return;
  zoomShown_ = percent;
  announce(std::to_string(percent) + "%");
}

std::string Browser::searchEngineName() const {
  return engineName(prefs().engine.get(), prefs().customEngine.get());
}

void Browser::toggleReader() {
  Tab* tab = current();
  if (!tab) return;
  std::weak_ptr<bool> alive = lifetime_.token();
  PageCalls::toggleReader(*tab, [this, alive](bool found) {
    if (!found && !alive.expired()) announce(tr("Nothing to read on this page"));
  });
}

std::string Browser::shortTitle(const std::string& url) const {
  return services_.shortTitle ? services_.shortTitle(url) : Address::shortTitle(url);
}

}  // namespace tolva
