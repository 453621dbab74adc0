#include "shield/FilterConverter.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <glib.h>

namespace tolva {

namespace {

constexpr std::string_view hostPrefix = "^https?://([^/]+\\.)?";
// A host pattern ends at the host: the next character of a normalised http(s) URL is "/" or ":".
constexpr std::string_view hostEnd = "[/:]";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimChars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool asciiPrintable(std::string_view s) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) return false;
  }
  return true;
}

template <typename Fn>
void splitEach(std::string_view text, char sep, Fn&& fn) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fn(text.substr(start, end - start));
    start = end + 1;
  }
}

bool isHostChars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return true;
}

// "^[a-z0-9.-]+\.[a-z]{2,}$"
bool isListedHost(std::string_view s) {
  if (!isHostChars(s)) return false;
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view last = s.substr(dot + 1);
  if (last.size() < 2) return false;
  for (char c : last)
    if (c < 'a' || c > 'z') return false;
  return true;
}

struct TypeRow {
  std::string_view option;
  const char* type;
};
constexpr std::array<TypeRow, 16> typeTable{{
    {"script", "script"},
    {"image", "image"},
    {"stylesheet", "style-sheet"},
    {"css", "style-sheet"},
    {"object", "media"},
    {"xmlhttprequest", "raw"},
    {"xhr", "raw"},
    {"media", "media"},
    {"font", "font"},
    {"subdocument", "document"},
    {"frame", "document"},
    {"other", "other"},
    {"websocket", "websocket"},
    {"ping", "raw"},
    {"beacon", "raw"},
    {"fetch", "fetch"},
}};

// Options for windows and inline content, not loads: a block filter that names no type is dropped.
constexpr std::array<std::string_view, 6> unsupportedOptions{"popup", "popunder", "csp", "inline-script",
                                                             "inline-font", "webrtc"};

// Options that make a filter do something other than block (or spare) the loads it matches: rewrite or
// redirect them, add a header, strip parameters, cancel another filter. Read as a plain block or
// exception, the rule would do what the list never asked for, so the filter is dropped whole.
constexpr std::array<std::string_view, 15> rewritingOptions{
    "csp", "redirect", "redirect-rule", "rewrite", "empty", "mp4", "removeparam", "queryprune", "replace",
    "urlskip", "uritransform", "urltransform", "permissions", "badfilter", "cname"};

// Options that narrow the loads a filter means in ways a WebKit trigger cannot say (the destination, the
// method, a response header, the exact host). Ignored, a block would stop more than the list blocks and an
// exception would let through more than it spares, so the filter is dropped whole.
constexpr std::array<std::string_view, 7> narrowingOptions{"to", "denyallow", "method", "header", "ipaddress",
                                                           "strict1p", "strict3p"};

// Options of exception filters that switch off hiding or generic filters on a page. Exceptions keep their
// rule for the page's loads; a block filter with one of them is malformed and dropped.
constexpr std::array<std::string_view, 9> exceptionOnlyOptions{
    "document", "doc", "elemhide", "ehide", "generichide", "ghide", "specifichide", "shide", "genericblock"};

template <size_t N>
bool inList(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "~"? followed by letters, digits, "-" and "_": the shape of every option name of the filter syntax.
bool isOptionName(std::string_view name) {
  if (!name.empty() && name.front() == '~') name.remove_prefix(1);
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  return true;
}

bool validUtf8(std::string_view s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

}  // namespace

std::vector<std::string_view> FilterConverter::splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0, i = 0;
  auto push = [&](size_t end) {
    if (end > start) lines.push_back(text.substr(start, end - start));
  };
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t breakLen = 0;
    if (c == '\n' || c == '\v' || c == '\f') {
      breakLen = 1;
    } else if (c == '\r') {
      breakLen = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      breakLen = 2;  // next line
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      breakLen = 3;  // line / paragraph separator
    }
    if (breakLen) {
      push(i);
      i += breakLen;
      start = i;
    } else {
      ++i;
    }
  }
  push(text.size());
  return lines;
}

std::string FilterConverter::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\': case '*': case '?': case '+': case '[': case ']': case '(': case ')':
      case '{': case '}': case '^': case '$': case '|': case '.':
        out.push_back('\\');
        [[fallthrough]];
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> FilterConverter::asciiDomain(std::string_view domain) {
  if (domain.empty()) return std::nullopt;
  std::string result;
  if (asciiPrintable(domain)) {
    result = lower(domain);
  } else {
    std::string raw(domain);
    if (!g_utf8_validate(raw.c_str(), -1, nullptr)) return std::nullopt;
    gchar* ascii = g_hostname_to_ascii(raw.c_str());
    if (!ascii) return std::nullopt;
    result = lower(ascii);
    g_free(ascii);
  }
  if (!isHostChars(result)) return std::nullopt;
  return result;
}

const char* FilterConverter::resourceType(std::string_view option) {
  for (const auto& row : typeTable)
    if (row.option == option) return row.type;
  return nullptr;
}

std::optional<std::string> FilterConverter::wildcardPattern(std::string_view text, bool anchored) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '*') {
      out += ".*";
    } else if (c == '|') {
      return std::nullopt;
    } else {
      switch (c) {
        case '\\': case '?': case '+': case '[': case ']': case '(': case ')':
        case '{': case '}': case '^': case '$': case '.':
          out.push_back('\\');
          [[fallthrough]];
        default:
          out.push_back(c);
      }
    }
  }
  if (anchored) out.push_back('$');
  return out;
}

std::string FilterConverter::hostPattern(std::string_view host) {
  std::string_view raw = trimSpace(trimChars(host, "*."));
  // An entity pattern ("example.*") names every top-level domain: the host continues after its dot.
  bool entity = host.size() >= 2 && host.substr(host.size() - 2) == ".*";
  std::string out(hostPrefix);
  out += escape(lower(raw));
  out += entity ? std::string_view("\\.") : hostEnd;
  return out;
}

std::optional<std::string> FilterConverter::urlFilter(std::string_view patternIn) {
  std::string_view pattern = trimSpace(patternIn);
  if (pattern.empty()) return std::nullopt;
  if (pattern.size() >= 3 && pattern.front() == '/' && pattern.back() == '/') return std::nullopt;
  bool anchored = false;
  if (pattern.back() == '|' && !(pattern.size() >= 2 && pattern[pattern.size() - 2] == '|')) {
    pattern.remove_suffix(1);
    anchored = true;
  }
  if (startsWith(pattern, "||")) {
    std::string_view rest = pattern.substr(2);
    size_t cut = rest.find_first_of("^/");
    if (cut == std::string_view::npos) {
      if (isHostChars(rest)) return hostPattern(rest);
      return std::nullopt;
    }
    std::string_view host = rest.substr(0, cut);
    std::string_view tail = rest.substr(cut + 1);
    if (rest[cut] == '^' && tail.empty()) return hostPattern(host);
    auto converted = wildcardPattern(trimChars(tail, "^"), anchored);
    if (!converted) return std::nullopt;
    std::string out(hostPrefix);
    out += escape(host);
    // The separator "^" after a host is also the colon before a port.
    out += rest[cut] == '^' ? "[/:].*" : "/.*";
    out += *converted;
    if (contains(out, "|")) return std::nullopt;
    return out;
  }
  if (startsWith(pattern, "|http")) {
    std::string_view rest = pattern.substr(1);
    if (!rest.empty() && rest.back() == '|') {
      rest.remove_suffix(1);
      anchored = true;
    }
    auto converted = wildcardPattern(rest, anchored);
    if (!converted) return std::nullopt;
    return "^" + *converted;
  }
  if (pattern.find_first_of("/*.") != std::string_view::npos) return wildcardPattern(pattern, anchored);
  return std::nullopt;
}

FilterConverter::Options FilterConverter::parseOptions(std::string_view text, bool exception) {
  Options options;
  std::vector<std::string> spared;  // types named with "~": the filter means every other type
  splitEach(text, ',', [&](std::string_view rawItem) {
    std::string item = lower(trimSpace(rawItem));
    if (item.empty()) return;
    // Not an option name: the "$" that began the options belonged to the pattern (or a value held a
    // comma), and where the pattern really ends is unknown.
    if (!isOptionName(std::string_view(item).substr(0, item.find('=')))) {
      options.unusable = true;
      return;
    }
    if (item == "third-party" || item == "3p" || item == "~first-party" || item == "~1p") {
      options.loadType = ContentRule::LoadType::ThirdParty;
    } else if (item == "~third-party" || item == "first-party" || item == "1p" || item == "~3p") {
      options.loadType = ContentRule::LoadType::FirstParty;
    } else if (const char* type = resourceType(item)) {
      if (std::find(options.types.begin(), options.types.end(), type) == options.types.end())
        options.types.emplace_back(type);
    } else if (item.size() > 1 && item.front() == '~' && resourceType(std::string_view(item).substr(1))) {
      spared.emplace_back(resourceType(std::string_view(item).substr(1)));
    } else if (!exception && (item == "document" || item == "doc")) {
      // A block of the page itself; for exceptions these are page-wide switches (below).
      if (std::find(options.types.begin(), options.types.end(), "document") == options.types.end())
        options.types.emplace_back("document");
    } else if (startsWith(item, "domain=") || startsWith(item, "from=")) {
      std::string_view value = std::string_view(rawItem).substr(rawItem.find('=') + 1);
      bool namedAny = false;
      splitEach(value, '|', [&](std::string_view d) {
        d = trimSpace(d);
        if (d.empty()) return;
        bool negated = d.front() == '~';
        if (negated) d.remove_prefix(1);
        // An entity ("site.*") or a pattern cannot be a WebKit domain.
        bool entity = d.size() >= 2 && d.substr(d.size() - 2) == ".*";
        auto domain = entity ? std::nullopt : asciiDomain(trimChars(d, "*."));
        if (negated) {
          // A lost exclusion would widen the filter to sites the list spares: drop the filter instead.
          if (!domain) options.unusable = true;
          else options.unlessDomains.push_back(*domain);
        } else {
          namedAny = true;
          if (domain) options.ifDomains.push_back(*domain);
        }
      });
      // Every named site was unusable: the filter must not turn into one for all sites.
      if (namedAny && options.ifDomains.empty()) options.unusable = true;
    } else if (inList(unsupportedOptions, item)) {
      // Block filters: handled by the caller (dropped unless a type is named). Exceptions: a popup
      // exception is kept; the others only switch off a rewrite, never a block.
      if (exception && item != "popup" && item != "popunder") options.unusable = true;
    } else if (std::string_view name = std::string_view(item).substr(0, item.find('='));
               inList(rewritingOptions, name) || inList(narrowingOptions, name)) {
      options.unusable = true;
    } else if (inList(exceptionOnlyOptions, item)) {
      // Exceptions: page-wide switches, the exception applies to the page's loads.
      if (!exception) options.unusable = true;
    } else if (item == "match-case") {
      options.caseSensitive = true;
    }
    // Anything else ("important", "all", names this converter does not know) leaves the loads the
    // filter means as they are: it is read past and the filter kept.
  });
  // Named types win over spared ones; spared types alone leave every load of a page but those.
  if (options.types.empty() && !spared.empty())
    for (const char* type : {"script", "image", "style-sheet", "font", "media", "raw", "other"})
      if (std::find(spared.begin(), spared.end(), type) == spared.end()) options.types.emplace_back(type);
  return options;
}

namespace {

std::optional<ContentRule> networkRule(std::string_view text, bool exception) {
  std::string_view pattern = text;
  FilterConverter::Options options;
  size_t dollar = text.find('$');
  // A regular-expression filter may hold "$" itself: its options begin after the closing "/".
  if (startsWith(text, "/") && dollar != std::string_view::npos) {
    size_t closing = text.rfind("/$");
    if (closing != std::string_view::npos && closing > 0) dollar = closing + 1;
  }
  if (dollar != std::string_view::npos) {
    pattern = text.substr(0, dollar);
    std::string_view optionsText = text.substr(dollar + 1);
    options = FilterConverter::parseOptions(optionsText, exception);
    if (options.unusable) return std::nullopt;
    if (!exception) {
      bool unsupported = false, typed = false;
      splitEach(optionsText, ',', [&](std::string_view p) {
        std::string name = lower(trimSpace(p));
        if (name.empty()) return;
        if (inList(unsupportedOptions, name)) unsupported = true;
        if (FilterConverter::resourceType(name)) typed = true;
      });
      if (unsupported && !typed) return std::nullopt;
    }
  }
  // WebKit has no trigger for "only these sites but not those": either half alone means another filter.
  if (!options.ifDomains.empty() && !options.unlessDomains.empty()) return std::nullopt;
  if (options.unlessDomains.size() > FilterConverter::maxNetworkDomains) return std::nullopt;

  auto filter = FilterConverter::urlFilter(pattern);
  if (!filter || filter->empty() || contains(*filter, "|") || !asciiPrintable(*filter)) return std::nullopt;

  ContentRule rule;
  rule.action = exception ? ContentRule::Action::IgnorePreviousRules : ContentRule::Action::Block;
  rule.urlFilter = std::move(*filter);
  rule.loadType = options.loadType;
  rule.caseSensitive = options.caseSensitive;
  for (const auto& type : options.types) {
    std::string written = type == "websocket" ? "other" : type;
    if (std::find(rule.resourceTypes.begin(), rule.resourceTypes.end(), written) == rule.resourceTypes.end())
      rule.resourceTypes.push_back(std::move(written));
  }
  auto starred = [](const std::vector<std::string>& domains, std::vector<std::string>& out) {
    size_t n = std::min(domains.size(), FilterConverter::maxNetworkDomains);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back("*" + domains[i]);
  };
  if (!options.unlessDomains.empty()) starred(options.unlessDomains, rule.unlessDomains);
  else if (!options.ifDomains.empty()) starred(options.ifDomains, rule.ifDomains);
  return rule;
}

std::optional<ContentRule> hidingRule(std::string_view line, size_t marker) {
  std::string_view domains = line.substr(0, marker);
  std::string_view selector = trimSpace(line.substr(marker + 2));
  if (selector.empty() || startsWith(selector, "+js") || contains(selector, ":style(") ||
      selector.size() > FilterConverter::maxSelectorLength)
    return std::nullopt;
  for (std::string_view token : {":not(", ":has(", ":is(", ":where(", ":nth-", "::"})
    if (contains(selector, token)) return std::nullopt;
  // Procedural operators of the list syntax are not CSS.
  for (std::string_view token : {":has-text(", ":matches-", ":upward(", ":remove", ":watch-attr(", ":min-text-length(",
                                 ":others(", ":xpath(", ":if(", ":if-not(", ":spath(", ":nth-ancestor("})
    if (contains(selector, token)) return std::nullopt;

  ContentRule rule;
  rule.action = ContentRule::Action::CssDisplayNone;
  rule.selector = std::string(selector);
  rule.urlFilter = ".*";
  if (!domains.empty()) {
    bool any = false;
    splitEach(domains, ',', [&](std::string_view item) {
      if (item.front() == '~') return;
      std::string_view d = trimChars(trimSpace(item), "*.");
      if (d.empty()) return;
      any = true;
      if (rule.ifDomains.size() >= FilterConverter::maxHidingDomains) return;
      if (auto domain = FilterConverter::asciiDomain(d)) rule.ifDomains.push_back("*" + *domain);
    });
    // Only excluded or unusable domains: the rule would hide on every site, so there is none.
    if (!any || rule.ifDomains.empty()) return std::nullopt;
  }
  return rule;
}

}  // namespace

std::optional<ContentRule> FilterConverter::convert(std::string_view raw) {
  std::string_view line = trimSpace(raw);
  if (line.empty()) return std::nullopt;
  if (line.front() == '!' || line.front() == '[') return std::nullopt;
  for (std::string_view token : {"+js(", ":has(", ":xpath(", "##^", "#@#", "#?#", "#$#"})
    if (contains(line, token)) return std::nullopt;
  // WebKit refuses a list with text that is not UTF-8.
  if (!asciiPrintable(line) && !validUtf8(line)) return std::nullopt;
  if (startsWith(line, "@@")) return networkRule(line.substr(2), true);
  size_t marker = line.find("##");
  if (marker != std::string_view::npos) return hidingRule(line, marker);
  return networkRule(line, false);
}

std::vector<ContentRule> FilterConverter::hostRules(const std::vector<std::string>& texts) {
  std::vector<ContentRule> rules;
  std::unordered_set<std::string> taken;
  for (const auto& text : texts) {
    for (std::string_view line : splitLines(text)) {
      line = trimSpace(line);
      if (line.empty() || line.front() == '#') continue;
      std::vector<std::string_view> fields;
      size_t i = 0;
      while (i < line.size() && fields.size() < 2) {
        while (i < line.size() && isSpace(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
      }
      if (fields.empty()) continue;
      std::string_view host = fields[0];
      if ((host == "0.0.0.0" || host == "127.0.0.1" || host == "::1") && fields.size() > 1) host = fields[1];
      std::string name = lower(trimSpace(trimChars(host, "*.")));
      if (name.empty() || contains(name, "/") || !isListedHost(name)) continue;
      if (!taken.insert(name).second) continue;
      ContentRule rule;
      rule.urlFilter = std::string(hostPrefix) + escape(name) + std::string(hostEnd);
      rules.push_back(std::move(rule));
    }
  }
  return rules;
}

}  // namespace tolva
