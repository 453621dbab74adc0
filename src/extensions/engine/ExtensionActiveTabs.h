#pragma once
#include <map>
#include <string>
#include <utility>

namespace tolva {

// Temporary host access from "activeTab": the user pressed the extension's button, its command or its menu
// item in a tab, and the extension may reach that tab's page until the tab leaves the page's origin.
class ExtensionActiveTabs {
 public:
  void grant(const std::string& extensionId, int tabId, const std::string& url);
  bool allows(const std::string& extensionId, int tabId, const std::string& url) const;
  void forgetTab(int tabId);
  void forgetExtension(const std::string& extensionId);
  // "https://a.example:8080" of a URL; empty when it has no host part.
  static std::string originOf(const std::string& url);

 private:
  std::map<std::pair<std::string, int>, std::string> grants_;  // (extension, tab) -> origin
};

}  // namespace tolva
