/*
 * Keeps visited pages in a map from a lower-cased address key to a visit holding title, count and
 * last time, and answers searches and address suggestions from it. New visits, later titles and
 * imported entries all go into that map, and touched() then drops the cached recent list and tells
 * listeners. Recording and retitling start a delayed write, while clearing and forgetting write
 * immediately. Only the heaviest visits reach the file; the map in memory is not trimmed. load()
 * replaces the whole map, so it belongs before any recording.
 */
#include "places/History.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/Address.h"
#include "core/AtomicFile.h"
#include "core/ShownText.h"
#include "core/UrlBits.h"
#include "core/Clock.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"
#include "places/KnownSites.h"
#include "places/PlaceText.h"

namespace tolva {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Full Unicode lowering needs valid UTF-8. Pure ASCII takes the short path, and invalid text has
// just its ASCII letters lowered, with the other bytes kept as they are.
std::string utf8Lower(std::string_view s) {
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
    return out;
  }
  char* down = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out = down ? down : "";
  g_free(down);
  return out;
}

// Counts code points, so a two-letter query in a non-Latin script counts as 2 and not as its byte
// length. Invalid UTF-8 falls back to bytes.
size_t characters(std::string_view s) {
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s.size();
  return static_cast<size_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

// Spaces and tabs, the Unicode space separators included; not line breaks.
bool isQuerySpace(gunichar ch) { return ch == '\t' || g_unichar_type(ch) == G_UNICODE_SPACE_SEPARATOR; }

// Invalid UTF-8 is returned untrimmed, because the GLib calls below may step only through valid
// text. Whole characters are removed, so a no-break space loses both of its bytes. The result is a
// view into the caller's text.
std::string_view trimQuery(std::string_view s) {
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
  while (!s.empty()) {
    gunichar ch = g_utf8_get_char(s.data());
    if (!isQuerySpace(ch)) break;
    s.remove_prefix(static_cast<size_t>(g_utf8_next_char(s.data()) - s.data()));
  }
  while (!s.empty()) {
    const char* last = g_utf8_find_prev_char(s.data(), s.data() + s.size());
    if (!last || !isQuerySpace(g_utf8_get_char(last))) break;
    s.remove_suffix(static_cast<size_t>(s.data() + s.size() - last));
  }
  return s;
}

// Defaults describe an address that did not parse. A port of -1 with ok set means that the address
// names none.
struct Parsed {
  std::string scheme;
  std::string host;
  int port = -1;
  bool ok = false;
};

// The view is copied first because GLib needs a terminated string. Scheme and host belong to the
// GUri, so they are copied out before it is released.
Parsed parse(std::string_view url) {
  Parsed out;
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return out;
  out.ok = true;
  out.scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  out.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  out.port = g_uri_get_port(uri);
  g_uri_unref(uri);
  return out;
}

bool parses(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  g_uri_unref(uri);
  return true;
}

std::string rootKey(const std::string& host) {
  std::string h = host;
  if (startsWith(h, "www.")) h.erase(0, 4);
  return utf8Lower(h);
}

// The root page of a visited page's site, on the scheme and port the page was reached on.
std::string rootAddress(const Parsed& page, const std::string& key) {
  // GLib reports an IPv6 host without brackets, so a key with a colon gets them back: "::1"
  // becomes "[::1]".
  std::string host = key.find(':') != std::string::npos ? "[" + key + "]" : key;
  std::string url = page.scheme + "://" + host;
  if (page.port > 0) url += ":" + std::to_string(page.port);
  return url + "/";
}

// A typed port splits off the query: "127.0.0.1:8765/ga" asks for the key "127.0.0.1/ga" on port 8765. The
// port text is matched as typed so far unless a path follows it. IPv6 hosts never carry one here.
struct PortQuery {
  std::string bare;
  std::string port;
  bool whole = false;  // a "/" or "?" follows the port
};

// Returns nullopt, leaving the query to be matched as it stands, when there is no colon, nothing
// before it, a second colon, or a non-digit after it. "localhost:" does split, with an empty port
// text.
std::optional<PortQuery> splitPort(const std::string& q) {
  // A missing character gives npos, the largest value, so min picks whichever separator exists and
  // stays npos when neither does.
  const size_t end = std::min(q.find('/'), q.find('?'));
  const std::string head = q.substr(0, end);
  const size_t colon = head.find(':');
  if (colon == std::string::npos || colon == 0 || head.find(':', colon + 1) != std::string::npos) return std::nullopt;
  const std::string port = head.substr(colon + 1);
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  PortQuery out{head.substr(0, colon) + (end == std::string::npos ? "" : q.substr(end)), port,
                end != std::string::npos};
  return out;
}

// "87" fits port 8765 while it is still being typed, but "87/" does not. An empty, unfinished port
// text fits any address with an explicit port; an address without one is refused.
bool portFits(const PortQuery& asked, int port) {
  if (port < 0) return false;
  const std::string text = std::to_string(port);
  return asked.whole ? text == asked.port : startsWith(text, asked.port);
}

History::Trace traceOf(const History::Visit& v) { return {v.key, v.title, v.url, v.last, v.count}; }

// Keeps out the bare site roots that record() adds without a title. They still count in
// suggestions, and become listed once they get a title.
bool listed(const History::Visit& v) { return !v.title.empty() || v.key.find('/') != std::string::npos; }

}  // namespace

History::History() : History(Storage::supportFolder() / "history.json", Clock::main()) {}

// Reads nothing from disk; the history stays empty until load() or a new entry.
History::History(std::filesystem::path file, Clock& clock) : file_(std::move(file)), clock_(clock) {}

// Writes a save that is still waiting and cancels its timer, whose callback uses this object.
History::~History() { flush(); }

// The query is appended in its original case after the lowered part, so "?id=A" and "?id=a" are
// separate visits. An address that does not parse gets a key without this step.
std::string History::visitKey(std::string_view url) {
  std::string key = utf8Lower(Address::shortTitle(url));
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri) {
    if (const char* query = g_uri_get_query(uri)) key += "?" + std::string(query);
    g_uri_unref(uri);
  }
  return key;
}

std::string History::normalize(std::string_view text) {
  std::string q = utf8Lower(trimQuery(text));
  if (startsWith(q, "https://")) q.erase(0, 8);
  if (startsWith(q, "http://")) q.erase(0, 7);
  if (startsWith(q, "www.")) q.erase(0, 4);
  return q;
}

// For "en.wikipedia.org", "en" scores 6, "wiki" scores 3 as the start after the first dot, and
// "ped" scores 2 as an inner match. A lone "p" scores nothing, since one character would match
// inside too many hosts. An empty query would match everything, so the caller must reject it
// first.
std::optional<double> History::knownScore(std::string_view host, std::string_view query) {
  if (startsWith(host, query)) return 6.0;
  std::string_view head = host.substr(0, host.find('/'));
  if (size_t dot = head.find('.'); dot != std::string_view::npos && startsWith(head.substr(dot + 1), query))
    return 3.0;
  if (characters(query) < 2) return std::nullopt;
  if (head.find(query) != std::string_view::npos) return 2.0;
  return std::nullopt;
}

// Merges entries that share a key: counts are combined, and the address and title come from the
// later visit, or from the first one on equal times. Counts 3 at time 100 and 2 at time 200 give
// the second entry with count 5.
std::unordered_map<std::string, History::Visit> History::keyed(
    const std::vector<std::pair<std::string, Visit>>& pairs) {
  std::unordered_map<std::string, Visit> out;
  out.reserve(pairs.size());
  for (const auto& [key, visit] : pairs) {
    auto [it, inserted] = out.try_emplace(key, visit);
    if (inserted) continue;
    Visit& kept = it->second;
    // Taken before the assignment below, which overwrites the count.
    std::int64_t sum = PlaceText::count(kept.count, visit.count);
    if (visit.last > kept.last) kept = visit;
    kept.count = sum;
  }
  return out;
}

// The count fades by a factor of e every 30 days: 10 visits last made 30 days ago weigh about 3.7.
// A last time in the future, as after a clock change, gets no decay and no boost.
double History::weight(const Visit& visit, double now) {
  double days = (now - visit.last) / 86400.0;
  double decay = days >= 0 ? std::exp(-days / 30.0) : 1.0;
  return static_cast<double>(visit.count) * decay;
}

// Sorts pointers and copies just the entries that are kept. The pointers refer into the map, which
// must not change meanwhile.
std::vector<History::Visit> History::heaviest(const std::unordered_map<std::string, Visit>& visits, double now) {
  std::vector<std::pair<double, const Visit*>> weighed;
  weighed.reserve(visits.size());
  for (const auto& [key, visit] : visits) weighed.emplace_back(weight(visit, now), &visit);
  auto heavierFirst = [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->key < b.second->key;  // a fixed order among equals
  };
  size_t keep = std::min(cap, weighed.size());
  std::partial_sort(weighed.begin(), weighed.begin() + static_cast<std::ptrdiff_t>(keep), weighed.end(),
                    heavierFirst);
  std::vector<Visit> out;
  out.reserve(keep);
  for (size_t i = 0; i < keep; ++i) out.push_back(*weighed[i].second);
  return out;
}

std::string History::encode(const std::vector<Visit>& visits) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& v : visits) {
    nlohmann::ordered_json entry;
    entry["url"] = v.url;
    entry["key"] = v.key;
    entry["title"] = v.title;
    entry["count"] = v.count;
    // The file counts seconds from a different starting point than memory does; decode() adds the
    // same offset back.
    entry["last"] = v.last - referenceDateOffset;
    array.push_back(std::move(entry));
  }
  // Titles come from pages: text that is not UTF-8 is replaced rather than failing the whole write.
  return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// One malformed entry rejects the whole document, so that load() moves the file aside instead of
// later overwriting it with a partial history. An entry whose address does not fit is merely
// skipped.
std::optional<std::vector<History::Visit>> History::decode(const nlohmann::json& document) {
  if (!document.is_array()) return std::nullopt;
  std::vector<Visit> out;
  out.reserve(document.size());
  for (const auto& entry : document) {
    if (!entry.is_object()) return std::nullopt;
    auto url = entry.find("url");
    auto key = entry.find("key");
    auto title = entry.find("title");
    auto count = entry.find("count");
    auto last = entry.find("last");
    if (url == entry.end() || !url->is_string() || key == entry.end() || !key->is_string() ||
        title == entry.end() || !title->is_string() || count == entry.end() || !count->is_number_integer() ||
        last == entry.end() || !last->is_number())
      return std::nullopt;
    // A file written before the bounds, or by hand, is held to them too.
    if (!PlaceText::addressFits(url->get_ref<const std::string&>())) continue;
    Visit v;
    v.url = url->get<std::string>();
    v.key = key->get<std::string>();
    v.title = PlaceText::title(ShownText::plain(title->get_ref<const std::string&>()));
    // The parser stores non-negative integers as unsigned. Limiting the value before the cast
    // keeps a huge number from turning negative.
    v.count = count->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                count->get<std::uint64_t>(), PlaceText::countLimit))
                                          : PlaceText::count(count->get<std::int64_t>());
    double seconds = last->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    v.last = seconds + referenceDateOffset;
    out.push_back(std::move(v));
  }
  return out;
}

void History::load() {
  // A long-kept history is large, yet nothing near this.
  auto document = AtomicFile::loadJson(file_, std::size_t(512) << 20);  // sets aside a file that does not parse
  if (!document) return;
  auto decoded = decode(*document);
  if (!decoded) {
    g_warning("history: %s holds no readable history; moved aside", file_.c_str());
    Storage::quarantine(file_);
    return;
  }
  std::vector<std::pair<std::string, Visit>> pairs;
  pairs.reserve(decoded->size());
  for (auto& v : *decoded) {
    // The key is worked out again from the address, so entries follow the current key rules and
    // not the ones in force when they were written. Two entries may then share a key, which
    // keyed() merges. An address that does not parse keeps its stored key.
    if (parses(v.url)) v.key = visitKey(v.url);
    std::string key = v.key;
    pairs.emplace_back(std::move(key), std::move(v));
  }
  visits_ = keyed(pairs);
  touched();
}

// The cache goes first, so a listener that calls recent() gets the new list.
void History::touched() {
  recentCache_.reset();
  changed.emit();
}

// Counts one visit to a web page and, when the page lies below the site's root, one to the root as
// well, so that the bare host rises in suggestions with every page read there. Addresses other
// than http and https are ignored.
void History::record(const std::string& url, const std::string& given) {
  if (!PlaceText::addressFits(url)) return;
  const std::string title = PlaceText::title(ShownText::plain(given));
  Parsed page = parse(url);
  if (!page.ok || (page.scheme != "http" && page.scheme != "https")) return;
  std::string key = visitKey(url);
  if (key.empty()) return;

  if (!page.host.empty() && key.find('/') != std::string::npos) {
    std::string root = rootKey(page.host);
    auto it = visits_.find(root);
    if (it == visits_.end())
      it = visits_.emplace(root, Visit{rootAddress(page, root), root, "", 0, clock_.wallNow()}).first;
    it->second.count = PlaceText::count(it->second.count, 1);
    it->second.last = clock_.wallNow();
    touched();
  }

  std::string absolute = UrlBits::withoutPassword(url);
  // Looked up only now, since adding the root may have rehashed the map and the signal has run
  // listeners.
  auto it = visits_.find(key);
  if (it != visits_.end()) {
    it->second.count = PlaceText::count(it->second.count, 1);
    it->second.last = clock_.wallNow();
    it->second.url = absolute;
    // An empty title leaves the one already known in place.
    if (!title.empty()) it->second.title = title;
  } else {
    visits_.emplace(key, Visit{absolute, key, title, 1, clock_.wallNow()});
  }
  touched();
  save();
}

// For a title that arrives after the visit was recorded. Count and time stay as they are, and an
// unknown page, an empty title or an unchanged one causes neither a signal nor a write.
void History::retitle(const std::string& url, const std::string& given) {
  const std::string title = PlaceText::title(ShownText::plain(given));
  if (title.empty()) return;
  auto it = visits_.find(visitKey(url));
  if (it == visits_.end() || it->second.title == title) return;
  it->second.title = title;
  touched();
  save();
}

// Merges an entry with its own count and time: 4 visits last at 100, absorbing 3 last at 50,
// become 7 last at 100. An existing address and non-empty title win, and the site's root is not
// counted. No save is started here; the entries reach the file with the next write.
void History::absorb(const std::string& url, const std::string& given, std::int64_t count, double last) {
  if (!PlaceText::addressFits(url)) return;
  const std::string title = PlaceText::title(ShownText::plain(given));
  Parsed page = parse(url);
  if (!page.ok || (page.scheme != "http" && page.scheme != "https")) return;
  std::string key = visitKey(url);
  if (key.empty()) return;
  auto it = visits_.find(key);
  if (it != visits_.end()) {
    it->second.count = PlaceText::count(it->second.count, count);
    if (last > it->second.last) it->second.last = last;
    if (it->second.title.empty()) it->second.title = title;
  } else {
    visits_.emplace(key, Visit{UrlBits::withoutPassword(url), key, title, PlaceText::count(count), last});
  }
  touched();
}

void History::clear() {
  visits_.clear();
  touched();
  writeAtOnce();
}

// Removes exactly this key. Other pages of the site and the count of its root stay. Written
// without the usual delay, so the entry does not linger in the file.
void History::forget(const std::string& key) {
  visits_.erase(key);
  touched();
  writeAtOnce();
}

// An empty query matches every listed visit. The address is parsed last, after the cheaper tests
// have thinned out the entries.
std::vector<History::Trace> History::traces(std::string_view query) const {
  std::string q = utf8Lower(trimQuery(query));
  std::vector<Trace> out;
  for (const auto& [key, v] : visits_) {
    if (!listed(v)) continue;
    if (!q.empty() && key.find(q) == std::string::npos && utf8Lower(v.title).find(q) == std::string::npos)
      continue;
    if (!parses(v.url)) continue;
    out.push_back(traceOf(v));
  }
  // Newest first; the key settles equal times, because the hash map has no dependable order of its
  // own.
  std::sort(out.begin(), out.end(), [](const Trace& a, const Trace& b) {
    if (a.last != b.last) return a.last > b.last;
    return a.key < b.key;
  });
  return out;
}

// Built on first use and kept until touched() drops it. The reference points into that cache, so
// it must not be held across a change to the history.
const std::vector<History::Trace>& History::recent() {
  if (!recentCache_) {
    auto all = traces("");
    if (all.size() > recentLimit) all.resize(recentLimit);
    recentCache_ = std::move(all);
  }
  return *recentCache_;
}

std::vector<Suggestion> History::suggestions(std::string_view text, std::size_t limit) const {
  std::string q = normalize(text);
  if (q.empty() || limit == 0) return {};
  // With a port typed, only pages visited on that port are offered; popular sites have none.
  const auto asked = splitPort(q);
  if (asked) q = asked->bare;
  if (q.empty()) return {};
  const size_t qLength = characters(q);
  const double now = clock_.wallNow();

  // Scored candidates stay light; offers are built only for the few that are kept.
  struct Scored {
    double score;
    size_t length;
    int rank;  // history first (-1), then the table in its order
    const Visit* visit;
    const KnownSite* site;
  };
  std::vector<Scored> scored;
  for (const auto& [k, v] : visits_) {
    double bonus;
    std::string_view host = std::string_view(k).substr(0, k.find('/'));
    size_t dot = host.find('.');
    // The smallest bonus for a visit equals the best knownScore, 6, so visited pages tend to lead.
    // For "exa", "example.com" with 5 visits just now scores 10 + 5 + 1.5 = 16.5, and
    // "example.com/a" with the same visits scores 15.
    if (startsWith(k, q)) bonus = 10;
    else if (dot != std::string_view::npos && startsWith(host.substr(dot + 1), q)) bonus = 7;
    else if (qLength >= 2 && host.find(q) != std::string_view::npos) bonus = 6;
    else continue;
    // Tested after the text match, because it parses the address.
    if (asked && !portFits(*asked, parse(v.url).port)) continue;
    double days = (now - v.last) / 86400.0;
    double decay = days >= 0 ? std::exp(-days / 30.0) : 1.0;
    double root = k.find('/') == std::string::npos ? 1.5 : 0.0;
    double score = (bonus + decay * static_cast<double>(v.count)) + root;
    scored.push_back({score, characters(k), -1, &v, nullptr});
  }
  const auto& table = knownSites();
  for (size_t i = 0; i < table.size() && !asked; ++i) {
    // A popular site that was visited already competes as a visit; without this it could be
    // offered twice.
    if (visits_.count(std::string(table[i].host))) continue;
    auto score = knownScore(table[i].host, q);
    if (!score) continue;
    scored.push_back({*score, characters(table[i].host), static_cast<int>(i), nullptr, &table[i]});
  }
  // On equal scores the shorter text wins, then history over the table. Visits share rank -1, so
  // their keys decide last; table entries differ in rank.
  auto better = [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.length != b.length) return a.length < b.length;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.visit && b.visit && a.visit->key < b.visit->key;
  };
  std::sort(scored.begin(), scored.end(), better);
  std::vector<Suggestion> out;
  for (const auto& candidate : scored) {
    if (out.size() >= limit) break;
    if (candidate.visit) {
      const Visit& v = *candidate.visit;
      if (!parses(v.url)) continue;  // kept in the store, never offered
      out.push_back(Suggestion{v.key, v.title, v.url, Suggestion::Kind::visited, {}});
    } else {
      std::string url = "https://" + std::string(candidate.site->host);
      if (!parses(url)) continue;
      out.push_back(Suggestion{std::string(candidate.site->host), std::string(candidate.site->title), url,
                               Suggestion::Kind::known, {}});
    }
  }
  return out;
}

// The first change starts the timer and later ones join it. The snapshot is taken when the timer
// fires, so it includes them, and the write gets its own copy that further changes cannot disturb.
void History::save() {
  if (saveTimer_.pending()) return;
  saveTimer_ = clock_.after(saveDelay, [this] {
    auto kept = heaviest(visits_, clock_.wallNow());
    WriteQueue::shared().write(file_, [kept = std::move(kept)] { return encode(kept); }, Store::history);
  });
}

// Does nothing unless a delayed save is waiting. The timer is cancelled so that the same state is
// not written again.
void History::flush() {
  if (!saveTimer_.pending()) return;
  saveTimer_.cancel();
  WriteQueue::shared().writeNow(file_, encode(heaviest(visits_, clock_.wallNow())), Store::history);
}

// Writes even when no save is waiting. A waiting one is dropped, since this write covers its
// changes.
void History::writeAtOnce() {
  saveTimer_.cancel();
  WriteQueue::shared().writeNow(file_, encode(heaviest(visits_, clock_.wallNow())), Store::history);
}

}  // namespace tolva
