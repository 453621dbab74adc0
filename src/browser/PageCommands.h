#pragma once
#include <string>

#include "core/Lifetime.h"

namespace tolva {

class Browser;
class Tab;

// Commands on the current tab's page: print, zoom, back and forward, copying its address, stopping its
// sound and Reading Mode.
class PageCommands {
 public:
  explicit PageCommands(Browser& browser);
  PageCommands(const PageCommands&) = delete;
  PageCommands& operator=(const PageCommands&) = delete;

  void printPage();
  void zoomBy(double factor);
  void goBack();
  void goForward();
  // Put a tab's address, or a Markdown link to it, on the clipboard (the current tab without one).
  void copyAddress();
  void copyAddress(Tab& tab);
  void copyMarkdownLink();
  void copyMarkdownLink(Tab& tab);
  void stopSound();
  static std::string markdownLink(const std::string& title, const std::string& url);
  // Reading Mode for the current tab: on, or back to the page; a page with nothing to read says so.
  void toggleReader();
  // The display name of the search engine, for the page menu's search item.
  std::string searchEngineName() const;

 private:
  Browser& browser_;
  Lifetime lifetime_;  // for answers that come back later
};

}  // namespace tolva
