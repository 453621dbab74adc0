#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "places/Suggestion.h"

namespace tolva {

// The characters shown selected after the typed text: the rest of the first history or popular-site offer
// whose key begins with the typed text (lower-cased). None for fewer than two typed characters, right after
// a deletion (so Backspace can remove a completion), or when that first key equals the typed text.
// Open-tab and search offers never complete.
std::optional<std::string> inlineCompletion(std::string_view typed, const std::vector<Suggestion>& offers,
                                            bool afterDeletion = false);

}  // namespace tolva
