#pragma once
#include <functional>
#include <optional>
#include <vector>

namespace tolva {

class ExtensionTab;

enum class ExtensionWindowState { Normal, Minimized, Maximized, Fullscreen };

// A window's or screen's frame. Wayland gives no window position: then only the size is known.
struct ExtensionWindowFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool positionKnown = false;
};

// One browser window as extensions see it; the browser implements it.
class ExtensionWindow {
 public:
  // chrome.windows.WINDOW_ID_CURRENT: the window of the calling context.
  static constexpr int currentId = -2;

  virtual ~ExtensionWindow() = default;

  // The tabs extensions may see, in tab order.
  virtual std::vector<ExtensionTab*> tabs() = 0;
  // nullptr when there is none, or extensions may not see it.
  virtual ExtensionTab* activeTab() = 0;
  virtual bool isPrivate() { return false; }
  virtual bool focused() = 0;
  virtual ExtensionWindowState state() = 0;
  // None when the window is not on screen.
  virtual std::optional<ExtensionWindowFrame> frame() = 0;
  virtual std::optional<ExtensionWindowFrame> screenFrame() = 0;
  virtual void focus(std::function<void()> done) = 0;
  // Closes the window and its tabs; the default (a browser that cannot) does nothing.
  virtual void close(std::function<void()> done) { done(); }
};

}  // namespace tolva
