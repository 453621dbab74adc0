#include "core/Address.h"

#include <glib.h>

#include <array>
#include <vector>

namespace tolva {
namespace {

// Changes ASCII letters only, so the bytes of a multi-byte UTF-8 character stay as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a suffix
  // longer than the text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims white space and line breaks, including the Unicode separators.
std::string_view trimmed(std::string_view s) {
  auto spaceAt = [&](const char* p) {
    gunichar ch = g_utf8_get_char_validated(p, static_cast<gssize>(s.data() + s.size() - p));
    // GLib returns -1 for invalid bytes and -2 for a character cut off by the end of the view.
    // Neither counts as space, so trimming stops there.
    if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) return false;
    return g_unichar_isspace(ch) != 0;
  };
  while (!s.empty()) {
    if (isBlank(s.front())) {
      s.remove_prefix(1);
      continue;
    }
    if (static_cast<unsigned char>(s.front()) >= 0x80 && spaceAt(s.data())) {
      s.remove_prefix(static_cast<size_t>(g_utf8_next_char(s.data()) - s.data()));
      continue;
    }
    break;
  }
  while (!s.empty()) {
    if (isBlank(s.back())) {
      s.remove_suffix(1);
      continue;
    }
    if (static_cast<unsigned char>(s.back()) >= 0x80) {
      // Steps back to the lead byte of the last character, since a trailing byte alone cannot be
      // classified. An ideographic space (U+3000) is three bytes, and all three go at once.
      const char* last = g_utf8_find_prev_char(s.data(), s.data() + s.size());
      if (last && spaceAt(last)) {
        s.remove_suffix(static_cast<size_t>(s.data() + s.size() - last));
        continue;
      }
    }
    break;
  }
  return s;
}

// With keepEmpty, "a..b" split at '.' gives "a", "" and "b"; without it, only "a" and "b". Empty
// text gives one empty piece or none. The pieces are views into `s`.
std::vector<std::string_view> split(std::string_view s, char sep, bool keepEmpty) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    auto piece = s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (keepEmpty || !piece.empty()) parts.push_back(piece);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

bool isOctet(std::string_view piece) {
  // Three digits at most keep the value under 1000, so the sum below cannot overflow before it is
  // compared with 255.
  if (piece.empty() || piece.size() > 3) return false;
  int value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

bool isDottedQuad(std::string_view text) {
  // Empty pieces are kept so that "1..2.3" fails on its second piece and "1.2.3.4." fails with
  // five.
  auto pieces = split(text, '.', true);
  if (pieces.size() != 4) return false;
  for (auto piece : pieces)
    if (!isOctet(piece)) return false;
  return true;
}

// "[…]" holding an IPv6 address, optionally followed by ":<port>".
std::optional<std::string> bracketedIPv6(std::string_view hostPart, std::string_view* rest) {
  if (hostPart.empty() || hostPart.front() != '[') return std::nullopt;
  size_t close = hostPart.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string inner(hostPart.substr(1, close - 1));
  if (inner.empty() || inner.find(':') == std::string::npos || !g_hostname_is_ip_address(inner.c_str()))
    return std::nullopt;
  if (rest) *rest = hostPart.substr(close + 1);
  return inner;
}

bool validPortSuffix(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest.front() != ':') return false;
  rest.remove_prefix(1);
  // Checks digits and length only, up to five; an empty suffix passes, a lone ":" does not.
  if (rest.empty() || rest.size() > 5) return false;
  for (char c : rest)
    if (c < '0' || c > '9') return false;
  return true;
}

// The URI written back as text; empty for one GLib cannot write (no host but a path starting "//", which
// it refuses with a critical warning).
std::string uriText(GUri* uri) {
  const char* path = g_uri_get_path(uri);
  if (!g_uri_get_host(uri) && path && path[0] == '/' && path[1] == '/') return {};
  char* out = g_uri_to_string(uri);
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

// Parses and writes the text back, so callers get GLib's form of the URI. A text GLib cannot parse
// and one it cannot write both end as nullopt.
std::optional<std::string> parsed(const std::string& text) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string result = uriText(uri);
  g_uri_unref(uri);
  if (result.empty()) return std::nullopt;
  return result;
}

bool isLocalHost(std::string_view host) {
  return host == "localhost" || endsWith(host, ".localhost") || host == "127.0.0.1" || host == "0.0.0.0" ||
         startsWith(host, "192.168.") || startsWith(host, "10.");
}

}  // namespace

// Compares exactly, so the caller must lower the scheme first, as typed does.
bool Address::isTypedScheme(std::string_view lowerScheme) {
  static const std::array<std::string_view, 5> schemes{"http", "https", "file", "about", "data"};
  for (auto s : schemes)
    if (s == lowerScheme) return true;
  return false;
}

bool Address::isHostLike(std::string_view text) {
  if (text == "localhost") return true;
  if (isDottedQuad(text)) return true;
  if (bracketedIPv6(text, nullptr) && text.back() == ']') return true;
  // One label is not enough, so "example" is no host. Empty labels are kept to make "example..com"
  // and "example.com." fail.
  auto labels = split(text, '.', true);
  if (labels.size() < 2) return false;
  for (auto label : labels) {
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    // Must come before the walk: g_utf8_next_char trusts the lead byte, and on broken UTF-8 could
    // step past the end of the label.
    if (!g_utf8_validate(label.data(), static_cast<gssize>(label.size()), nullptr)) return false;
    for (const char* p = label.data(); p < label.data() + label.size(); p = g_utf8_next_char(p)) {
      gunichar ch = g_utf8_get_char(p);
      if (ch != '-' && !g_unichar_isalnum(ch)) return false;
    }
  }
  auto last = labels.back();
  // Counts characters, not bytes. With the letters-only test below, this keeps numbers such as
  // "3.14" from passing as hosts.
  if (g_utf8_strlen(last.data(), static_cast<gssize>(last.size())) < 2) return false;
  for (const char* p = last.data(); p < last.data() + last.size(); p = g_utf8_next_char(p))
    if (!g_unichar_isalpha(g_utf8_get_char(p))) return false;
  return true;
}

std::optional<std::string> Address::typed(std::string_view text) {
  std::string_view t = trimmed(text);
  if (t.empty()) return std::nullopt;
  if (!g_utf8_validate(t.data(), static_cast<gssize>(t.size()), nullptr)) return std::nullopt;
  if (t.find(' ') != std::string_view::npos) return std::nullopt;
  std::string whole(t);

  if (size_t sep = t.find("://"); sep != std::string_view::npos) {
    if (!isTypedScheme(lower(t.substr(0, sep)))) return std::nullopt;
    return parsed(whole);
  }
  std::string lowered = lower(t);
  // The lowered copy serves only for the test; the text is parsed as typed, since lowering would
  // damage the contents of a data: URL.
  if (startsWith(lowered, "about:") || startsWith(lowered, "data:")) return parsed(whole);

  std::string_view hostPart = t.substr(0, t.find_first_of("/?#"));
  if (hostPart.find('@') != std::string_view::npos) return std::nullopt;

  std::string host;
  std::string_view rest;
  if (auto v6 = bracketedIPv6(hostPart, &rest)) {
    if (!validPortSuffix(rest)) return std::nullopt;
    // The loopback address is as local as 127.0.0.1.
    std::string prefix = (*v6 == "::1") ? "http://" : "https://";
    return parsed(prefix + whole);
  }
  // Cuts off a port for the host test: "example.com:8080" is judged as "example.com". The port
  // itself is left to the parser.
  auto pieces = split(hostPart, ':', false);
  host = pieces.empty() ? std::string(hostPart) : std::string(pieces.front());
  if (!isHostLike(host)) return std::nullopt;
  std::string prefix = isLocalHost(host) ? "http://" : "https://";
  return parsed(prefix + whole);
}

std::string Address::shortTitle(std::string_view url) {
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return text;
  const char* hostRaw = g_uri_get_host(uri);
  if (!hostRaw || !*hostRaw) {
    std::string result = uriText(uri);
    g_uri_unref(uri);
    return result.empty() ? text : result;
  }
  // Copied because the string belongs to `uri`, which is released below before the result is
  // complete.
  std::string host = hostRaw;
  if (startsWith(host, "www.")) host.erase(0, 4);
  std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  g_uri_unref(uri);
  if (!path.empty() && path != "/") host += path;
  return host;
}

}  // namespace tolva
