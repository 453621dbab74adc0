#include "browser/Inspector.h"

#include "browser/Browser.h"
#include "pages/Page.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

Page* inspectable(Browser& browser) {
  Tab* tab = browser.current();
  if (!tab || tab->isBlank()) return nullptr;
  return tab->page();
}

}  // namespace

Inspector::Inspector(Browser& browser) : browser_(browser) {}

void Inspector::toggle() {
  Page* page = inspectable(browser_);
  if (!page) return;
  if (page->inspectorShown())
    page->closeInspector();
  else
    page->showInspector();
}

// The engine offers no call for its element picker or its console tab: both items bring the inspector
// up (the picker and the console are one click away in it) and leave a shown one as it is.
void Inspector::pickElement() { showConsole(); }

void Inspector::showConsole() {
  Page* page = inspectable(browser_);
  if (page && !page->inspectorShown()) page->showInspector();
}

}  // namespace tolva
