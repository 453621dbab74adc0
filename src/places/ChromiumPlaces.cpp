/*
 * Reads another browser's profile files and turns them into bookmarks, visited pages and icon
 * bytes. Bookmarks come from a JSON tree walked by node() and nodes(), which call each other for
 * folders; history and icons come from SQL queries on a CopiedDatabase. The per-file readers
 * return nullopt on failure, and the functions that loop over the profiles turn that into a count
 * in `unread` and go on. Bookmarks and history both pass their addresses through webAddress().
 */
#include "places/ChromiumPlaces.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/JsonText.h"
#include "places/PlaceText.h"
#include "platform/CopiedDatabase.h"

namespace tolva {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Owns one prepared statement. When preparing fails `s` stays null, so callers test it before use;
// sqlite3_finalize accepts null. Declare it after the database it uses, so that it is finalized
// before the database goes away.
struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

std::string text(sqlite3_stmt* s, int column) {
  // All of it: a title may hold a NUL, and what follows it is part of the title too.
  const unsigned char* t = sqlite3_column_text(s, column);
  // The byte count is asked for after sqlite3_column_text, so it measures the UTF-8 text which
  // that call produced. A NULL column gives an empty string.
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
           : std::string();
}

std::vector<Bookmark> nodes(const json& children);

// One JSON node as a bookmark; nullopt drops it from its parent without failing the file. That
// happens for an unknown type, a link without a string "url", or an address that is too long or
// not a web address. A missing name only leaves the title empty.
std::optional<Bookmark> node(const json& n) {
  if (!n.is_object() || !n.contains("type") || !n["type"].is_string()) return std::nullopt;
  std::string title = PlaceText::title(n.contains("name") && n["name"].is_string() ? n["name"].get_ref<const std::string&>() : "");
  const std::string type = n["type"].get<std::string>();
  if (type == "folder")
    return Bookmark::folder(title, nodes(n.contains("children") ? n["children"] : json()));
  if (type != "url" || !n.contains("url") || !n["url"].is_string()) return std::nullopt;
  const std::string url = n["url"].get<std::string>();
  if (!PlaceText::addressFits(url) || !ChromiumPlaces::webAddress(url)) return std::nullopt;
  return Bookmark::link(title, url);
}

std::vector<Bookmark> nodes(const json& children) {
  std::vector<Bookmark> out;
  // A folder whose "children" is missing or no array therefore becomes an empty folder.
  if (!children.is_array()) return out;
  for (const auto& child : children)
    if (auto made = node(child)) out.push_back(std::move(*made));
  return out;
}

// Anything at all in that place, a dangling link too: its absence is no failure, anything else is.
bool present(const fs::path& file) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(file, ec));
}

std::string hostOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  std::string scheme = g_uri_get_scheme(uri);
  g_uri_unref(uri);
  gchar* lower = g_ascii_strdown(host.c_str(), -1);
  host = lower;
  g_free(lower);
  return host;
}

}  // namespace

bool ChromiumPlaces::webAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  // Copied, because the string belongs to `uri` and is gone after the unref.
  const std::string scheme = g_uri_get_scheme(uri);
  const bool hasHost = g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  return (scheme == "http" || scheme == "https") && hasHost;
}

std::optional<std::vector<Bookmark>> ChromiumPlaces::bookmarksIn(const fs::path& file) {
  // Another program's folder: only a regular file, and not an endless one, is read.
  const auto text = AtomicFile::read(file);
  if (!text) return std::nullopt;
  json document = JsonText::parse(*text);
  // Only these checks fail the file. A missing or odd root below is skipped, so the result may be
  // an empty list, which is not counted as unread.
  if (!document.is_object() || !document.contains("roots") || !document["roots"].is_object()) return std::nullopt;
  const json& roots = document["roots"];
  std::vector<Bookmark> out;
  if (roots.contains("bookmark_bar") && roots["bookmark_bar"].is_object() && roots["bookmark_bar"].contains("children"))
    for (auto& n : nodes(roots["bookmark_bar"]["children"])) out.push_back(std::move(n));
  for (auto [key, title] : {std::pair{"other", "Other"}, {"synced", "Mobile"}}) {
    if (!roots.contains(key) || !roots[key].is_object() || !roots[key].contains("children")) continue;
    auto children = nodes(roots[key]["children"]);
    // Tested after filtering: a root holding nothing but dropped links gets no folder.
    if (!children.empty()) out.push_back(Bookmark::folder(title, std::move(children)));
  }
  return out;
}

std::vector<Bookmark> ChromiumPlaces::bookmarks(const ChromiumSource& source, int* unread) {
  std::vector<Bookmark> out;
  for (const auto& profile : source.profiles()) {
    const fs::path file = profile.folder / "Bookmarks";
    if (!present(file)) continue;
    if (auto read = bookmarksIn(file))
      for (auto& n : *read) out.push_back(std::move(n));
    else if (unread)
      ++*unread;
  }
  return out;
}

std::optional<std::vector<ChromiumPlaces::Place>> ChromiumPlaces::placesIn(const fs::path& file, std::size_t limit,
                                                                         double now) {
  CopiedDatabase copy(file);
  if (!copy.db()) return std::nullopt;
  const std::string sql =
      "SELECT url, title, visit_count, last_visit_time FROM urls\n"
      "WHERE hidden = 0 AND visit_count > 0\n"
      "ORDER BY last_visit_time DESC LIMIT ?";
  Statement query(copy.db(), sql.c_str());
  if (!query.s) return std::nullopt;
  // The limit counts rows before the checks below. With a limit of 100 and 10 rows dropped, 90
  // places come back even if the table holds more.
  sqlite3_bind_int64(query.s, 1, static_cast<sqlite3_int64>(limit));
  std::vector<Place> out;
  int step;
  while ((step = sqlite3_step(query.s)) == SQLITE_ROW) {
    if (sqlite3_column_type(query.s, 0) == SQLITE_NULL) continue;
    // The other browser's own columns, however long or large: held to what a visited page gets.
    if (static_cast<std::size_t>(sqlite3_column_bytes(query.s, 0)) > PlaceText::addressLimit) continue;
    Place place{text(query.s, 0), PlaceText::title(text(query.s, 1)), sqlite3_column_int64(query.s, 2), now};
    if (!webAddress(place.url)) continue;
    // PlaceText::count may change the number, so the lower bound of 1 is applied after it.
    place.count = std::max<std::int64_t>(PlaceText::count(place.count), 1);
    const sqlite3_int64 last = sqlite3_column_int64(query.s, 3);
    // A row without a time keeps `now` from the line that built it.
    if (last >= 1) place.last = ChromiumSource::secondsSince1970(last);
    out.push_back(std::move(place));
  }
  // The loop also ends on an error. The rows read so far are then given up, so a partial list is
  // not taken for the whole history.
  if (step != SQLITE_DONE) return std::nullopt;
  return out;
}

std::vector<ChromiumPlaces::Place> ChromiumPlaces::history(const ChromiumSource& source, std::size_t limit,
                                                           int* unread) {
  const double now = static_cast<double>(g_get_real_time()) / 1e6;
  std::vector<Place> out;
  for (const auto& profile : source.profiles()) {
    const fs::path file = profile.folder / "History";
    if (!present(file)) continue;
    // Each profile is asked for the full limit, since the newest pages may all be in one. With a
    // limit of 3 and times 9, 8, 7 and 6, 5, 4, six rows are merged and 9, 8, 7 remain.
    if (auto read = placesIn(file, limit, now))
      for (auto& p : *read) out.push_back(std::move(p));
    else if (unread)
      ++*unread;
  }
  // Stable, so pages with equal times stay in profile order. A page visited in two profiles stays
  // in the list twice.
  std::stable_sort(out.begin(), out.end(), [](const Place& a, const Place& b) { return a.last > b.last; });
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::map<std::string, std::string> ChromiumPlaces::icons(const std::vector<std::string>& urls,
                                                         const ChromiumSource& source, std::size_t limit) {
  std::vector<std::pair<std::string, std::string>> picked;  // host, page
  for (const auto& url : urls) {
    if (picked.size() >= limit) break;
    const std::string host = hostOf(url);
    if (host.empty()) continue;
    // The first page of a host stands for it; later ones do not count towards the limit.
    if (std::any_of(picked.begin(), picked.end(), [&](const auto& p) { return p.first == host; })) continue;
    picked.emplace_back(host, url);
  }
  std::map<std::string, std::string> out;
  if (picked.empty()) return out;
  for (const auto& profile : source.profiles()) {
    if (!fs::exists(profile.folder / "Favicons")) continue;
    CopiedDatabase copy(profile.folder / "Favicons");
    if (!copy.db()) continue;
    Statement query(copy.db(),
                    "SELECT b.image_data FROM icon_mapping m\n"
                    "JOIN favicon_bitmaps b ON b.icon_id = m.icon_id\n"
                    "WHERE m.page_url = ? AND b.width BETWEEN 16 AND 256\n"
                    "ORDER BY b.width DESC LIMIT 1");
    if (!query.s) continue;
    for (const auto& [host, page] : picked) {
      if (out.count(host)) continue;
      std::vector<std::string> candidates{page};
      GUri* uri = g_uri_parse(page.c_str(), G_URI_FLAGS_ENCODED, nullptr);
      if (uri) {
        if (g_uri_get_host(uri)) candidates.push_back(std::string(g_uri_get_scheme(uri)) + "://" + g_uri_get_host(uri) + "/");
        g_uri_unref(uri);
      }
      for (const auto& candidate : candidates) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes first, also after a candidate that found nothing.
        sqlite3_reset(query.s);
        sqlite3_bind_text(query.s, 1, candidate.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(query.s) != SQLITE_ROW) continue;
        const void* blob = sqlite3_column_blob(query.s, 0);
        const int bytes = sqlite3_column_bytes(query.s, 0);
        if (!blob || bytes <= 60) continue;
        // The blob belongs to the statement and lasts only until the next reset or step, so its
        // bytes are copied here.
        out[host] = std::string(static_cast<const char*>(blob), static_cast<size_t>(bytes));
        break;
      }
    }
  }
  return out;
}

}  // namespace tolva
