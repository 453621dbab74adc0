#pragma once
#include <functional>
#include <memory>
#include <string>

#include "pages/PageScripts.h"

namespace tolva {

class ExtensionController;
class Page;
class PageDelegate;
class PageHost;
class PageView;
class Preferences;
class Tab;

// Builds a tab's page the same way every time: a PageView on the tab's configuration, the page scripts
// for the current settings and the tab's hidden elements, the relays wired to the tab's hooks, the saved
// zoom of each site on commit, and crash handling. `maker()` is the browser's page maker. Asks its host
// whether a tab is shown and for the page of a new window; outlives every page it builds.
class PageBuilder {
 public:
  // Every page it builds is attached to the delegate and, when given, to the extension engine, with the
  // scripts the settings ask for; all of them outlive the builder.
  PageBuilder(PageHost& host, PageDelegate& delegate, Preferences& prefs, ExtensionController* extensions = nullptr)
      : host_(host), delegate_(delegate), prefs_(prefs), extensions_(extensions) {}
  PageBuilder(const PageBuilder&) = delete;
  PageBuilder& operator=(const PageBuilder&) = delete;

  std::unique_ptr<Page> make(Tab& tab);
  // `make` as the browser's page maker.
  std::function<std::unique_ptr<Page>(Tab&)> maker();
  // Reinstalls the page scripts of a tab's page (settings changed, hidden elements changed). Affects the
  // next document; without a page only `veils` is kept.
  void installScripts(Tab& tab, const std::string& veils) { installScripts(tab, veils, switches(prefs_)); }
  static void installScripts(Tab& tab, const std::string& veils, const PageScripts::Switches& switches);
  static PageScripts::Switches switches(const Preferences& prefs);

  // What a tab's page is, when it is one of ours.
  static PageView* view(Tab& tab);
  // Whether the tab's pages may share a web process with other tabs' pages: an extension's never do.
  static bool shareable(Tab& tab);

 private:
  void wire(Tab& tab, PageView& page);

  PageHost& host_;
  PageDelegate& delegate_;
  Preferences& prefs_;
  ExtensionController* extensions_;
};

}  // namespace tolva
