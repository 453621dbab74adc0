/*
 * Checks, derives and creates extension ids. What fromKey() and newUnpacked() build has the two
 * shapes valid() accepts, so a change to one side must be matched on the other. A key that can't
 * be decoded gives an empty string, which valid() refuses.
 */
#include "extensions/engine/ExtensionID.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace tolva {

bool ExtensionID::valid(std::string_view id) {
  if (id.size() == 32) return std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
  constexpr std::string_view local = "local-";
  if (id.size() != local.size() + 8 || id.substr(0, local.size()) != local) return false;
  const auto digits = id.substr(local.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); });
}

std::string ExtensionID::fromKey(std::string_view base64Key) {
  std::string text;
  for (char c : base64Key)
    if (!std::isspace(static_cast<unsigned char>(c))) text += c;
  const auto body = text.substr(0, text.find_last_not_of('=') + 1);
  // Padding may stand only at the end and be two signs at most: "TQ==" has 4 characters and the
  // body "TQ", so it passes, while a "=" inside the body fails.
  const bool base64 = !body.empty() && text.size() % 4 == 0 && text.size() - body.size() <= 2 &&
                      std::all_of(body.begin(), body.end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
                      });
  if (!base64) return {};
  gsize length = 0;
  guchar* der = g_base64_decode(text.c_str(), &length);
  if (!der || length == 0) {
    g_free(der);
    return {};
  }
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, der, length);
  g_free(der);
  std::string hex = g_checksum_get_string(sum);
  g_checksum_free(sum);
  std::string id;
  // Each hexadecimal digit moves to a letter: "0" gives a, "9" gives j, "a" gives k and "f" gives
  // p.
  for (char c : hex.substr(0, 32)) id += static_cast<char>('a' + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10));
  return id;
}

std::string ExtensionID::newUnpacked() {
  char* uuid = g_uuid_string_random();
  // The first 8 characters of a UUID come before its first dash, so they are all hexadecimal
  // digits.
  std::string id = "local-" + std::string(uuid, 8);
  g_free(uuid);
  return id;
}

}  // namespace tolva
