#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sigc++/connection.h>

#include "core/Lifetime.h"

namespace tolva {

class Browser;
class Tab;

// The browser's side of the floating video: when a tab's playing video leaves for the floating panel
// (on command, on leaving the tab, on leaving the application), what the page's answer decides, how the
// video lands back in its page, and the answers to the panel's controls. The panel itself and the page
// scripts are handed in, so every decision here runs without a window.
class FloatVideo {
 public:
  // What the window side does with the panel.
  struct Panel {
    std::function<bool()> isOpen;
    std::function<void(Tab&)> open;  // moves the tab's page view into a new panel
    std::function<void()> close;     // saves the frame, lets the page view go and closes
  };
  // Evaluates a script in the tab's page (built first if needed), in the program's world; the answer,
  // or nullopt when the evaluation failed.
  using Run = std::function<void(Tab&, const std::string& script, std::function<void(std::optional<nlohmann::json>)>)>;

  FloatVideo(Browser& browser, Panel panel, Run run, std::function<bool()> floatsAway);
  ~FloatVideo();
  FloatVideo(const FloatVideo&) = delete;
  FloatVideo& operator=(const FloatVideo&) = delete;

  // Floats the tab's playing video; automatic: only on video sites, and silent when nothing plays.
  void leaveFloat(Tab* tab, bool automatic);
  // Closes the panel and lands the video back in its page.
  void stopFloating();
  // The panel's way back: lands the video, selects its tab and brings the window forward.
  void showFloatingTab();
  void skip(double seconds);
  void progress(std::function<void(double fraction, bool playing)> reply);
  void togglePlayback(std::function<void(bool playing)> reply);
  // The application stopped / started being the one in front.
  void appWentAway();
  void appCameBack();

  // Brings the main window forward (the window side sets it).
  std::function<void()> present;

  // The skip script for a number of seconds (negative: back).
  static std::string skipScript(double seconds);
  static const char* toggleScript();
  static const char* progressScript();
  static constexpr const char* nothingPlaying = "Nothing is playing here";

 private:
  std::shared_ptr<Tab> floatingTab() const;
  Browser& browser_;
  Panel panel_;
  Run run_;
  std::function<bool()> floatsAway_;
  bool liftedAway_ = false;
  sigc::connection floatingChanged_;
  Lifetime lifetime_;
};

}  // namespace tolva
