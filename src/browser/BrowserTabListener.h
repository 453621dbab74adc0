#pragma once
#include <optional>
#include <string>

#include "pages/TabOpenRequests.h"
#include "pages/TabViewListener.h"

namespace tolva {

class Browser;

// The browser's answers to every tab it wires: searches and middle-clicked links open after the current
// tab, and a new zoom shows in the toast.
class BrowserTabListener : public TabOpenRequests, public TabViewListener {
 public:
  explicit BrowserTabListener(Browser& browser) : browser_(browser) {}

  std::optional<std::string> searchEngineName() const override;
  void search(Tab& from, const std::string& text) override;
  // A middle-clicked link opens behind, after the current tab; the person stays where they are.
  void openInBackground(Tab& from, const std::string& url) override;
  void zoomChanged(Tab& tab, double factor) override;
  // Nothing in the browser follows scrolling.
  void scrolled(Tab&, double, double) override {}

 private:
  Browser& browser_;
};

}  // namespace tolva
