/*
 * Picks the text drawn on a site's tile when it has no icon, working on Unicode characters and
 * falling back to a bullet.
 */
#include "places/Mark.h"

#include <gio/gio.h>
#include <glib.h>

namespace tolva {

namespace {

// The first letter of the text, upper-cased; "" when it holds none.
std::string firstLetterOf(const std::string& text) {
  // Stepping by character relies on valid UTF-8; a broken sequence could carry the pointer past
  // the terminator.
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return {};
  for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (!g_unichar_isalpha(c)) continue;
    // Zero-filled because g_unichar_to_utf8 writes at most six bytes and no terminator.
    char out[8] = {};
    g_unichar_to_utf8(g_unichar_toupper(c), out);
    return out;
  }
  return {};
}

}  // namespace

// The title wins: "42 éclairs" gives "É", skipping digits and the space. IP addresses are excluded
// as a whole, since an IPv6 one can contain letters.
std::string Mark::siteLetter(const std::string& title, const std::optional<std::string>& host) {
  if (std::string letter = firstLetterOf(title); !letter.empty()) return letter;
  if (host && !host->empty() && !g_hostname_is_ip_address(host->c_str())) {
    std::string h = *host;
    for (auto at = h.find("www."); at != std::string::npos; at = h.find("www.")) h.erase(at, 4);
    if (std::string letter = firstLetterOf(h); !letter.empty()) return letter;
  }
  return "\u2022";
}

std::string Mark::letterFor(std::string_view text) {
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return "\u2022";
  const char* end = g_utf8_next_char(text.data());
  // Upper-casing the string and not the code point can yield more than one character: "ß" becomes
  // "SS".
  char* upper = g_utf8_strup(text.data(), end - text.data());
  std::string out = upper ? upper : "\u2022";
  g_free(upper);
  return out.empty() ? "\u2022" : out;
}

}  // namespace tolva
