/*
 * Appends pieces of JSON to the caller's string and keeps no state of its own: key() tells from
 * the last character whether a comma is due. Braces, brackets and the commas between array
 * elements are left to the caller. Text is repaired to valid UTF-8 a stretch at a time and then
 * escaped.
 */
#include "core/JsonOut.h"

#include <glib.h>

#include <algorithm>

namespace tolva {

namespace {

void escaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::size_t plain = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up pass unchanged, so multibyte characters stay whole, and plain runs are
    // copied in one append.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

}  // namespace

void JsonOut::string(std::string& out, std::string_view text) {
  out += '"';
  // Checked a stretch between nul characters at a time: the check takes a nul for the end of the text.
  for (std::size_t from = 0;;) {
    const std::size_t nul = std::min(text.find('\0', from), text.size());
    const std::string_view part = text.substr(from, nul - from);
    if (g_utf8_validate_len(part.data(), static_cast<gssize>(part.size()), nullptr)) {
      escaped(out, part);
    } else {
      char* valid = g_utf8_make_valid(part.data(), static_cast<gssize>(part.size()));
      escaped(out, valid);
      g_free(valid);
    }
    if (nul == text.size()) break;
    out += "\\u0000";
    from = nul + 1;
  }
  out += '"';
}

void JsonOut::key(std::string& out, std::string_view name) {
  if (!out.empty() && out.back() != '{') out += ',';
  string(out, name);
  out += ':';
}

void JsonOut::boolean(std::string& out, bool value) { out += value ? "true" : "false"; }

void JsonOut::number(std::string& out, long value) { out += std::to_string(value); }

}  // namespace tolva
