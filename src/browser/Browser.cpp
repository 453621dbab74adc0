/*
 * Builds and wires tabs, unhooks them when the browser goes, and passes on what pages report. A
 * tab leaves makeTab with its clock, page maker and icons; watch then connects it to the tab
 * listener, the starter and the session's saving. Page events are not decided here: the handlers
 * give their arguments to navigation, downloads, questions or toast.
 */
#include "browser/Browser.h"

#include <algorithm>

#include "browser/gestures/BrowserSwipe.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/Space.h"
#include "pages/AddressResolver.h"
#include "pages/FloatingVideoControl.h"
#include "pages/LinkStatus.h"
#include "pages/Tab.h"

namespace tolva {

Browser::Browser(PageMaker makePage, BrowserServices services)
    : Browser(std::move(makePage), std::move(services), Clock::main()) {}

// Members are built in the order the class declares them, so the area models exist before
// services_ and clock_ are set. Their constructors may keep the reference to this browser but must
// not ask it for services() or clock(); toast and session get the clock directly for that reason.
Browser::Browser(PageMaker makePage, BrowserServices services, Clock& clock)
    : toast(clock),
      session(*this, clock),
      tabListener_(*this),
      makePage_(std::move(makePage)),
      services_(std::move(services)),
      clock_(&clock) {
  // Made in the body, when the members it may reach through the browser are ready.
  swipe_ = std::make_unique<BrowserSwipe>(*this, clock);
}

Browser::~Browser() {
  // Tabs can outlive the browser in a view's hands; they must not call back into it.
  auto loosen = [](const std::shared_ptr<Tab>& tab) {
    // The peek tab is passed without a check and may be null.
    if (!tab) return;
    tab->useCrossing(nullptr);
    // The listener is a member and dies with the browser, so a tab that lives on must drop both
    // pointers to it now, while the members still exist.
    tab->useViewListener(nullptr);
    tab->useOpenRequests(nullptr);
  };
  for (const auto& tab : tabList.tabs()) loosen(tab);
  for (const auto& [space, record] : spaces.parked)
    for (const auto& tab : record.tabs) loosen(tab);
  loosen(peekTab());
}

Tab* Browser::current() const { return tabList.current(); }

std::shared_ptr<Tab> Browser::tabWithID(const std::string& id) const { return tabList.tabWithID(id); }

void Browser::announce(const std::string& text) { toast.announce(text); }

std::shared_ptr<Tab> Browser::makeTab(Privacy privacy, Purpose purpose, std::shared_ptr<PageConfiguration> configuration) {
  auto tab = std::make_shared<Tab>(privacy, purpose, std::move(configuration), *clock_);
  tab->setPageMaker(makePage_);
  tab->useIcons(services_.tabIcons);
  return tab;
}

// Run this once per tab: each run adds another connection to address.changed and so another save
// request per change. track_obj ties that connection to this trackable object, so it ends with the
// browser.
void Browser::watch(Tab& tab) {
  // A page maker or icons the tab already has are kept; only a tab made elsewhere without them
  // gets the browser's.
  if (!tab.hasPageMaker()) tab.setPageMaker(makePage_);
  if (!tab.icons()) tab.useIcons(services_.tabIcons);
  if (services_.crossing) tab.useCrossing(services_.crossing);
  tab.useStarter(starter_);
  tab.useOpenRequests(&tabListener_);
  tab.useViewListener(&tabListener_);
  // Every address change of a wired tab asks for a debounced save of the current space.
  tab.address.changed.connect(sigc::track_obj([this](const std::optional<std::string>&) { session.rememberSoon(); }, *this));
}

void Browser::showOutside(const std::shared_ptr<Tab>& tab) {
  // Dropping dead entries at each addition keeps the list from growing with every window ever
  // shown.
  std::erase_if(outside_, [](const std::weak_ptr<Tab>& held) { return held.expired(); });
  outside_.push_back(tab);
}

std::shared_ptr<Tab> Browser::outsideTab(const std::string& id) const {
  for (const auto& held : outside_)
    if (auto tab = held.lock(); tab && tab->id() == id) return tab;
  return nullptr;
}

void Browser::useStarter(PageStarter* starter) {
  // Kept for tabs wired later, which get it in watch; the loops below reach those already in the
  // lists, parked spaces included.
  starter_ = starter;
  for (auto& tab : tabList.tabs()) tab->useStarter(starter);
  for (auto& [space, record] : spaces.parked)
    for (auto& tab : record.tabs) tab->useStarter(starter);
}

// Call this while the tab being left is still the current one, since current() is what is handed
// over. Without a floating video service it does nothing.
void Browser::leaveCurrent() {
  FloatingVideoControl* video = services_.floatingVideo;
  if (video && video->floatsOnLeave()) video->leaveFloat(current(), true);
}

NavigationPolicy::Decision Browser::decidePolicy(Tab* tab, NavigationPolicy::Action action) {
  return navigation.decidePolicy(tab, std::move(action));
}

void Browser::didCommit(Tab& tab) { navigation.didCommit(tab); }

bool Browser::mainFrameHeading(Tab& tab, const std::string& url) { return navigation.mainFrameHeading(tab, url); }

void Browser::didFail(Tab* tab, const std::string& domain, int code, const std::string& pageUrl) {
  navigation.didFail(tab, domain, code, pageUrl);
}

void Browser::pageDidClose(Tab& tab) { navigation.pageDidClose(tab); }

std::shared_ptr<Download> Browser::startDownload(const std::string& url) { return downloads.start(url); }

void Browser::chooseDestination(Download& download, const std::string& suggested,
                                std::function<void(std::optional<std::filesystem::path>)> done) {
  downloads.chooseDestination(download, suggested, std::move(done));
}

void Browser::downloadFinished(Download& download) { downloads.finished(download); }

void Browser::downloadFailed(Download& download) { downloads.failed(download); }

void Browser::pageDialog(Tab* tab, DialogKind kind, const std::string& host, const std::string& message,
                         const std::string& text, std::function<void(bool, std::optional<std::string>)> done) {
  // The callback is moved on and not called here, so the answer comes from the questions model,
  // when it has one.
  questions.pageDialog(tab, kind, host, message, text, std::move(done));
}

void Browser::chooseFiles(Tab* tab, bool folders, bool several,
                          std::function<void(std::optional<std::vector<std::string>>)> done) {
  questions.chooseFiles(tab, folders, several, std::move(done));
}

void Browser::requestCapture(Tab* tab, const std::string& origin, CaptureChoice::Kind kind,
                             std::function<void(bool)> decide) {
  questions.requestCapture(tab, origin, kind, std::move(decide));
}

void Browser::signIn(Tab* tab, const std::string& key, const std::string& host, const std::string& realm, bool retry,
                     std::function<void(Credentials)> answer) {
  questions.signIn(tab, key, host, realm, retry, std::move(answer));
}

void Browser::untrusted(Tab* tab, const std::string& host, const std::string& pageUrl,
                        std::function<void(bool)> answer) {
  questions.untrusted(tab, host, pageUrl, std::move(answer));
}

}  // namespace tolva
