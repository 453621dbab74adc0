#include "places/InlineCompletion.h"

#include <glib.h>

namespace tolva {

std::optional<std::string> inlineCompletion(std::string_view typed, const std::vector<Suggestion>& offers,
                                            bool afterDeletion) {
  if (afterDeletion || typed.empty() || offers.empty()) return std::nullopt;
  if (!g_utf8_validate(typed.data(), static_cast<gssize>(typed.size()), nullptr)) return std::nullopt;
  if (g_utf8_strlen(typed.data(), static_cast<gssize>(typed.size())) < 2) return std::nullopt;
  char* down = g_utf8_strdown(typed.data(), static_cast<gssize>(typed.size()));
  std::string lowered = down ? down : "";
  g_free(down);
  for (const auto& offer : offers) {
    if (offer.kind != Suggestion::Kind::visited && offer.kind != Suggestion::Kind::known) continue;
    if (offer.key.compare(0, lowered.size(), lowered) != 0 || offer.key.size() < lowered.size()) continue;
    std::string rest = offer.key.substr(lowered.size());
    if (rest.empty()) return std::nullopt;
    return rest;
  }
  return std::nullopt;
}

}  // namespace tolva
