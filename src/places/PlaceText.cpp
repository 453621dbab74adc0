#include "places/PlaceText.h"

#include <glib.h>

#include <algorithm>

namespace tolva {

std::string PlaceText::title(std::string_view text) {
  // Only the bytes that can make `titleLimit` characters are looked at: a title of megabytes costs no more.
  text = text.substr(0, std::min(text.size(), titleLimit * 4));
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  const gchar* end = valid;
  for (std::size_t n = 0; n < titleLimit && *end; ++n) end = g_utf8_next_char(end);
  std::string out(valid, static_cast<std::size_t>(end - valid));
  g_free(valid);
  return out;
}

std::int64_t PlaceText::count(std::int64_t a, std::int64_t b) {
  a = std::clamp<std::int64_t>(a, 0, countLimit);
  b = std::clamp<std::int64_t>(b, 0, countLimit);
  return std::min(a + b, countLimit);
}

}  // namespace tolva
