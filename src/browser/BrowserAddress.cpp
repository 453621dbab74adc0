// The address field's state: typed text, offers, completion, highlight, what Return loads, the tab switcher.
#include "browser/Browser.h"
#include "core/Address.h"
#include "core/Engine.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Trimmed.h"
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
  std::string text = tr("refuse.not_address");
  return text == "refuse.not_address" ? std::string("That's neither an address nor something to search for") : text;
}

}  // namespace

std::string Browser::pickedOffer() const {
  if (picked() && *picked() >= 0 && static_cast<std::size_t>(*picked()) < offers().size())
    return offers()[static_cast<std::size_t>(*picked())].key;
  return typed() + ending().value_or("");
}

bool Browser::showsOmnibox() const {
  if (editing()) return true;
  Tab* tab = current();
  return !tab || tab->isBlank() || tab->failure().has_value();
}

void Browser::change(const std::string& text) { typed.set(text); }

void Browser::refuse() {
  refusals.set(refusals() + 1);
  refusalHint.set(notAnAddress());
}

void Browser::loadInCurrent(const std::string& url) {
  Tab* target = current();
  if (!target && !tabs().empty()) target = tabs().front().get();
  if (target) target->go(url);
}

void Browser::closeField() {
  editing.set(false);
  typed.set("");
}

void Browser::updateOffers() {
  if (summoning()) {
    auto list = tabOffers(typed());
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
    return Suggestion{text, engineName(prefs().engine.get(), prefs().customEngine.get()), *url, Suggestion::Kind::search, {}};
  };
  Offers found;
  if (history) {
    found = Offers::forTyped(*history, typed(), search);
  } else if (!urlFor(typed())) {
    if (auto offer = search(typed())) found.list.push_back(*offer);
  }
  offers.set(std::move(found.list));
  ending.set(found.ending);
  picked.set(std::nullopt);
}

std::vector<Suggestion> Browser::tabOffers(const std::string& query) const {
  std::vector<Offers::TabInfo> infos;
  infos.reserve(tabs().size());
  for (const auto& tab : tabs()) infos.push_back({tab->id(), tab->shownTitle(), tab->address(), tab->touched});
  return Offers::tabOffers(infos, activeID(), query);
}

void Browser::pickOffer(int step) { picked.set(Offers::step(picked(), offers().size(), step)); }

void Browser::submitTyped() {
  const bool inside = picked() && *picked() >= 0 && static_cast<std::size_t>(*picked()) < offers().size();
  if (inside) {
    const Suggestion& offer = offers()[static_cast<std::size_t>(*picked())];
    if (offer.tab) {
      if (auto tab = tabWithID(*offer.tab)) {
        summoning.set(false);
        select(*tab);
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
    if (from && inlineCompletion(typed(), offers()) == ending()) url = offers()[*from].url;
    else url = urlFor(pickedOffer());
  } else {
    url = urlFor(typed());
    if (!url) url = engineURL(typed());
  }
  if (!url) {
    refuse();
    return;
  }
  loadInCurrent(*url);
  closeField();
}

void Browser::openOffer(const Suggestion& offer) {
  summoning.set(false);
  std::shared_ptr<Tab> tab = offer.tab ? tabWithID(*offer.tab) : nullptr;
  if (tab) select(*tab);
  else loadInCurrent(offer.url);
  closeField();
  picked.set(std::nullopt);
}

void Browser::editAddress() {
  summoning.set(false);
  Tab* tab = current();
  typed.set(tab && tab->address() ? *tab->address() : std::string());
  editing.set(true);
  focusRequest.set(focusRequest() + 1);
}

void Browser::summon() {
  reviewing.set(false);
  endTabEdit();
  summoning.set(true);
  typed.set("");
  editing.set(true);
  focusRequest.set(focusRequest() + 1);
}

void Browser::endEditing() {
  summoning.set(false);
  cycling = false;
  editing.set(false);
  Tab* tab = current();
  if (tab && tab->failure()) return;  // the failed address stays to be mended
  if (tab && !tab->isBlank()) typed.set("");
}

void Browser::pasteAndGo() {
  if (!readClipboard) {
    refuse();
    return;
  }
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

void Browser::editFailedAddress(const std::optional<std::string>& url) {
  if (url) typed.set(*url);
  else if (Tab* tab = current(); tab && tab->address()) typed.set(*tab->address());
  editing.set(true);
  focusRequest.set(focusRequest() + 1);
}

std::optional<std::string> Browser::engineURL(const std::string& text) const {
  if (services_.engineURL) return services_.engineURL(text);
  return tolva::searchURL(text, engineTemplate(prefs().engine.get(), prefs().customEngine.get()));
}

std::optional<std::string> Browser::searchURL(const std::string& text) const {
  if (auto url = urlFor(text)) return url;
  return engineURL(text);
}

void Browser::toggleSidebar() { prefs().sidebar.set(!prefs().sidebar.get()); }

void Browser::clearHistory() {
  if (history) history->clear();  // written at once: a cleared history must survive quitting right away
  announce(tr("History cleared"));
}

// The removals finish inside the engine; the announcement does not wait for them.
void Browser::signOutEverywhere() {
  if (eraseWebsiteData) eraseWebsiteData(true);
  announce(tr("Signed out of everything"));
}

void Browser::clearCache() {
  if (eraseWebsiteData) eraseWebsiteData(false);
  announce(tr("Cache cleared"));
}

}  // namespace tolva
