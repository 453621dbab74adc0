// The address field's state: typed text, offers, completion, highlight, what Return loads, the tab switcher.
#include "browser/AddressEntry.h"

#include "browser/Browser.h"
#include "core/Address.h"
#include "core/Engine.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Trimmed.h"
#include "pages/AddressResolver.h"
#include "pages/Tab.h"
#include "places/History.h"
#include "places/InlineCompletion.h"
#include "places/Offers.h"

namespace tolva {

namespace {

// Spaces and tabs only: a line break is part of what was typed.
bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// The refusal hint; its English wording lives here because the key is not English text.
std::string notAnAddress() {
  // A key that comes back unchanged has no wording in the current language.
  std::string text = tr("refuse.not_address");
  return text == "refuse.not_address" ? std::string("That's neither an address nor something to search for") : text;
}

}  // namespace

AddressEntry::AddressEntry(Browser& browser) : browser_(browser) {
  // Code that changes the text only sets typed; this observer does the rest. A hint set before
  // such a change would be wiped by it, which is why refuse() leaves typed alone.
  typed.observe([this](const std::string&) {
    refusalHint.set(std::nullopt);
    updateOffers();
  });
}

std::string AddressEntry::pickedOffer() const {
  // An index outside the list counts as no pick. Typed "exa" with the ending "mple.com" then gives
  // "example.com".
  if (picked() && *picked() >= 0 && static_cast<std::size_t>(*picked()) < offers().size())
    return offers()[static_cast<std::size_t>(*picked())].key;
  return typed() + ending().value_or("");
}

bool AddressEntry::showsOmnibox() const {
  // Asked before the panels, so a field being edited stays up even over a panel that covers the
  // page.
  if (editing()) return true;
  // A panel over the page has the window to itself: the blank tab's field would sit over its first row.
  if (browser_.panels.coversPage()) return false;
  Tab* tab = browser_.current();
  return !tab || tab->isBlank() || tab->failure().has_value();
}

void AddressEntry::change(const std::string& text) { typed.set(text); }

bool AddressEntry::takes(long bytesAfter) {
  // Exactly 65534 bytes still fit; 65535 are refused.
  if (bytesAfter <= longest) return true;
  browser_.toast.announce(tr("Too long for the address field (at most 64 KB); nothing was pasted"));
  return false;
}

void AddressEntry::refuse() {
  // A counter rather than a flag, so a second refusal in a row is a change too, even with the same
  // hint.
  refusals.set(refusals() + 1);
  refusalHint.set(notAnAddress());
}

void AddressEntry::loadInCurrent(const std::string& url) {
  Tab* target = browser_.current();
  // With no current tab the first one in the list takes the address.
  if (!target && !browser_.tabList.tabs().empty()) target = browser_.tabList.tabs().front().get();
  if (target) target->go(url);
}

void AddressEntry::closeField() {
  editing.set(false);
  typed.set("");
}

void AddressEntry::updateOffers() {
  // Comes before the blank test because the switcher opens with an empty query and still needs its
  // tab rows.
  if (summoning()) {
    auto list = tabOffers(typed());
    // Worked out before the list is moved into offers, as it can't be relied on afterwards. The
    // first row is highlighted so that Return takes a tab at once.
    std::optional<int> first = list.empty() ? std::nullopt : std::optional<int>(0);
    offers.set(std::move(list));
    ending.set(std::nullopt);
    picked.set(first);
    return;
  }
  if (blank(typed())) {
    offers.set({});
    ending.set(std::nullopt);
    picked.set(std::nullopt);
    return;
  }
  Offers::SearchOffer search = [this](const std::string& text) -> std::optional<Suggestion> {
    auto url = engineURL(text);
    if (!url) return std::nullopt;
    return Suggestion{text, engineName(browser_.prefs().engine.get(), browser_.prefs().customEngine.get()), *url, Suggestion::Kind::search, {}};
  };
  Offers found;
  // Without a history store the list is at most one search row, and a text that is already an
  // address gets none.
  if (browser_.history) {
    found = Offers::forTyped(*browser_.history, typed(), search);
  } else if (!urlFor(typed())) {
    if (auto offer = search(typed())) found.list.push_back(*offer);
  }
  offers.set(std::move(found.list));
  ending.set(found.ending);
  // The old index belonged to the previous list. With no highlight, Return goes by the completion
  // or the typed text.
  picked.set(std::nullopt);
}

std::vector<Suggestion> AddressEntry::tabOffers(const std::string& query) const {
  std::vector<Offers::TabInfo> infos;
  infos.reserve(browser_.tabList.tabs().size());
  for (const auto& tab : browser_.tabList.tabs()) infos.push_back({tab->id(), tab->shownTitle(), tab->address(), tab->touched});
  return Offers::tabOffers(infos, browser_.tabList.activeID(), query);
}

void AddressEntry::pickOffer(int step) { picked.set(Offers::step(picked(), offers().size(), step)); }

// Tries a highlighted tab first, then a highlighted offer's URL, then the completion, then the
// typed text as an address and last as a search. If none gives a URL the text is refused.
void AddressEntry::submitTyped() {
  const bool inside = picked() && *picked() >= 0 && static_cast<std::size_t>(*picked()) < offers().size();
  if (inside) {
    const Suggestion& offer = offers()[static_cast<std::size_t>(*picked())];
    if (offer.tab) {
      // A tab that has gone since the list was made is not found, and the code falls through: a
      // blank switcher just closes, otherwise the offer's own URL is loaded.
      if (auto tab = browser_.tabWithID(*offer.tab)) {
        summoning.set(false);
        browser_.tabList.select(*tab);
        closeField();
        return;
      }
    }
  }
  if (summoning()) {
    summoning.set(false);
    if (blank(typed())) {
      editing.set(false);
      return;
    }
  }
  std::optional<std::string> url;
  if (inside) {
    url = offers()[static_cast<std::size_t>(*picked())].url;
  } else if (ending()) {
    // A completion leads where its offer was visited (scheme and port included); a completed text is an
    // address or nothing, never a search.
    auto from = completingOffer(typed(), offers());
    // The completion is worked out again and must equal the one shown before its offer's URL is
    // used; otherwise the joined text has to pass as an address.
    if (from && inlineCompletion(typed(), offers()) == ending()) url = offers()[*from].url;
    else url = urlFor(pickedOffer());
  } else {
    url = urlFor(typed());
    if (!url) url = engineURL(typed());
  }
  if (!url) {
    // Returns before closeField, so the refused text stays in the field under its hint.
    refuse();
    return;
  }
  loadInCurrent(*url);
  closeField();
}

void AddressEntry::openOffer(const Suggestion& offer) {
  summoning.set(false);
  std::shared_ptr<Tab> tab = offer.tab ? browser_.tabWithID(*offer.tab) : nullptr;
  if (tab) browser_.tabList.select(*tab);
  else loadInCurrent(offer.url);
  // The offer may be a row of offers itself, and clearing the text rebuilds that list, so the
  // offer must not be read after this call.
  closeField();
  picked.set(std::nullopt);
}

void AddressEntry::edit() {
  // Lowered before typed is set, so that the observer builds ordinary offers for the address and
  // not tab rows.
  summoning.set(false);
  Tab* tab = browser_.current();
  typed.set(tab && tab->address() ? *tab->address() : std::string());
  editing.set(true);
  focusRequest.set(focusRequest() + 1);
}

void AddressEntry::openSwitcher() {
  // Raised before typed is set; the other way round the observer would treat the empty text as
  // blank and clear the rows.
  summoning.set(true);
  typed.set("");
  editing.set(true);
  focusRequest.set(focusRequest() + 1);
}

void AddressEntry::endEditing() {
  summoning.set(false);
  cycling = false;
  editing.set(false);
  Tab* tab = browser_.current();
  if (tab && tab->failure()) return;  // the failed address stays to be mended
  // On a blank tab, or with none, the text stays, because showsOmnibox still asks for the field
  // there.
  if (tab && !tab->isBlank()) typed.set("");
}

void AddressEntry::pasteAndGo() {
  if (!readClipboard) {
    refuse();
    return;
  }
  // The answer may come after this entry is destroyed, so the token is checked before anything is
  // reached through the captured pointer. The clipboard text is never put in typed, so a refusal
  // leaves the field's text as it was.
  readClipboard([this, alive = lifetime_.token()](std::optional<std::string> text) {
    if (!alive.lock()) return;
    if (!text) {
      refuse();
      return;
    }
    std::string clean = trimmed(*text);
    auto url = urlFor(clean);
    if (!url) url = engineURL(clean);
    if (!url) {
      refuse();
      return;
    }
    loadInCurrent(*url);
    closeField();
  });
}

void AddressEntry::editFailed(const std::optional<std::string>& url) {
  // A given address wins over the tab's; with neither, the text is left alone.
  if (url) typed.set(*url);
  else if (Tab* tab = browser_.current(); tab && tab->address()) typed.set(*tab->address());
  editing.set(true);
  focusRequest.set(focusRequest() + 1);
}

std::optional<std::string> AddressEntry::engineURL(const std::string& text) const {
  if (const AddressResolver* addresses = browser_.services().addresses) return addresses->engineURL(text);
  // The qualifier is needed: inside the class a plain searchURL would name the member function,
  // not the free one that fills the engine's template.
  return tolva::searchURL(text, engineTemplate(browser_.prefs().engine.get(), browser_.prefs().customEngine.get()));
}

std::optional<std::string> AddressEntry::searchURL(const std::string& text) const {
  if (auto url = urlFor(text)) return url;
  return engineURL(text);
}

// Unlike endEditing, this empties the text on a blank tab and after a failed load too.
void AddressEntry::reset() {
  editing.set(false);
  typed.set("");  // clears the hint and recomputes the offers
}

std::optional<std::string> AddressEntry::urlFor(const std::string& text) const {
  // The resolver, when the services supply one, replaces the built-in reading of typed text, just
  // as it does in engineURL.
  if (const AddressResolver* addresses = browser_.services().addresses) return addresses->typedURL(text);
  return Address::typed(text);
}

}  // namespace tolva
