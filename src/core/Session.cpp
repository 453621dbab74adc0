#include "core/Session.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/AtomicFile.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "core/UrlBits.h"
#include "core/WriteFailures.h"
#include "core/WriteQueue.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tolva {

namespace {

// Titles are cut to this many characters when written and when read back, as a page's live title is: a
// file written by hand cannot make the start take seconds or gigabytes. Addresses lose any password.
constexpr std::size_t titleLimit = 1024;

// At most `limit` characters of UTF-8 text, never cutting one in two.
std::string cutTitle(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == limit) return text.substr(0, i);
  }
  return text;
}

json toJson(const Session::Shape& shape) {
  json tabs = json::array();
  for (const auto& e : shape.tabs) {
    json entry = {{"url", UrlBits::withoutPassword(e.url)}, {"title", cutTitle(e.title, titleLimit)}};
    if (e.pin) entry["pin"] = *e.pin;
    if (e.name) entry["name"] = *e.name;
    tabs.push_back(std::move(entry));
  }
  return json{{"tabs", std::move(tabs)}, {"active", shape.active}};
}

// An optional text key: missing or null is none; any other kind makes the document unreadable.
bool optionalText(const json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The upper-case form of a UUID text; empty for anything else, so no other text reaches a file name.
std::string canonical(const std::string& space) {
  if (!Space::isUUID(space)) return {};
  std::string id = space;
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

// The shape's bytes for `file`; none, and the failure reported, when its text is not UTF-8: nothing is
// written then and the old file stays.
std::optional<std::string> encodedFor(const Session::Shape& shape, const fs::path& file) {
  try {
    return Session::encode(shape);
  } catch (...) {
    WriteFailures::shared().report(Store::session, file, WriteFailures::unencodable());
    return std::nullopt;
  }
}

}  // namespace

std::optional<fs::path> Session::url(const std::string& space) {
  std::string id = canonical(space);
  if (id.empty()) return std::nullopt;
  if (id == Space::defaultID) return Storage::supportFolder() / "session.json";
  return Storage::supportFolder() / ("session-" + id + ".json");
}

std::string Session::encode(const Shape& shape) { return toJson(shape).dump(); }

std::optional<Session::Shape> Session::decode(const json& document) {
  if (!document.is_object()) return std::nullopt;
  auto tabs = document.find("tabs");
  auto active = document.find("active");
  if (tabs == document.end() || !tabs->is_array()) return std::nullopt;
  if (active == document.end()) return std::nullopt;
  Shape shape;
  if (active->is_number_integer()) {
    shape.active = active->get<std::int64_t>();
  } else if (active->is_number_float()) {
    double v = active->get<double>();
    if (v != std::floor(v) || std::fabs(v) > 9.0e18) return std::nullopt;
    shape.active = static_cast<std::int64_t>(v);
  } else {
    return std::nullopt;
  }
  for (const auto& item : *tabs) {
    if (!item.is_object()) return std::nullopt;
    auto u = item.find("url");
    auto t = item.find("title");
    if (u == item.end() || !u->is_string() || t == item.end() || !t->is_string()) return std::nullopt;
    Entry entry{UrlBits::withoutPassword(u->get<std::string>()), cutTitle(t->get_ref<const std::string&>(), titleLimit),
                std::nullopt, std::nullopt};
    if (!optionalText(item, "pin", entry.pin) || !optionalText(item, "name", entry.name)) return std::nullopt;
    shape.tabs.push_back(std::move(entry));
  }
  return shape;
}

void Session::write(const Shape& shape, const fs::path& file) {
  auto bytes = encodedFor(shape, file);
  if (!bytes) return;
  auto written = AtomicFile::write(file, *bytes);
  if (!written) WriteFailures::shared().report(Store::session, file, written.error().message);
}

void Session::save(bool sync, const std::string& space, std::vector<Entry> tabs, std::int64_t active) {
  auto file = url(space);
  if (!file) return;
  Shape shape{std::move(tabs), active};
  if (sync) {
    // Drops any queued write of this file and waits for one in flight, so this state is the one that stays.
    if (auto bytes = encodedFor(shape, *file)) WriteQueue::shared().writeNow(*file, *bytes, Store::session);
    return;
  }
  WriteQueue::shared().write(*file, [shape = std::move(shape)] { return encode(shape); }, Store::session);
}

void Session::remove(const std::string& space) {
  if (canonical(space) == Space::defaultID) return;
  auto file = url(space);
  if (!file) return;
  // A queued save of that space must not bring the file back after it is gone.
  WriteQueue::shared().flush();
  std::error_code ec;
  fs::remove(*file, ec);
}

Session::Reading Session::read(const std::string& space) {
  Reading reading;
  auto file = url(space);
  if (!file) return reading;
  std::error_code ec;
  if (!fs::exists(*file, ec)) return reading;
  auto document = AtomicFile::loadJson(*file);  // moves a file that does not parse aside
  if (!document) {
    reading.found = Found::unreadable;
    return reading;
  }
  auto shape = decode(*document);
  if (!shape) {
    Storage::quarantine(*file);
    reading.found = Found::unreadable;
    return reading;
  }
  reading.found = Found::read;
  reading.shape = std::move(*shape);
  return reading;
}

}  // namespace tolva
