#include "places/Mark.h"

#include <glib.h>

namespace tolva {

std::string Mark::letterFor(std::string_view text) {
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return "\u2022";
  const char* end = g_utf8_next_char(text.data());
  char* upper = g_utf8_strup(text.data(), end - text.data());
  std::string out = upper ? upper : "\u2022";
  g_free(upper);
  return out.empty() ? "\u2022" : out;
}

}  // namespace tolva
