#pragma once
#include "extensions/engine/ExtensionWindow.h"

namespace tolva {

class ExtensionTabAdapters;

// The browser window as extensions see it: the current space's tabs they may see, and what the window on
// screen tells (through ExtensionWindowFacts, when the window layer gave one).
class BrowserExtensionWindow : public ExtensionWindow {
 public:
  explicit BrowserExtensionWindow(ExtensionTabAdapters& owner) : owner_(owner) {}

  std::vector<ExtensionTab*> tabs() override;
  ExtensionTab* activeTab() override;
  bool focused() override;
  ExtensionWindowState state() override;
  std::optional<ExtensionWindowFrame> frame() override;
  std::optional<ExtensionWindowFrame> screenFrame() override;
  void focus(std::function<void()> done) override;

 private:
  ExtensionTabAdapters& owner_;
};

}  // namespace tolva
