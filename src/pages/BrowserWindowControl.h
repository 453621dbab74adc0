#pragma once

namespace tolva {

// What the browser model asks of the window that shows it.
class BrowserWindowControl {
 public:
  virtual ~BrowserWindowControl() = default;
  // Asks the main window to close (closing the last tab while it is blank).
  virtual void closeWindow() = 0;
};

}  // namespace tolva
