/*
 * Moves a tab's video into the floating panel and back. leaveFloat runs a script in the page and
 * opens the panel only if the answer is "floating"; stopFloating closes the panel, clears the
 * state and runs the landing script. browser_.floating holds the id of the floating tab, and the
 * panel's controls find their page through it. Script answers arrive through callbacks, so
 * leaveFloat checks its state again when one comes.
 */
#include "browser/gestures/FloatVideo.h"

#include <cstdio>

#include "browser/Browser.h"
#include "browser/gestures/VideoSites.h"
#include "core/InterfaceLanguage.h"
#include "pages/PageScripts.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

// Prefers the marked video and falls back to the page's first one. The result is the state after
// the change, and true when there is no video.
const char* const floatToggle = R"((function () {
  var v = document.querySelector("[data-brenno-float]") || document.querySelector("video");
  if (!v) return true;
  if (v.paused) v.play(); else v.pause();
  return !v.paused;
})();)";

// The duration is NaN before the metadata loads and infinite for a live stream; both report 0
// instead of a useless fraction.
const char* const progressText = R"((function () {
  var v = document.querySelector("[data-brenno-float]") || document.querySelector("video");
  if (!v || !v.duration || !isFinite(v.duration)) return [0, true];
  return [v.currentTime / v.duration, !v.paused];
})();)";

}  // namespace

FloatVideo::FloatVideo(Browser& browser, Panel panel, Run run, std::function<bool()> floatsAway)
    : browser_(browser), panel_(std::move(panel)), run_(std::move(run)), floatsAway_(std::move(floatsAway)) {
  // Whatever clears the floating tab closes an open panel.
  floatingChanged_ = browser_.floating.changed.connect([this](const std::optional<std::string>& now) {
    // The isOpen test keeps a panel that stopFloating has already closed from being closed again.
    if (!now && panel_.isOpen && panel_.isOpen() && panel_.close) panel_.close();
  });
}

FloatVideo::~FloatVideo() {
  lifetime_.end();
  floatingChanged_.disconnect();
}

const char* FloatVideo::toggleScript() { return floatToggle; }
const char* FloatVideo::progressScript() { return progressText; }

// For -10 the script adds (-10.0), the brackets keeping the sign valid; at 4 seconds in, the
// maximum with 0 makes it land at the start.
std::string FloatVideo::skipScript(double seconds) {
  char number[64];
  std::snprintf(number, sizeof number, "%.1f", seconds);
  return std::string("(function () {\n  var v = document.querySelector(\"[data-brenno-float]\") || "
                     "document.querySelector(\"video\");\n  if (!v) return false;\n  v.currentTime = Math.max(0, "
                     "v.currentTime + (") +
         number + "));\n  return true;\n})();";
}

std::shared_ptr<Tab> FloatVideo::floatingTab() const {
  if (!browser_.floating()) return nullptr;
  return browser_.tabWithID(*browser_.floating());
}

void FloatVideo::leaveFloat(Tab* tab, bool automatic) {
  if (!tab || tab->isBlank() || tab->isAsleep()) return;
  if (panel_.isOpen && panel_.isOpen()) return;  // one video floats at a time
  if (automatic && !VideoSites::isVideoSite(tab->address())) return;
  if (!run_) return;
  auto alive = lifetime_.token();
  const std::string id = tab->id();
  run_(*tab, PageScripts::resource("float-lift.js"), [this, alive, id, automatic](std::optional<nlohmann::json> answer) {
    // Until the answer comes this object or the tab may go, or another panel may open, so the tab
    // is looked up by id and the panel tested again.
    if (alive.expired()) return;
    auto tab = browser_.tabWithID(id);
    const bool floats = answer && answer->is_string() && answer->get<std::string>() == "floating";
    if (!floats || !tab || (panel_.isOpen && panel_.isOpen())) {
      if (!automatic) browser_.toast.announce(tr(nothingPlaying));
      return;
    }
    browser_.floating.set(id);
    tab->floating.set(true);
    if (panel_.open) panel_.open(*tab);
  });
}

void FloatVideo::stopFloating() {
  if (panel_.isOpen && panel_.isOpen() && panel_.close) panel_.close();
  if (!browser_.floating()) return;
  auto tab = floatingTab();
  if (!tab) return;
  browser_.floating.set(std::nullopt);
  tab->floating.set(false);
  if (run_) run_(*tab, PageScripts::resource("float-land.js"), [](std::optional<nlohmann::json>) {});
}

void FloatVideo::showFloatingTab() {
  auto tab = floatingTab();
  // The tab is fetched first, because stopFloating clears the id that floatingTab reads.
  stopFloating();
  if (tab) browser_.tabList.select(*tab);
  if (present) present();
}

void FloatVideo::skip(double seconds) {
  auto tab = floatingTab();
  if (!tab || !run_) return;
  run_(*tab, skipScript(seconds), [](std::optional<nlohmann::json>) {});
}

void FloatVideo::progress(std::function<void(double, bool)> reply) {
  auto tab = floatingTab();
  if (!tab || !run_) return;
  run_(*tab, progressScript(), [reply = std::move(reply)](std::optional<nlohmann::json> answer) {
    // An answer of any other shape is dropped and reply is not called.
    if (!answer || !answer->is_array() || answer->size() != 2) return;
    if (!(*answer)[0].is_number() || !(*answer)[1].is_boolean()) return;
    reply((*answer)[0].get<double>(), (*answer)[1].get<bool>());
  });
}

void FloatVideo::togglePlayback(std::function<void(bool)> reply) {
  auto tab = floatingTab();
  if (!tab || !run_) return;
  run_(*tab, toggleScript(), [reply = std::move(reply)](std::optional<nlohmann::json> answer) {
    // A failed or odd answer counts as playing, like the script's own result without a video.
    reply(answer && answer->is_boolean() ? answer->get<bool>() : true);
  });
}

void FloatVideo::appWentAway() {
  if (!floatsAway_ || !floatsAway_()) return;
  // Set only if no panel was open yet, so a video the user had already floated is not landed on
  // return.
  liftedAway_ = !(panel_.isOpen && panel_.isOpen());
  leaveFloat(browser_.current(), true);
}

void FloatVideo::appCameBack() {
  const auto active = browser_.tabList.activeID();
  // The video lands by itself only when its tab is still the selected one; otherwise it goes on
  // floating.
  if (liftedAway_ && browser_.floating() && active && *browser_.floating() == *active) stopFloating();
  liftedAway_ = false;
}

}  // namespace tolva
