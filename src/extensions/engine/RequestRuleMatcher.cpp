/*
 * Decides what becomes of a network request, given a JSON table of rules grouped by extension. For
 * each extension, decide keeps the rules whose host access and condition fit the request, sorts
 * them by weight and takes the first that can act. The results are then joined across extensions:
 * a block beats a redirect, a redirect beats an allow, and header edits are gathered only when the
 * request is neither blocked nor redirected. The helpers above it take addresses apart, match
 * filter patterns and build redirect targets. Rules are handled as pointers into the table the
 * matcher owns, so it must stay unchanged while a decision is being made.
 */
#include "extensions/engine/RequestRuleMatcher.h"
#include "core/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>

namespace tolva {
namespace {

using json = nlohmann::json;

// The parts of an absolute URL, enough to rebuild it.
struct Url {
  // The query keeps its leading "?" and the fragment its "#", while the scheme, userinfo and port
  // are held without their delimiters. text() depends on this, and code that assigns a part must
  // follow it.
  std::string scheme, userinfo, host, port, path, query, fragment;
  bool valid = false;

  static Url parse(std::string_view text) {
    Url url;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return url;
    url.scheme = AsciiText::lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // Only an address with "//" has an authority. For others, such as "mailto:a", the host stays
    // empty and the remainder becomes the path.
    if (rest.substr(0, 2) == "//") {
      rest.remove_prefix(2);
      const auto end = rest.find_first_of("/?#");
      std::string_view authority = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
      // The last "@" divides userinfo from host, so an earlier "@" stays part of the userinfo.
      if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        url.userinfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
      }
      const auto portColon = authority.rfind(':');
      // The colons inside a bracketed IPv6 host are not port marks. In "[::1]" a "]" follows the
      // last colon, so no port is cut; in "[::1]:80" none follows and the port is 80.
      if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        url.port = authority.substr(portColon + 1);
        authority = authority.substr(0, portColon);
      }
      url.host = AsciiText::lower(authority);
    }
    // The fragment has to come off before the query, because a "?" after "#" belongs to the
    // fragment: "/a#b?c" has the fragment "#b?c" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
      url.fragment = rest.substr(hash);
      rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
      url.query = rest.substr(question);
      rest = rest.substr(0, question);
    }
    url.path = rest;
    url.valid = true;
    return url;
  }

  std::string text() const {
    std::string out = scheme + ":";
    if (!host.empty() || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "file")
      out += "//" + (userinfo.empty() ? std::string() : userinfo + "@") + host + (port.empty() ? "" : ":" + port);
    return out + path + query + fragment;
  }
};

// The host must already be in lower case; only the domain is lowered here. "a.example.com" lies in
// "example.com", but "badexample.com" does not, because the character before the suffix is not a
// dot. The size test keeps that index within the host.
bool hostInDomain(const std::string& host, const std::string& domain) {
  const std::string d = AsciiText::lower(domain);
  if (host == d) return true;
  return host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
         host[host.size() - d.size() - 1] == '.';
}

// Anything but an array counts as an empty list. Callers pass null for a missing exclusion list,
// which then excludes nothing.
bool inDomains(const std::string& host, const json& list) {
  if (!list.is_array()) return false;
  for (const auto& domain : list)
    if (domain.is_string() && hostInDomain(host, domain.get<std::string>())) return true;
  return false;
}

// Compares exactly, so the case of a request's type or method has to agree with the rule's.
bool listed(const std::string& value, const json& list) {
  if (!list.is_array()) return false;
  for (const auto& item : list)
    if (item.is_string() && item.get<std::string>() == value) return true;
  return false;
}

// The last two labels: a stand-in for the registrable domain (no public-suffix list in the web process).
std::string siteOf(const std::string& host) {
  // "a.b.example.com" gives "example.com", and a host with fewer than two dots is returned whole.
  // The test for 0 keeps last - 1 from wrapping round.
  const auto last = host.rfind('.');
  if (last == std::string::npos || last == 0) return host;
  const auto before = host.rfind('.', last - 1);
  return before == std::string::npos ? host : host.substr(before + 1);
}

// What "^" in a filter stands for: characters such as "/", ":", "?", "=" and "&". The cast is
// needed because isalnum is undefined for negative values.
bool separator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return !(std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '%');
}

bool sameChar(char a, char b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Pattern body against the URL from position u; `open` means anything may follow the body.
bool matchBody(std::string_view p, size_t pi, std::string_view url, size_t u, bool open, bool caseSensitive) {
  // Pattern and address advance together, one character each, except at "*" and at a "^" that
  // meets the end of the address.
  while (pi < p.size()) {
    const char c = p[pi];
    if (c == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      // A trailing star accepts whatever is left, so an end anchor after it makes no difference.
      if (pi == p.size()) return true;
      // Tries each place where the rest of the pattern could resume. The end of the address is
      // included, because the star may take everything and a following "^" still matches there.
      for (size_t k = u; k <= url.size(); ++k)
        if (matchBody(p, pi, url, k, open, caseSensitive)) return true;
      return false;
    }
    if (c == '^') {
      if (u == url.size()) {
        // A separator at the very end also matches the end of the address.
        ++pi;
        continue;
      }
      if (!separator(url[u])) return false;
    } else if (u == url.size() || !sameChar(c, url[u], caseSensitive)) {
      return false;
    }
    ++pi;
    ++u;
  }
  // The pattern is used up. With an end anchor the address must be used up as well.
  return open || u == url.size();
}

// Throws std::regex_error for a pattern that does not compile. Both callers build the expression
// inside a try block and treat that as no match.
std::regex makeRegex(const std::string& pattern, bool caseSensitive) {
  auto flags = std::regex::ECMAScript;
  if (!caseSensitive) flags |= std::regex::icase;
  return std::regex(pattern, flags);
}

// Chrome's "\1" substitutions in std::regex's "$1" form; a literal "$" stays one.
std::string substitutionFormat(const std::string& chrome) {
  std::string out;
  for (size_t i = 0; i < chrome.size(); ++i) {
    const char c = chrome[i];
    if (c == '\\' && i + 1 < chrome.size() && std::isdigit(static_cast<unsigned char>(chrome[i + 1]))) {
      // std::regex writes the whole match as "$&", so "\0" needs its own form, while "\1" becomes
      // "$1".
      out += chrome[i + 1] == '0' ? std::string("$&") : std::string("$") + chrome[i + 1];
      ++i;
    } else if (c == '\\' && i + 1 < chrome.size() && chrome[i + 1] == '\\') {
      // An escaped backslash yields one backslash, and both characters are consumed so that the
      // second cannot start a new escape. A backslash before any other character is copied
      // unchanged.
      out += '\\';
      ++i;
    } else if (c == '$') {
      // "$$" is how the format string spells a literal dollar; a bare one could be read as the
      // start of a group reference.
      out += "$$";
    } else {
      out += c;
    }
  }
  return out;
}

// Removal comes before adding, so a name in both lists ends up with the added value. With
// "?a=1&b=2", removing a and then adding b=3 and c=4 gives "?b=3&c=4". Parameters that stay keep
// their order.
std::string applyQueryTransform(const std::string& query, const json& transform) {
  std::vector<std::pair<std::string, std::string>> params;
  std::string body = query.empty() ? std::string() : query.substr(1);
  size_t start = 0;
  // A query ending in "&" brings start to exactly body.size(), where substr still works and gives
  // an empty part, which is skipped.
  while (start <= body.size() && !body.empty()) {
    const auto amp = body.find('&', start);
    const std::string part = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!part.empty()) {
      const auto eq = part.find('=');
      // Without "=" the first substr takes the whole part as the name and the value stays empty.
      params.emplace_back(part.substr(0, eq), eq == std::string::npos ? std::string() : part.substr(eq + 1));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  if (transform.contains("removeParams") && transform["removeParams"].is_array())
    params.erase(std::remove_if(params.begin(), params.end(),
                                [&](const auto& param) { return listed(param.first, transform["removeParams"]); }),
                 params.end());
  if (transform.contains("addOrReplaceParams") && transform["addOrReplaceParams"].is_array())
    for (const auto& add : transform["addOrReplaceParams"]) {
      const std::string key = add.value("key", "");
      const std::string value = add.value("value", "");
      // Only the first parameter of that name gets the new value; later ones with the same name
      // are left alone. When there is none, the pair goes to the end unless replaceOnly forbids
      // it.
      auto found = std::find_if(params.begin(), params.end(), [&](const auto& param) { return param.first == key; });
      if (found != params.end()) found->second = value;
      else if (!add.value("replaceOnly", false)) params.emplace_back(key, value);
    }
  // Returning early avoids a lone "?" when every parameter was removed.
  if (params.empty()) return {};
  std::string out = "?";
  for (size_t i = 0; i < params.size(); ++i)
    out += (i ? "&" : "") + params[i].first + (params[i].second.empty() ? "" : "=" + params[i].second);
  return out;
}

// Breaks ties between rules of equal priority within one extension, the lower number winning: an
// allow and a block, both of priority 1, let the request through.
int actionRank(const std::string& type) {
  if (type == "allow" || type == "allowAllRequests") return 0;
  if (type == "block") return 1;
  if (type == "upgradeScheme") return 2;
  if (type == "redirect") return 3;
  return 4;
}

// Host access as the browser hands it down: "*" for every host, "example.com" for that host, ".example.com"
// for it and its subdomains.
bool hostAllowed(const json& hosts, const std::string& url) {
  if (!hosts.is_array()) return false;
  const std::string host = Url::parse(url).host;
  for (const auto& entry : hosts) {
    if (!entry.is_string()) continue;
    const std::string h = entry.get<std::string>();
    if (h == "*") return true;
    // The conditional applies to the whole test before it, so an entry without a leading dot must
    // equal the host exactly. The parsed host is in lower case, and such an entry has to be too.
    if (!h.empty() && h.front() == '.' ? hostInDomain(host, h.substr(1)) : host == h) return true;
  }
  return false;
}

std::string stripFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// The size test comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

RequestRuleMatcher::RequestRuleMatcher(nlohmann::json table) : table_(std::move(table)) {}

// Strips the anchors from the filter and then tries its body at the permitted starting places.
// "||" is tested before "|", otherwise a domain anchor would be taken for a start anchor with a
// stray bar behind it.
bool RequestRuleMatcher::urlFilterMatches(std::string_view filter, std::string_view url, bool caseSensitive) {
  bool domainAnchor = false, startAnchor = false, endAnchor = false;
  if (filter.substr(0, 2) == "||") {
    domainAnchor = true;
    filter.remove_prefix(2);
  } else if (filter.substr(0, 1) == "|") {
    startAnchor = true;
    filter.remove_prefix(1);
  }
  if (!filter.empty() && filter.back() == '|') {
    endAnchor = true;
    filter.remove_suffix(1);
  }
  if (domainAnchor) {
    // The body starts at the host or right after one of its dots.
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    const size_t hostStart = schemeEnd + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string_view::npos) hostEnd = url.size();
    const auto at = url.substr(hostStart, hostEnd - hostStart).rfind('@');
    const size_t from = at == std::string_view::npos ? hostStart : hostStart + at + 1;
    for (size_t u = from; u < hostEnd; ++u)
      if ((u == from || url[u - 1] == '.') && matchBody(filter, 0, url, u, !endAnchor, caseSensitive)) return true;
    return false;
  }
  if (startAnchor) return matchBody(filter, 0, url, 0, !endAnchor, caseSensitive);
  // The range includes the end of the address, which lets an empty body or a lone "^" match there.
  for (size_t u = 0; u <= url.size(); ++u)
    if (matchBody(filter, 0, url, u, !endAnchor, caseSensitive)) return true;
  return false;
}

// Each key can only narrow the match, so the first one that fails settles it. An absent key sets
// no limit, with the exception of resource types for main_frame requests.
bool RequestRuleMatcher::matches(const json& condition, const Request& request) {
  if (!condition.is_object()) return false;
  const bool caseSensitive = condition.value("isUrlFilterCaseSensitive", false);
  if (condition.contains("urlFilter") && condition["urlFilter"].is_string() &&
      !urlFilterMatches(condition["urlFilter"].get<std::string>(), request.url, caseSensitive))
    return false;
  if (condition.contains("regexFilter") && condition["regexFilter"].is_string()) {
    // A pattern that fails to compile makes this one rule not match instead of ending the decision
    // for the whole request.
    try {
      if (!std::regex_search(request.url, makeRegex(condition["regexFilter"].get<std::string>(), caseSensitive)))
        return false;
    } catch (const std::regex_error&) {
      return false;
    }
  }
  const Url url = Url::parse(request.url);
  if (condition.contains("requestDomains") && !inDomains(url.host, condition["requestDomains"])) return false;
  if (inDomains(url.host, condition.value("excludedRequestDomains", json()))) return false;
  // A request without a usable initiator has an empty host here. It fails a rule that names
  // initiator domains, is not caught by excluded ones, and counts as first-party further down.
  const std::string initiatorHost = Url::parse(request.initiator).host;
  for (const char* key : {"initiatorDomains", "domains"})
    if (condition.contains(key) && !inDomains(initiatorHost, condition[key])) return false;
  for (const char* key : {"excludedInitiatorDomains", "excludedDomains"})
    if (!initiatorHost.empty() && inDomains(initiatorHost, condition.value(key, json()))) return false;
  // When both lists are present, resourceTypes decides and the excluded list is not read.
  if (condition.contains("resourceTypes")) {
    if (!listed(request.type, condition["resourceTypes"])) return false;
  } else if (condition.contains("excludedResourceTypes")) {
    if (listed(request.type, condition["excludedResourceTypes"])) return false;
  } else if (request.type == "main_frame") {
    // Without resource types a rule leaves top-level navigations alone.
    return false;
  }
  if (condition.contains("tabIds")) {
    bool found = false;
    for (const auto& id : condition["tabIds"]) found = found || (id.is_number_integer() && id.get<int>() == request.tabId);
    if (!found) return false;
  }
  if (condition.contains("excludedTabIds") && condition["excludedTabIds"].is_array())
    for (const auto& id : condition["excludedTabIds"])
      if (id.is_number_integer() && id.get<int>() == request.tabId) return false;
  if (condition.contains("requestMethods") && !listed(request.method, condition["requestMethods"])) return false;
  if (listed(request.method, condition.value("excludedRequestMethods", json()))) return false;
  if (condition.contains("domainType") && condition["domainType"].is_string()) {
    // A request from a.example.com to b.example.com has the same site on both sides and is
    // first-party; one from example.org is third-party.
    const bool third = !initiatorHost.empty() && siteOf(initiatorHost) != siteOf(url.host);
    if ((condition["domainType"] == "thirdParty") != third) return false;
  }
  return true;
}

// Returns the new address, or nothing when the redirect is malformed or cannot be applied. In that
// case decide moves on to the extension's next matching rule.
std::optional<std::string> RequestRuleMatcher::redirectTarget(const json& redirect, const json& condition,
                                                              const std::string& url, const std::string& extensionBase) {
  if (!redirect.is_object()) return std::nullopt;
  if (redirect.contains("url") && redirect["url"].is_string()) return redirect["url"].get<std::string>();
  if (redirect.contains("extensionPath") && redirect["extensionPath"].is_string()) {
    std::string path = redirect["extensionPath"].get<std::string>();
    // Base and path are joined without adding a separator, so the base has to bring its own
    // closing slash.
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return extensionBase + path;
  }
  if (redirect.contains("regexSubstitution") && redirect["regexSubstitution"].is_string() &&
      condition.contains("regexFilter") && condition["regexFilter"].is_string()) {
    try {
      const auto regex = makeRegex(condition["regexFilter"].get<std::string>(),
                                   condition.value("isUrlFilterCaseSensitive", false));
      std::smatch match;
      if (!std::regex_search(url, match, regex)) return std::nullopt;
      const std::string replaced = match.format(substitutionFormat(redirect["regexSubstitution"].get<std::string>()));
      return url.substr(0, match.position(0)) + replaced + url.substr(match.position(0) + match.length(0));
    } catch (const std::regex_error&) {
      return std::nullopt;
    }
  }
  if (redirect.contains("transform") && redirect["transform"].is_object()) {
    const json& t = redirect["transform"];
    Url parts = Url::parse(url);
    if (!parts.valid) return std::nullopt;
    // Tells a missing key from an empty string: a missing one leaves the part as it was, while an
    // empty one clears it.
    auto text = [&](const char* key) { return t.contains(key) && t[key].is_string() ? std::optional(t[key].get<std::string>()) : std::nullopt; };
    if (auto v = text("scheme")) parts.scheme = *v;
    if (auto v = text("host")) parts.host = *v;
    if (auto v = text("port")) parts.port = *v;
    if (auto v = text("path")) parts.path = v->empty() || v->front() == '/' ? *v : "/" + *v;
    // A plain query takes precedence; the queryTransform is applied only when no query string is
    // given.
    if (auto v = text("query")) parts.query = v->empty() || v->front() == '?' ? *v : "?" + *v;
    else if (t.contains("queryTransform")) parts.query = applyQueryTransform(parts.query, t["queryTransform"]);
    if (auto v = text("fragment")) parts.fragment = v->empty() || v->front() == '#' ? *v : "#" + *v;
    // Keeps the password, if there is one: "u:p" with the username "v" becomes "v:p". The min
    // turns a missing colon into the end of the string, as substr would throw on npos.
    if (auto v = text("username")) parts.userinfo = *v + parts.userinfo.substr(std::min(parts.userinfo.find(':'), parts.userinfo.size()));
    // Runs after the username so that it builds on the new name: "v:p" with the password "q"
    // becomes "v:q", and an empty password drops the colon as well.
    if (auto v = text("password")) parts.userinfo = parts.userinfo.substr(0, parts.userinfo.find(':')) + (v->empty() ? "" : ":" + *v);
    return parts.text();
  }
  return std::nullopt;
}

std::string RequestRuleMatcher::guessType(const std::string& url, const std::string& pageUrl, const std::string& accept) {
  // Fragments are ignored, as they do not make a different document. The test for an empty page
  // address prevents an empty URL from counting as the page.
  if (!pageUrl.empty() && stripFragment(url) == stripFragment(pageUrl)) return "main_frame";
  const std::string a = AsciiText::lower(accept);
  if (a.rfind("text/html", 0) == 0) return "sub_frame";
  if (a.rfind("text/css", 0) == 0) return "stylesheet";
  if (a.rfind("image/", 0) == 0) return "image";
  const Url parts = Url::parse(url);
  // The query is not part of the path, so "/app.js?v=2" still ends in ".js".
  const std::string path = AsciiText::lower(parts.path);
  if (parts.scheme == "ws" || parts.scheme == "wss") return "websocket";
  if (endsWith(path, ".js") || endsWith(path, ".mjs")) return "script";
  if (endsWith(path, ".css")) return "stylesheet";
  for (const char* end : {".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp", ".ico", ".avif", ".bmp"})
    if (endsWith(path, end)) return "image";
  for (const char* end : {".woff", ".woff2", ".ttf", ".otf"})
    if (endsWith(path, end)) return "font";
  for (const char* end : {".mp4", ".webm", ".mp3", ".ogg", ".wav", ".m4a"})
    if (endsWith(path, end)) return "media";
  return "xmlhttprequest";
}

// At most one blocking, redirecting or allowing rule is taken per extension; the choice between
// extensions comes after the loop. When `only` is given, extensions outside it are passed over.
RequestRuleMatcher::Outcome RequestRuleMatcher::decide(const Request& request, const std::vector<std::string>* only) const {
  Outcome outcome;
  if (!table_.is_object()) return outcome;
  struct Decision {
    std::string extensionId;
    const json* rule = nullptr;
    std::string redirect;
  };
  std::vector<Decision> blocks, redirects;
  std::vector<Match> allows;
  std::vector<std::pair<std::string, const json*>> headerRules;  // extension, rule, in order of weight
  for (const auto& [extensionId, entry] : table_.items()) {
    if (only && std::find(only->begin(), only->end(), extensionId) == only->end()) continue;
    // Decisions keep pointers into the table: never into a copy.
    static const json none = json::array();
    const json& rules = entry.contains("rules") ? entry["rules"] : none;
    const std::string base = entry.value("base", "");
    // Redirects and header edits need access to the host; with "hostsForAll" every action does.
    const bool hostAccess = hostAllowed(entry.value("hosts", json()), request.url);
    const bool hostsForAll = entry.value("hostsForAll", false);
    std::vector<const json*> hits;
    for (const auto& rule : rules) {
      if (!rule.is_object() || !rule.contains("action") || !rule["action"].is_object()) continue;
      const std::string type = rule["action"].value("type", "");
      if (!hostAccess && (hostsForAll || type == "redirect" || type == "modifyHeaders")) continue;
      if (matches(rule.value("condition", json::object()), request)) hits.push_back(&rule);
    }
    if (hits.empty()) continue;
    // Higher priority comes first, then the lower action rank, and the stable sort leaves full
    // ties in table order. An allow of priority 2 therefore precedes a block of priority 1.
    std::stable_sort(hits.begin(), hits.end(), [](const json* a, const json* b) {
      const int pa = a->value("priority", 1), pb = b->value("priority", 1);
      if (pa != pb) return pa > pb;
      return actionRank((*a)["action"].value("type", "")) < actionRank((*b)["action"].value("type", ""));
    });
    // The extension's deciding rule: the first that can act.
    std::optional<int> allowPriority;
    for (const json* rule : hits) {
      const std::string type = (*rule)["action"].value("type", "");
      // Header rules never decide the action. They are collected in a separate pass, once it is
      // known whether an allow rule outranks them.
      if (type == "modifyHeaders") continue;
      if (type == "allow" || type == "allowAllRequests") {
        allowPriority = rule->value("priority", 1);
        allows.push_back({extensionId, rule->value("id", 0), rule->value("ruleset", "")});
        break;
      }
      if (type == "block") {
        blocks.push_back({extensionId, rule, {}});
        break;
      }
      if (type == "upgradeScheme") {
        Url url = Url::parse(request.url);
        // Only http and ws have a secure counterpart. For other schemes the rule cannot act, and
        // the next matching one gets its turn.
        if (url.scheme == "http" || url.scheme == "ws") {
          url.scheme = url.scheme == "http" ? "https" : "wss";
          redirects.push_back({extensionId, rule, url.text()});
          break;
        }
        continue;
      }
      if (type == "redirect") {
        auto target = redirectTarget((*rule)["action"].value("redirect", json()), rule->value("condition", json()),
                                     request.url, base);
        // A redirect to where the request already goes would never end.
        if (target && *target != request.url) {
          redirects.push_back({extensionId, rule, *target});
          break;
        }
      }
    }
    // An allow rule suppresses the same extension's header rules of equal or lower priority. With
    // an allow of priority 5, a header rule of priority 5 is dropped and one of 6 stays.
    for (const json* rule : hits)
      if ((*rule)["action"].value("type", "") == "modifyHeaders" &&
          (!allowPriority || rule->value("priority", 1) > *allowPriority))
        headerRules.emplace_back(extensionId, rule);
  }
  auto matchOf = [](const Decision& d) {
    return Match{d.extensionId, d.rule->value("id", 0), d.rule->value("ruleset", "")};
  };
  // One extension's block overrides the allows and redirects of the others. Each blocking
  // extension is reported with its deciding rule.
  if (!blocks.empty()) {
    outcome.action = Outcome::Action::block;
    for (const auto& d : blocks) outcome.matched.push_back(matchOf(d));
    return outcome;
  }
  if (!redirects.empty()) {
    outcome.action = Outcome::Action::redirect;
    // The first extension in the table's order supplies the redirect. Priorities are compared
    // within an extension, not between them.
    outcome.redirectUrl = redirects.front().redirect;
    outcome.matched.push_back(matchOf(redirects.front()));
    return outcome;
  }
  if (!allows.empty()) outcome.action = Outcome::Action::allow;
  outcome.matched = allows;
  // A header set or removed by a weightier rule stays as that rule left it; appends add up.
  std::map<std::string, std::string> firstOperation;
  // Edits are taken in list order, and the first operation seen for a header governs all later
  // ones, including those of other extensions.
  for (const auto& [extensionId, rule] : headerRules) {
    bool used = false;
    for (const auto& edit : (*rule)["action"].value("requestHeaders", json::array())) {
      HeaderEdit change{edit.value("header", ""), edit.value("operation", ""), edit.value("value", "")};
      // Header names are case-insensitive, so "Accept" and "accept" must share one entry.
      const std::string key = AsciiText::lower(change.header);
      auto seen = firstOperation.find(key);
      // Only an append after an append goes through. After a "set" for a header, a later "append"
      // is skipped, and so is a "set" after an "append".
      if (seen != firstOperation.end() && !(seen->second == "append" && change.operation == "append")) continue;
      // The operation must be recorded before the edit is moved into the outcome on the next line,
      // as its string may be empty afterwards.
      if (seen == firstOperation.end()) firstOperation[key] = change.operation;
      outcome.headers.push_back(std::move(change));
      used = true;
    }
    // A rule whose edits were all overruled had no effect here and is not reported as matched.
    if (used) outcome.matched.push_back({extensionId, rule->value("id", 0), rule->value("ruleset", "")});
  }
  return outcome;
}

}  // namespace tolva
