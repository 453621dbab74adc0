/*
 * Generates JavaScript that decides in the page whether an entry's scripts or style sheet take
 * effect. test turns the patterns and globs into JSON and passes them to a fixed matcher, which
 * yields a function from address to boolean. condition calls that function with the frame's own
 * address or its creator's, and wrap and sheet put the result into an if. The JSON builders and
 * the matcher share key names, so both sides must change together. Nothing is stored; the text is
 * built from the entry on each call.
 */
#include "extensions/engine/ContentScriptGuard.h"

#include <nlohmann/json.hpp>

#include "extensions/engine/ContentScript.h"

namespace tolva {
namespace {

// The one port a pattern names, read from its text ("*" or none: any port).
nlohmann::json portOf(const MatchPattern& pattern) {
  // null stands for any port: the matcher compares ports only when the value is not null.
  if (pattern.matchesAllUrls() || pattern.scheme() == "file" || pattern.scheme() == "urn") return nullptr;
  const std::string& text = pattern.text();
  const auto start = text.find("://");
  if (start == std::string::npos) return nullptr;
  const std::string host = text.substr(start + 3, text.find('/', start + 3) - start - 3);
  const auto colon = host.rfind(':');
  // The colons of a bracketed IPv6 host are not a port separator: "[::1]" has no port, "[::1]:80"
  // has 80.
  if (colon == std::string::npos || host.back() == ']') return nullptr;
  const std::string digits = host.substr(colon + 1);
  // Five digits at most keep stoi within int, and a "*" fails the digit test and so means any
  // port.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return std::stoi(digits);
}

nlohmann::json patternData(const MatchPatternSet& set) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& pattern : set.patterns()) {
    // These keys are read in the script as p.all, p.scheme, p.host, p.sub and p.path. An empty
    // host there accepts whatever host the address has, but not a missing one, except for file and
    // urn.
    nlohmann::json entry = {{"all", pattern.matchesAllUrls()}, {"scheme", pattern.scheme()}, {"host", pattern.host()},
                            {"sub", pattern.matchesSubdomains()}, {"path", pattern.path()}};
    entry["port"] = portOf(pattern);
    list.push_back(std::move(entry));
  }
  return list;
}

// Just the texts travel; the script compiles them. There ? stands for one character, while in a
// pattern's path it is a literal question mark.
nlohmann::json globData(const std::vector<UrlGlob>& globs) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& glob : globs) list.push_back(glob.text());
  return list;
}

// The same reading of an address as MatchPattern's: scheme, host, port (the scheme's default when none
// is written), path with query, no fragment.
constexpr const char* testSource = R"JS(((rules) => {
  const special = /[\\^$.*+?()[\]{}|\/]/;
  const glob = (text, questionIsWild) => new RegExp('^' + Array.from(text, (c) => (c === '*' ? '[\\s\\S]*'
    : questionIsWild && c === '?' ? '[\\s\\S]' : special.test(c) ? '\\' + c : c)).join('') + '$');
  const web = ['http', 'https', 'ws', 'wss', 'ftp', 'file', 'urn'];
  const ports = {http: 80, ws: 80, https: 443, wss: 443, ftp: 21};
  const split = (url) => {
    const m = /^([a-zA-Z][a-zA-Z0-9+.-]*):([^#]*)/.exec(url);
    if (!m) return null;
    const scheme = m[1].toLowerCase();
    let rest = m[2];
    if (!rest.startsWith('//')) return {scheme, path: rest, hierarchical: false};
    rest = rest.slice(2);
    const end = rest.search(/[\/?]/);
    let authority = end < 0 ? rest : rest.slice(0, end);
    let path = end < 0 ? '/' : rest.slice(end);
    if (path[0] === '?') path = '/' + path;
    authority = authority.slice(authority.lastIndexOf('@') + 1);
    let host = authority, port = '';
    if (authority[0] === '[') {
      const close = authority.indexOf(']');
      if (close < 0) return null;
      host = authority.slice(0, close + 1);
      if (close + 1 < authority.length) {
        if (authority[close + 1] !== ':') return null;
        port = authority.slice(close + 2);
      }
    } else if (authority.lastIndexOf(':') >= 0) {
      host = authority.slice(0, authority.lastIndexOf(':'));
      port = authority.slice(authority.lastIndexOf(':') + 1);
    }
    host = host.toLowerCase().replace(/\.$/, '');
    let number = scheme in ports ? ports[scheme] : null;
    if (port) {
      if (!/^[0-9]{1,5}$/.test(port) || Number(port) > 65535) return null;
      number = Number(port);
    }
    return {scheme, host, port: number, path, hierarchical: true};
  };
  const matches = (p, url) => {
    const u = split(url);
    if (!u) return false;
    if (p.all) return web.includes(u.scheme);
    if (p.scheme === '*' ? u.scheme !== 'http' && u.scheme !== 'https' : u.scheme !== p.scheme) return false;
    if (p.scheme === 'urn') return !u.hierarchical && glob(p.path, false).test(u.path);
    if (!u.hierarchical) return false;
    if (p.scheme !== 'file') {
      if (p.host) {
        if (u.host !== p.host && !(p.sub && u.host.endsWith('.' + p.host))) return false;
      } else if (!u.host) {
        return false;
      }
      if (p.port !== null && u.port !== p.port) return false;
    }
    return glob(p.path, false).test(u.path);
  };
  return (url) => rules.matches.some((p) => matches(p, url)) && !rules.exclude.some((p) => matches(p, url)) &&
    (!rules.include.length || rules.include.some((g) => glob(g, true).test(url))) &&
    !rules.excludeGlobs.some((g) => glob(g, true).test(url));
})()JS";

// The frame's own address, or the address of the frame that made it; null when the entry does not reach it.
std::string condition(const ContentScript& entry) {
  // 2 lets about:, blob:, data: and filesystem: frames go by their creator, 1 only about: frames,
  // 0 none. The wider flag is tested first, so it wins when both are set.
  const int creator = entry.matchOriginAsFallback ? 2 : entry.matchAboutBlank ? 1 : 0;
  return "((test, creator) => {\n"
         "  const url = location.href;\n"
         "  const scheme = url.slice(0, url.indexOf(':')).toLowerCase();\n"
         "  if (scheme === 'about' || scheme === 'blob' || scheme === 'data' || scheme === 'filesystem') {\n"
         "    if (!creator || (scheme !== 'about' && creator < 2)) return false;\n"
         "    try {\n"
         "      return test((window !== window.top ? window.parent : window.opener).location.href);\n"
         "    } catch (e) {\n"
         "      return false;\n"
         "    }\n"
         "  }\n"
         "  return test(url);\n"
         "})(" + ContentScriptGuard::test(entry) + ", " + std::to_string(creator) + ")";
}

}  // namespace

// An entry with only match and exclude patterns answers false, unless one of the creator flags is
// set.
bool ContentScriptGuard::needed(const ContentScript& entry) {
  return !entry.includeGlobs.empty() || !entry.excludeGlobs.empty() || reachesCreatorFrames(entry);
}

bool ContentScriptGuard::reachesCreatorFrames(const ContentScript& entry) {
  return entry.matchAboutBlank || entry.matchOriginAsFallback;
}

std::string ContentScriptGuard::test(const ContentScript& entry) {
  // An empty include array means no limit, as in ContentScript::appliesTo; exclude patterns and
  // exclude globs each refuse on their own.
  const nlohmann::json rules = {{"matches", patternData(entry.matches)}, {"exclude", patternData(entry.excludeMatches)},
                                {"include", globData(entry.includeGlobs)}, {"excludeGlobs", globData(entry.excludeGlobs)}};
  // The source ends in the call's opening parenthesis: the rules are its argument.
  return testSource + rules.dump() + ")";
}

// The sources go in as code, unescaped. The line break after them keeps a trailing // comment from
// swallowing the closing brace.
std::string ContentScriptGuard::wrap(const ContentScript& entry, const std::string& sources) {
  return "if (" + condition(entry) + ") {\n" + sources + "\n}\n";
}

// The CSS goes in as a JSON string, so quotes, backslashes and line breaks can't end the literal
// early: a"b becomes "a\"b". The new list spreads the old one first, which keeps the sheets
// already adopted. The const lives in the if block, so several such scripts in one world do not
// clash over its name.
std::string ContentScriptGuard::sheet(const ContentScript& entry, const std::string& css) {
  // A sheet of the document's own list: a page that replaces the list drops it, as it would its own.
  return "if (" + condition(entry) + ") {\n"
         "  const sheet = new CSSStyleSheet();\n"
         "  sheet.replaceSync(" + nlohmann::json(css).dump() + ");\n"
         "  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];\n"
         "}\n";
}

}  // namespace tolva
