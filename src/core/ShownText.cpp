/*
 * Rebuilds the text one UTF-8 character at a time, copying, replacing or dropping each, so the
 * result is valid UTF-8 whatever came in.
 */
#include "core/ShownText.h"

#include <glib.h>

namespace tolva {

bool ShownText::reorders(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

std::string ShownText::plain(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    const gunichar c = g_utf8_get_char_validated(at, end - at);
    // Invalid or cut short: only one byte is skipped, so a good character right after it is still
    // found.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += "\uFFFD";
      ++at;
      continue;
    }
    const char* next = g_utf8_next_char(at);
    if (c == '\n' || c == '\r' || c == '\t') out += ' ';
    else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) out += "\uFFFD";
    else if (!reorders(c)) out.append(at, next);
    at = next;
  }
  return out;
}

}  // namespace tolva
