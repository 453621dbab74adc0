/*
 * Publishes the current tab's address for the share popover until one of its actions uses it up.
 * Copying and emailing both take the address, clear it, and only then call the page service, doing
 * nothing more if the address or service is absent.
 */
#include "browser/Sharing.h"

#include <glib.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

std::string mailtoEscaped(const std::string& text) {
  // Nothing is left unescaped: the address and title travel as data inside the mailto address.
  char* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

}  // namespace

Sharing::Sharing(Browser& browser) : browser_(browser) {}

void Sharing::share() {
  Tab* tab = browser_.current();
  if (!tab || !tab->address()) return;
  url.set(*tab->address());
}

void Sharing::copyLink() {
  auto shared = url();
  url.set(std::nullopt);
  auto& pageServices = browser_.pageServices;
  if (!shared || !pageServices.copyText) return;
  pageServices.copyText(*shared);
  browser_.toast.announce(tr("Address copied"));
}

void Sharing::emailLink() {
  auto shared = url();
  url.set(std::nullopt);
  auto& pageServices = browser_.pageServices;
  if (!shared || !pageServices.launchOutside) return;
  std::string title;
  // The current tab may have changed since sharing began; its title is used only if it still has
  // the shared address.
  if (Tab* tab = browser_.current(); tab && tab->address() == shared) title = tab->title();
  pageServices.launchOutside(mailtoFor(*shared, title));
}

// Title "A & B" with body "x/y" gives "mailto:?subject=A%20%26%20B&body=x%2Fy"; the escaped
// ampersand cannot start another field.
std::string Sharing::mailtoFor(const std::string& url, const std::string& title) {
  std::string out = "mailto:?";
  if (!title.empty()) out += "subject=" + mailtoEscaped(title) + "&";
  return out + "body=" + mailtoEscaped(url);
}

}  // namespace tolva
