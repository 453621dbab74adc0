/*
 * Makes random UUIDs with GLib and turns valid ones into upper case, so two spellings of one
 * identity compare equal as strings; make() sends GLib's lower-case text through canonical().
 */
#include "core/Uuid.h"

#include <glib.h>

#include <cctype>

namespace tolva {

std::string Uuid::make() {
  gchar* raw = g_uuid_string_random();
  std::string text = canonical(raw);
  g_free(raw);
  return text;
}

bool Uuid::valid(const std::string& text) { return g_uuid_string_is_valid(text.c_str()); }

std::string Uuid::canonical(const std::string& text) {
  if (!valid(text)) return {};
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace tolva
