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
// Open-tab and search offers never complete. An offer visited on an explicit port completes with the port
// spelled out, so the field shows where Return leads.
std::optional<std::string> inlineCompletion(std::string_view typed, const std::vector<Suggestion>& offers,
                                            bool afterDeletion = false);

// The offer whose key the completion comes from, by index; none when nothing completes.
std::optional<std::size_t> completingOffer(std::string_view typed, const std::vector<Suggestion>& offers,
                                           bool afterDeletion = false);

// An offer's key with the port of its address after the host ("127.0.0.1:8765/ga"); the key itself when the
// address names no port.
std::string keyWithPort(const Suggestion& offer);

}  // namespace tolva
