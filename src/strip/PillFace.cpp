#include "strip/PillFace.h"

#include <gio/gio.h>
#include <glib.h>

namespace tolva {

namespace {

// The first letter of the text, upper-cased; "" when it holds none.
std::string firstLetter(const std::string& text) {
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return {};
  for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (!g_unichar_isalpha(c)) continue;
    char out[8] = {};
    g_unichar_to_utf8(g_unichar_toupper(c), out);
    return out;
  }
  return {};
}

}  // namespace

std::string PillFace::tileLetter(const std::string& title, const std::optional<std::string>& host) {
  if (std::string letter = firstLetter(title); !letter.empty()) return letter;
  if (host && !host->empty() && !g_hostname_is_ip_address(host->c_str())) {
    std::string h = *host;
    for (auto at = h.find("www."); at != std::string::npos; at = h.find("www.")) h.erase(at, 4);
    if (std::string letter = firstLetter(h); !letter.empty()) return letter;
  }
  return "\u2022";
}

}  // namespace tolva
