/*
 * Maps search engines to their stored names, shown names and address templates, and builds search
 * addresses from a query. The lookups share one table, rows; a custom engine counts only when
 * customEngineHost accepts its template, otherwise Google's row stands in. searchURL parses the
 * template with a marker in place of %s, then puts the escaped words in and parses the result
 * again. The parse helper refuses bad text instead of repairing it.
 */
#include "core/Engine.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tolva {

namespace {

// Stands in for "%s" while a template is parsed: "%s" is a broken percent escape that
// uriCharactersOnly refuses, whereas plain letters pass and come out unchanged.
constexpr const char* placeholder = "SEARCHWORDSGOHERE";

struct Row {
  Engine engine;
  const char* raw;
  const char* name;
  const char* templ;
};

// The first row is what row() falls back to, and allEngines lists the engines in this order.
constexpr Row rows[] = {
    {Engine::google, "google", "Google", "https://www.google.com/search?q=%s"},
    {Engine::duckduckgo, "duckduckgo", "DuckDuckGo", "https://duckduckgo.com/?q=%s"},
    {Engine::bing, "bing", "Bing", "https://www.bing.com/search?q=%s"},
    {Engine::ecosia, "ecosia", "Ecosia", "https://www.ecosia.org/search?q=%s"},
    {Engine::startpage, "startpage", "Startpage", "https://www.startpage.com/sp/search?query=%s"},
    {Engine::kagi, "kagi", "Kagi", "https://kagi.com/search?q=%s"},
    {Engine::brave, "brave", "Brave Search", "https://search.brave.com/search?q=%s"},
    {Engine::qwant, "qwant", "Qwant", "https://www.qwant.com/?q=%s"},
    {Engine::custom, "custom", "Google", "https://www.google.com/search?q=%s"},
};

const Row& row(Engine engine) {
  for (const auto& r : rows)
    if (r.engine == engine) return r;
  return rows[0];
}

std::string trim(const std::string& text) {
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty text is found at every position, so the loop below would never end.
  if (from.empty()) return text;
  // The search goes on behind the inserted text, so a replacement that itself contains `from` is
  // not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriFree>;

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Only what RFC 3986 allows in a URI: GUri itself lets spaces and raw bytes through.
bool uriCharactersOnly(const std::string& text) {
  static const std::string allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // A percent sign needs two hex digits after it: "%2" at the end of the text and "%zz" are
      // both refused.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (allowed.find(text[i]) == std::string::npos) {
      return false;
    }
  }
  return true;
}

// Strict parse: text the URL grammar does not allow is refused, and nothing is decoded or re-encoded.
UriPtr parse(const std::string& text) {
  if (text.empty() || !uriCharactersOnly(text)) return nullptr;
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

const char* rawValue(Engine engine) { return row(engine).raw; }

std::optional<Engine> engineFromRaw(const std::string& raw) {
  for (const auto& r : rows)
    if (raw == r.raw) return r.engine;
  return std::nullopt;
}

const std::vector<Engine>& allEngines() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Engine> all = [] {
    std::vector<Engine> out;
    for (const auto& r : rows) out.push_back(r.engine);
    return out;
  }();
  return all;
}

std::string engineName(Engine engine, const std::string& custom) {
  if (engine != Engine::custom) return row(engine).name;
  auto host = customEngineHost(custom);
  if (!host) return row(Engine::google).name;
  if (host->rfind("www.", 0) == 0) return host->substr(4);
  return *host;
}

std::string engineTemplate(Engine engine, const std::string& custom) {
  if (engine != Engine::custom) return row(engine).templ;
  std::string trimmed = trim(custom);
  if (customEngineHost(trimmed)) return trimmed;
  return row(Engine::google).templ;
}

std::optional<std::string> searchURL(const std::string& query, const std::string& templ) {
  std::string q = trim(query);
  if (q.empty()) return std::nullopt;
  // Checked with its full length, so a query with a NUL byte inside is refused instead of being
  // cut there by c_str() below.
  if (!g_utf8_validate(q.data(), static_cast<gssize>(q.size()), nullptr)) return std::nullopt;
  // No reserved characters allowed and no raw UTF-8: only the unreserved set stays as it is.
  char* escaped = g_uri_escape_string(q.c_str(), nullptr, FALSE);
  if (!escaped) return std::nullopt;
  // "c++ tips" is now "c%2B%2B%20tips", so no character of the query can end its parameter or
  // start another.
  std::string encoded(escaped);
  g_free(escaped);

  std::string marked = replaceAll(templ, "%s", placeholder);
  auto uri = parse(marked);
  if (!uri) return std::nullopt;
  char* absolute = g_uri_to_string(uri.get());
  // The words go in after the template was parsed, replacing each marker; the parse below then
  // checks the finished address as a whole.
  std::string text = replaceAll(absolute ? absolute : "", placeholder, encoded);
  g_free(absolute);
  if (!parse(text)) return std::nullopt;
  return text;
}

std::optional<std::string> customEngineHost(const std::string& templ) {
  std::string t = trim(templ);
  if (t.find("%s") == std::string::npos) return std::nullopt;
  auto first = parse(replaceAll(t, "%s", "a"));
  auto second = parse(replaceAll(t, "%s", "b"));
  if (!first || !second) return std::nullopt;
  const char* scheme = g_uri_get_scheme(first.get());
  std::string s = lower(scheme ? scheme : "");
  if (s != "http" && s != "https") return std::nullopt;
  const char* host = g_uri_get_host(first.get());
  const char* otherHost = g_uri_get_host(second.get());
  if (!host || !*host || !otherHost || std::string(host) != otherHost) return std::nullopt;
  return lower(host);
}

}  // namespace tolva
