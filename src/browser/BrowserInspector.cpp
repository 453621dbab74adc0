// The web inspector items and sharing the current page's address.
#include <glib.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "pages/Page.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

Page* inspectable(Browser& browser) {
  Tab* tab = browser.current();
  if (!tab || tab->isBlank()) return nullptr;
  return tab->page();
}

std::string escaped(const std::string& text) {
  // Nothing is left unescaped: the address and title travel as data inside the mailto address.
  char* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

}  // namespace

void Browser::toggleInspector() {
  Page* page = inspectable(*this);
  if (!page) return;
  if (page->inspectorShown())
    page->closeInspector();
  else
    page->showInspector();
}

// The engine offers no call for its element picker or its console tab: both items bring the inspector
// up (the picker and the console are one click away in it) and leave a shown one as it is.
void Browser::pickElementInInspector() { showConsole(); }

void Browser::showConsole() {
  Page* page = inspectable(*this);
  if (page && !page->inspectorShown()) page->showInspector();
}

void Browser::share() {
  Tab* tab = current();
  if (!tab || !tab->address()) return;
  sharing.set(*tab->address());
}

void Browser::copySharedLink() {
  auto url = sharing();
  sharing.set(std::nullopt);
  if (!url || !pageServices.copyText) return;
  pageServices.copyText(*url);
  announce(tr("Address copied"));
}

void Browser::emailSharedLink() {
  auto url = sharing();
  sharing.set(std::nullopt);
  if (!url || !pageServices.launchOutside) return;
  std::string title;
  if (Tab* tab = current(); tab && tab->address() == url) title = tab->title();
  pageServices.launchOutside(mailtoFor(*url, title));
}

std::string Browser::mailtoFor(const std::string& url, const std::string& title) {
  std::string out = "mailto:?";
  if (!title.empty()) out += "subject=" + escaped(title) + "&";
  return out + "body=" + escaped(url);
}

}  // namespace tolva
