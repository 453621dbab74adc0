/*
 * Parses URL match patterns and tests URLs, or other patterns, against them. parse() breaks a
 * pattern into scheme, host, port and path; matches() breaks the URL up with split() and compares
 * part by part, leaving the path to UrlGlob. Both sides lower-case scheme and host and drop one
 * trailing dot of the host, so plain string comparison is enough afterwards. contains() applies
 * the same host rule between two patterns.
 */
#include "extensions/engine/MatchPattern.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "core/InterfaceLanguage.h"
#include "extensions/engine/UrlGlob.h"
#include "core/AsciiText.h"

namespace tolva {
namespace {

// Wider than webScheme(): "chrome-extension" and "*" may be written in a pattern, but "<all_urls>"
// does not reach chrome-extension URLs.
constexpr std::array<std::string_view, 9> kPatternSchemes = {"http", "https", "ws", "wss", "ftp", "file", "urn",
                                                             "chrome-extension", "*"};

// The parts of an absolute URL a pattern looks at.
struct UrlParts {
  std::string scheme;
  std::string host;
  // The port written in the URL, else the scheme's default; none when the scheme has no default
  // here.
  std::optional<int> port;
  // Starts with "/" for a URL with "//"; otherwise it is all that follows the scheme's colon, up
  // to the fragment.
  std::string pathAndQuery;
  bool hierarchical = false;
};

std::optional<int> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Five characters at most keep the number well inside an int, and the end check refuses trailing
// text: "443" gives 443, while "80a" and "65536" give none.
std::optional<int> readPort(std::string_view digits) {
  int port = 0;
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || port > 65535) return std::nullopt;
  return port;
}

std::optional<UrlParts> split(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = AsciiText::lower(url.substr(0, colon));
  if (!std::isalpha(static_cast<unsigned char>(parts.scheme[0])) ||
      !std::all_of(parts.scheme.begin(), parts.scheme.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }))
    return std::nullopt;
  auto rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find('#'));
  if (rest.substr(0, 2) != "//") {
    parts.pathAndQuery = std::string(rest);
    return parts;
  }
  parts.hierarchical = true;
  rest.remove_prefix(2);
  const auto end = rest.find_first_of("/?");
  auto authority = rest.substr(0, end);
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 address has colons of its own, so the port is looked for only after the closing
  // bracket. "[::1]:80" gives host "[::1]", brackets kept, and port "80".
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
  } else if (const auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  parts.host = AsciiText::lower(host);
  if (!parts.host.empty() && parts.host.back() == '.') parts.host.pop_back();
  if (!port.empty()) {
    parts.port = readPort(port);
    if (!parts.port) return std::nullopt;
  } else {
    parts.port = defaultPort(parts.scheme);
  }
  parts.pathAndQuery = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (parts.pathAndQuery[0] == '?') parts.pathAndQuery.insert(0, "/");
  return parts;
}

// Stores the translated reason if the caller wants one. The return value is not used: callers
// follow the call with a comma and std::nullopt.
bool fail(std::string* error, const char* why) {
  if (error) *error = tr(why);
  return false;
}

}  // namespace

bool MatchPattern::webScheme(std::string_view scheme) {
  for (auto s : {"http", "https", "ws", "wss", "ftp", "file", "urn"})
    if (scheme == s) return true;
  return false;
}

MatchPattern MatchPattern::allUrls() {
  MatchPattern pattern;
  pattern.text_ = "<all_urls>";
  pattern.allUrls_ = true;
  pattern.anyHost_ = true;
  pattern.path_ = "/*";
  return pattern;
}

// text_ keeps the pattern as written, while scheme and host are lower-cased for matching;
// operator== therefore compares spelling, not reach.
std::optional<MatchPattern> MatchPattern::parse(std::string_view text, std::string* error) {
  if (text == "<all_urls>") return allUrls();
  MatchPattern pattern;
  pattern.text_ = std::string(text);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return fail(error, "Missing scheme separator."), std::nullopt;
  pattern.scheme_ = AsciiText::lower(text.substr(0, colon));
  if (std::find(kPatternSchemes.begin(), kPatternSchemes.end(), pattern.scheme_) == kPatternSchemes.end())
    return fail(error, "Invalid scheme."), std::nullopt;
  auto rest = text.substr(colon + 1);
  if (pattern.scheme_ == "urn") {
    // urn patterns have no host: the part after "urn:" is matched like a path.
    pattern.anyHost_ = true;
    pattern.path_ = std::string(rest);
    return pattern;
  }
  if (rest.substr(0, 2) != "//") return fail(error, "Missing scheme separator."), std::nullopt;
  rest.remove_prefix(2);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return fail(error, "Missing path."), std::nullopt;
  auto host = rest.substr(0, slash);
  pattern.path_ = std::string(rest.substr(slash));
  if (pattern.scheme_ == "file") {
    // A file pattern has no host part ("file:///…"); "localhost" names the same files.
    if (!host.empty() && host != "*" && host != "localhost") return fail(error, "Invalid host."), std::nullopt;
    pattern.anyHost_ = true;
    return pattern;
  }
  if (host.empty()) return fail(error, "Empty host."), std::nullopt;
  // A host ending in "]" is an IPv6 address without a port, whose last colon belongs to the
  // address.
  if (const auto c = host.rfind(':'); c != std::string_view::npos && host.back() != ']') {
    const auto port = host.substr(c + 1);
    host = host.substr(0, c);
    // ":*" leaves port_ unset, the same as writing no port.
    if (port != "*") {
      pattern.port_ = readPort(port);
      if (!pattern.port_) return fail(error, "Invalid port."), std::nullopt;
    }
  }
  if (host == "*") {
    pattern.anyHost_ = true;
  } else if (host.substr(0, 2) == "*.") {
    // anyHost_ with a host_ means that host and its subdomains; anyHost_ with an empty host_ means
    // any host.
    pattern.anyHost_ = true;
    pattern.host_ = AsciiText::lower(host.substr(2));
  } else {
    pattern.host_ = AsciiText::lower(host);
  }
  // Only a bare "*" may leave host_ empty. "*." and ":80" end up here with nothing left to match
  // and are refused.
  if ((!pattern.anyHost_ || host != "*") && pattern.host_.empty()) return fail(error, "Empty host."), std::nullopt;
  if (pattern.host_.find('*') != std::string::npos) return fail(error, "Invalid host wildcard."), std::nullopt;
  if (!pattern.host_.empty() && pattern.host_.back() == '.') pattern.host_.pop_back();
  return pattern;
}

bool MatchPattern::matches(std::string_view url) const {
  const auto parts = split(url);
  if (!parts) return false;
  if (allUrls_) return webScheme(parts->scheme);
  if (scheme_ == "*") {
    if (parts->scheme != "http" && parts->scheme != "https") return false;
  } else if (parts->scheme != scheme_) {
    return false;
  }
  if (scheme_ == "urn") return !parts->hierarchical && UrlGlob::wildcardMatch(path_, parts->pathAndQuery, false);
  if (!parts->hierarchical) return false;
  if (scheme_ != "file") {
    if (!host_.empty()) {
      const auto& h = parts->host;
      const bool same = h == host_;
      // The character before the suffix must be a dot. For host_ "example.com" (11 characters) and
      // "a.example.com" (13), index 1 is the dot; "notexample.com" has a "t" there and fails. The
      // size test comes first and keeps the index in range.
      const bool sub = anyHost_ && h.size() > host_.size() && h.compare(h.size() - host_.size(), host_.size(), host_) == 0 &&
                       h[h.size() - host_.size() - 1] == '.';
      if (!same && !sub) return false;
    } else if (parts->host.empty()) {
      return false;
    }
    if (port_ && parts->port != port_) return false;
  }
  return UrlGlob::wildcardMatch(path_, parts->pathAndQuery, false);
}

bool MatchPattern::contains(const MatchPattern& other) const {
  if (allUrls_) return other.allUrls_ || other.scheme_ == "*" || webScheme(other.scheme_);
  if (other.allUrls_) return false;
  if (scheme_ != other.scheme_ && !(scheme_ == "*" && (other.scheme_ == "http" || other.scheme_ == "https"))) return false;
  if (scheme_ != "file" && scheme_ != "urn") {
    if (!host_.empty()) {
      const auto& h = other.host_;
      // An empty host in the other pattern means any host, which is more than a named host can
      // cover.
      if (h.empty()) return false;
      const bool same = h == host_;
      const bool sub = h.size() > host_.size() && h.compare(h.size() - host_.size(), host_.size(), host_) == 0 &&
                       h[h.size() - host_.size() - 1] == '.';
      if (anyHost_ ? !(same || sub) : !(same && !other.anyHost_)) return false;
    }
    if (port_ && other.port_ != port_) return false;
  }
  // The other path's "*" is taken as a character, which only this path's own "*" can cover.
  return UrlGlob::wildcardMatch(path_, other.path_, false);
}

std::string MatchPattern::hostOf(std::string_view url) {
  const auto parts = split(url);
  return parts ? parts->host : std::string();
}

}  // namespace tolva
