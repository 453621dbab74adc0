#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "places/Suggestion.h"

namespace tolva {

class History;

// What the address field shows for the typed text: the offer rows, the inline completion and the highlighted
// row. Pure: the browser supplies the history, its tabs and its search engine, and stores the result.
struct Offers {
  std::vector<Suggestion> list;
  std::optional<std::string> ending;
  std::optional<int> picked;

  // A tab as the tab switcher sees it.
  struct TabInfo {
    std::string id;
    std::string shownTitle;
    std::optional<std::string> address;
    double touched = 0;  // last selected or left
  };
  // The search offer for a text, or none when it cannot be searched (the engine's name and URL).
  using SearchOffer = std::function<std::optional<Suggestion>(const std::string& typed)>;

  static constexpr std::size_t historyLimit = 3;
  static constexpr std::size_t tabLimit = 3;
  static constexpr std::size_t tabLimitEmpty = 6;

  // Typing: up to three history and popular-site offers, then a search offer when the text reads as no
  // address; the completion from the first history or popular-site key that extends the typed text.
  static Offers forTyped(const History& history, const std::string& typed, const SearchOffer& search,
                         bool afterDeletion = false);
  // The tab switcher: other tabs with an address whose title or short address holds the query, most recently
  // active first; six for an empty query, three otherwise; the first one highlighted.
  static Offers forSwitcher(const std::vector<TabInfo>& tabs, const std::optional<std::string>& activeID,
                            const std::string& typed);
  static std::vector<Suggestion> tabOffers(const std::vector<TabInfo>& tabs, const std::optional<std::string>& activeID,
                                           const std::string& typed);
  // Arrow keys: the next highlight, none past either end.
  static std::optional<int> step(std::optional<int> picked, std::size_t count, int by);
  // What the field shows: the highlighted offer's key, else the typed text and its completion.
  std::string fieldText(const std::string& typed) const;
};

}  // namespace tolva
