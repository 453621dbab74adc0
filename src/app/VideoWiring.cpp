#include "app/VideoWiring.h"

#include <string>

#include <glibmm/main.h>

#include "browser/Browser.h"
#include "browser/gestures/FloatVideo.h"
#include "core/Defaults.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "pages/PageBuilder.h"
#include "pages/PageScripts.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "shield/SponsorRelay.h"
#include "shield/SponsorSegments.h"
#include "window/FloatPanel.h"
#include "window/MainWindow.h"

namespace tolva {

namespace {

const char* const frameKey = "float.frame";

// Every open page, in the world its script runs in; answers are not needed.
void tellPages(const std::string& script, PageView::World world) {
  for (PageView* page : PageView::livePages()) page->evaluate(script, world, [](std::optional<nlohmann::json>, std::optional<PageView::Failure>) {});
}

// The video site's pages, as both scripts name them (a domain and every host under it).
std::vector<std::string> videoSites() {
  std::vector<std::string> sites;
  for (const char* domain : {"youtube.com", "youtu.be", "youtube-nocookie.com"})
    sites.push_back(std::string("*://*.") + domain + "/*");
  return sites;
}

}  // namespace

void VideoWiring::provideScripts() {
  PageScripts::provide(PageScripts::Slot::sponsor, [](const PageScripts::Switches&) -> std::optional<PageScript> {
    return PageScript{"sponsor", PageScripts::resource("sponsor.js"), false, false, PageScript::World::program,
                      videoSites()};
  });
  PageScripts::provide(PageScripts::Slot::videoAds, [](const PageScripts::Switches&) -> std::optional<PageScript> {
    return PageScript{"videoAds", PageScripts::resource("tubeads.js"), true, false, PageScript::World::page,
                      videoSites()};
  });
}

VideoWiring::VideoWiring(PageBuilder& pages, Preferences& prefs) : pages_(pages), prefs_(prefs) {
  const std::string origin =
      Storage::defaults().string(SponsorSegments::originKey).value_or(SponsorSegments::defaultOrigin);
  segments_ = std::make_unique<SponsorSegments>(origin);
  relay_ = std::make_unique<SponsorRelay>(*segments_, [&prefs] { return prefs.sponsorCategories.get(); });

  connections_.push_back(prefs.sponsorBlock.changed.connect([this](const bool& on) {
    tellPages(on ? PageScripts::resource("sponsor.js") : "window.__tolvaSponsorOff = true;", PageView::World::program);
    reinstall();
  }));
  connections_.push_back(prefs.sponsorCategories.changed.connect([](const std::set<std::string>&) {
    tellPages("window.__tolvaSponsorReset && window.__tolvaSponsorReset();", PageView::World::program);
  }));
  connections_.push_back(prefs.youtubeAds.changed.connect([this](const bool& on) {
    tellPages(on ? PageScripts::resource("tubeads.js") : "window.__tolvaTubeAdsOff = true;", PageView::World::page);
    reinstall();
  }));
}

VideoWiring::~VideoWiring() {
  later_.disconnect();
  detach();
  windowActive_.disconnect();
  for (auto& connection : connections_) connection.disconnect();
}

void VideoWiring::watch(PageView& page) {
  if (auto& setup = page.configuration(); setup && setup->contentManager()) relay_->attach(setup->contentManager());
}

void VideoWiring::attach(Browser& browser) {
  browser_ = &browser;
  FloatVideo::Panel panel;
  panel.isOpen = [this] { return static_cast<bool>(panel_); };
  panel.open = [this](Tab& tab) { openPanel(tab); };
  panel.close = [this] { closePanel(); };
  FloatVideo::Run run = [](Tab& tab, const std::string& script, std::function<void(std::optional<nlohmann::json>)> done) {
    tab.page();  // built first if needed
    PageView* view = PageBuilder::view(tab);
    if (!view) return done(std::nullopt);
    view->evaluate(script, PageView::World::program,
                   [done = std::move(done)](std::optional<nlohmann::json> value, std::optional<PageView::Failure> failure) {
                     done(failure ? std::nullopt : value);
                   });
  };
  float_ = std::make_unique<FloatVideo>(browser, std::move(panel), std::move(run),
                                        [this] { return prefs_.floatsAway.get(); });
}

bool VideoWiring::floatsOnLeave() const { return prefs_.floatsOnLeave.get(); }

void VideoWiring::leaveFloat(Tab* leaving, bool automatic) {
  if (float_) float_->leaveFloat(leaving, automatic);
}

void VideoWiring::stopFloating() {
  if (float_) float_->stopFloating();
}

void VideoWiring::attachWindow(MainWindow& window) {
  float_->present = [&window] { window.present(); };
  windowActive_.disconnect();
  windowActive_ = window.property_is_active().signal_changed().connect([this, &window] {
    if (!float_) return;
    if (window.is_active()) float_->appCameBack();
    else float_->appWentAway();
  });
}

void VideoWiring::detach() {
  windowActive_.disconnect();
  if (panel_) closePanel();
  float_.reset();
  browser_ = nullptr;
}

void VideoWiring::floatCommand() {
  if (!float_ || !browser_) return;
  if (panel_) float_->stopFloating();
  else float_->leaveFloat(browser_->current(), false);
}

void VideoWiring::openPanel(Tab& tab) {
  PageView* view = PageBuilder::view(tab);
  Gtk::Widget* page = view ? view->widget() : nullptr;
  if (!page || panel_) return;
  FloatPanel::Hooks hooks;
  hooks.close = [this] {
    if (float_) float_->stopFloating();
  };
  hooks.back = [this] {
    if (float_) float_->showFloatingTab();
  };
  hooks.playPause = [this](std::function<void(bool)> reply) {
    if (float_) float_->togglePlayback(std::move(reply));
  };
  hooks.skip = [this](double seconds) {
    if (float_) float_->skip(seconds);
  };
  hooks.progress = [this](std::function<void(double, bool)> reply) {
    if (float_) float_->progress(std::move(reply));
  };
  hooks.savedFrame = [] { return Storage::defaults().string(frameKey).value_or(""); };
  hooks.saveFrame = [](const std::string& text) { Storage::defaults().set(frameKey, text); };
  panel_ = std::make_unique<FloatPanel>(*page, std::move(hooks));
}

void VideoWiring::closePanel() {
  if (!panel_) return;
  panel_->release();
  // The panel may be closing from inside one of its own handlers: it goes once they have returned.
  FloatPanel* going = panel_.release();
  Glib::signal_idle().connect_once([going] { delete going; });
}

// Later page loads follow the settings too: once the setting has stored the value the script lists read.
void VideoWiring::reinstall() {
  if (later_.connected()) return;
  later_ = Glib::signal_idle().connect([this] {
    if (browser_)
      for (const auto& tab : browser_->tabList.tabs()) pages_.installScripts(*tab, tab->veils);
    return false;
  });
}

}  // namespace tolva
