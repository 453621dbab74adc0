#pragma once
#include <map>
#include <optional>
#include <string>

#include "browser/extension_models/PopupSizing.h"

namespace tolva {

class Clock;

// What the one action popup remembers between presses: whose popup is open, whether it went because the
// person pressed that extension's own button (so that very press must not open it again), and the size
// each extension's popup had last in this run.
class PopupPresses {
 public:
  // A press this soon after the popup closed under its own button only dismisses.
  static constexpr double dismissWindow = 1.5;

  explicit PopupPresses(Clock& clock) : clock_(clock) {}

  // A popup of the extension opened; ownButton: anchored to that extension's own toolbar button.
  void opened(const std::string& id, bool ownButton);
  // The open popup closed; pressedOwnButton: the mouse went down inside its own button to close it.
  void closed(bool pressedOwnButton);
  const std::optional<std::string>& openID() const { return open_; }
  // A new mouse press began after the one that closed the popup: the toolkit kept that press to itself,
  // so no click of its own will follow, and this one must not be taken for it.
  void pressBegan() { closedByButton_.reset(); }

  enum class Press { open, closeOpen, ignore };
  // A press on an extension's action: open it, close that extension's open popup instead, or ignore it
  // (the popup was just closed by this same button).
  Press press(const std::string& id);

  PopupSize sizeFor(const std::string& id) const;
  // The size the extension's popup had last in this run; none before its first opening.
  std::optional<PopupSize> remembered(const std::string& id) const;
  void remember(const std::string& id, PopupSize size) { sizes_[id] = size; }

 private:
  struct ClosedByButton {
    std::string id;
    double at = 0;
  };
  Clock& clock_;
  std::optional<std::string> open_;
  bool ownButton_ = false;
  std::optional<ClosedByButton> closedByButton_;
  std::map<std::string, PopupSize> sizes_;
};

}  // namespace tolva
