/*
 * Builds the rows, completion and highlight for the address field and the tab switcher. Typed text
 * goes to the history first, then possibly to the search callback, and the completion is computed
 * from the finished list. The switcher filters and ranks tabs instead and highlights its first
 * row. step() and fieldText() then work on the highlight and the list, without going back to the
 * sources.
 */
#include "places/Offers.h"

#include <glib.h>

#include <algorithm>

#include "core/Address.h"
#include "places/History.h"
#include "places/InlineCompletion.h"

namespace tolva {
namespace {

// Spaces and tabs only: a line break is part of what was typed.
std::string trimBlanks(const std::string& s) {
  size_t start = s.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t");
  return s.substr(start, end - start + 1);
}

std::string lower(const std::string& s) {
  // Text that is not valid UTF-8 gets ASCII lower-casing, since g_utf8_strdown needs valid input.
  char* down = g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr) ? g_utf8_strdown(s.c_str(), -1)
                                                                                  : g_ascii_strdown(s.c_str(), -1);
  std::string out = down ? down : "";
  g_free(down);
  return out;
}

}  // namespace

Offers Offers::forTyped(const History& history, const std::string& typed, const SearchOffer& search,
                        bool afterDeletion) {
  Offers out;
  // Blanks alone give no offers; otherwise the text is passed on untrimmed.
  if (trimBlanks(typed).empty()) return out;
  out.list = history.suggestions(typed, historyLimit);
  // The callback may be empty or return nothing; in both cases the history offers stand alone.
  if (!Address::typed(typed) && search)
    if (auto offer = search(typed)) out.list.push_back(*offer);
  out.ending = inlineCompletion(typed, out.list, afterDeletion);
  return out;
}

std::vector<Suggestion> Offers::tabOffers(const std::vector<TabInfo>& tabs, const std::optional<std::string>& activeID,
                                          const std::string& typed) {
  std::string query = lower(trimBlanks(typed));
  std::vector<const TabInfo*> hits;
  for (const auto& tab : tabs) {
    // The active tab is left out, as switching to it would do nothing, and so is a tab without an
    // address.
    if ((activeID && tab.id == *activeID) || !tab.address) continue;
    if (!query.empty() && lower(tab.shownTitle).find(query) == std::string::npos &&
        Address::shortTitle(*tab.address).find(query) == std::string::npos)
      continue;
    hits.push_back(&tab);
  }
  // Sorted before the cut below, so the limit drops the least recently active tabs; ties keep the
  // tab order.
  std::stable_sort(hits.begin(), hits.end(), [](auto a, auto b) { return a->touched > b->touched; });
  size_t keep = query.empty() ? tabLimitEmpty : tabLimit;
  if (hits.size() > keep) hits.resize(keep);
  std::vector<Suggestion> out;
  for (const auto* tab : hits)
    out.push_back({tab->shownTitle, Address::shortTitle(*tab->address), *tab->address, Suggestion::Kind::open, tab->id});
  return out;
}

Offers Offers::forSwitcher(const std::vector<TabInfo>& tabs, const std::optional<std::string>& activeID,
                           const std::string& typed) {
  Offers out;
  out.list = tabOffers(tabs, activeID, typed);
  if (!out.list.empty()) out.picked = 0;
  return out;
}

// Moving past an end clears the highlight, and the next step enters from the opposite end. With
// three rows, 2 and +1 give none, then +1 gives 0; from none, -1 gives 2.
std::optional<int> Offers::step(std::optional<int> picked, std::size_t count, int by) {
  if (count == 0) return std::nullopt;
  if (picked) {
    long next = static_cast<long>(*picked) + by;
    if (next < 0 || next >= static_cast<long>(count)) return std::nullopt;
    return static_cast<int>(next);
  }
  return by < 1 ? static_cast<int>(count) - 1 : 0;
}

std::string Offers::fieldText(const std::string& typed) const {
  // The range check covers a highlight that no longer fits the list; the typed text is shown then,
  // for example "gi" with the ending "thub.com".
  if (picked && *picked >= 0 && static_cast<size_t>(*picked) < list.size()) return list[*picked].key;
  return typed + ending.value_or("");
}

}  // namespace tolva
