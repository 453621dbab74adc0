#pragma once
#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "pages/FloatingVideoControl.h"

namespace tolva {

class Browser;
class FloatPanel;
class FloatVideo;
class MainWindow;
class PageBuilder;
class PageView;
class Preferences;
class SponsorRelay;
class SponsorSegments;
class Tab;

// The video helpers: the sponsored-segment skipper and its answers from the segments service, and the
// video-site ad skipper, in every page (both follow their settings in open pages at once, without a
// reload, and in every page loaded later); and the floating video panel with the browser's side of it.
class VideoWiring : public FloatingVideoControl {
 public:
  VideoWiring(PageBuilder& pages, Preferences& prefs);
  ~VideoWiring() override;
  VideoWiring(const VideoWiring&) = delete;
  VideoWiring& operator=(const VideoWiring&) = delete;

  // The page scripts' slots; before the first page is made.
  static void provideScripts();
  void watch(PageView& page);
  void attach(Browser& browser);
  // The main window: the panel's way back brings it forward, and leaving the application may float.
  void attachWindow(MainWindow& window);
  void detach();
  // The "Float Video" command: lands the video when the panel is open, else floats the current tab's.
  void floatCommand();
  FloatVideo* floater() { return float_.get(); }

  // The browser's side of the panel; nothing floats while no browser is attached.
  bool floatsOnLeave() const override;
  void leaveFloat(Tab* leaving, bool automatic) override;
  void stopFloating() override;

 private:
  void reinstall();
  void openPanel(Tab& tab);
  void closePanel();
  PageBuilder& pages_;
  Preferences& prefs_;
  Browser* browser_ = nullptr;
  std::unique_ptr<SponsorSegments> segments_;
  std::unique_ptr<SponsorRelay> relay_;
  std::unique_ptr<FloatVideo> float_;
  std::unique_ptr<FloatPanel> panel_;
  std::vector<sigc::connection> connections_;
  sigc::connection windowActive_;
  sigc::connection later_;
};

}  // namespace tolva
