#pragma once
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "core/Lifetime.h"

namespace tolva {

class Browser;
class ExtensionManager;
class PageView;
class StoreRelay;
class Tab;
struct PageReport;

// The store's item pages and the browser: the page script on every page (it acts only on the store's
// host), its "add" and "placed" reports from the tab's main frame, and the install state pushed into
// every store page of the current space when a page finishes loading and whenever the installed list or
// the running install changes.
class StorePageWiring {
 public:
  StorePageWiring(ExtensionManager& manager, const StoreRelay& relay);
  ~StorePageWiring();
  StorePageWiring(const StorePageWiring&) = delete;
  StorePageWiring& operator=(const StorePageWiring&) = delete;

  // The page script's slot; before the first page is made.
  void provideScript() const;
  // Every page of a tab, as it is made.
  void watch(Tab& tab, PageView& page);
  void attach(Browser& browser) { browser_ = &browser; }
  void detach() { browser_ = nullptr; }

  // The script with the store's host as its argument.
  static std::string script(const std::string& host);
  // The engine's address pattern for the store's pages ("*://host/*"): the script goes in no other page.
  static std::string sitePattern(const std::string& host);
  // What one report of a page asks for; the page's address decides whether an add counts.
  void receive(Tab& tab, const std::string& address, const PageReport& report);
  void push(Tab& tab);

 private:
  void pushAll();
  ExtensionManager& manager_;
  const StoreRelay& relay_;
  Browser* browser_ = nullptr;
  sigc::connection changed_;
  Lifetime lifetime_;
};

}  // namespace tolva
