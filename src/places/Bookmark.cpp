#include "places/Bookmark.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/Address.h"
#include "core/ShownText.h"
#include "core/Space.h"

namespace tolva {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

nlohmann::ordered_json toJson(const Bookmark& node) {
  nlohmann::ordered_json out;
  out["id"] = node.id;
  out["title"] = node.title;
  if (node.url) out["url"] = *node.url;
  if (node.children) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& child : *node.children) list.push_back(toJson(child));
    out["children"] = std::move(list);
  }
  if (node.importedFrom) out["importedFrom"] = *node.importedFrom;
  return out;
}

std::optional<Bookmark> fromJson(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  auto id = object.find("id");
  auto title = object.find("title");
  if (id == object.end() || !id->is_string() || title == object.end() || !title->is_string()) return std::nullopt;
  Bookmark node;
  node.id = Bookmark::canonicalID(id->get<std::string>());
  if (node.id.empty()) return std::nullopt;
  node.title = title->get<std::string>();
  auto url = object.find("url");
  if (url != object.end() && !url->is_null()) {
    if (!url->is_string()) return std::nullopt;
    node.url = url->get<std::string>();
  }
  auto children = object.find("children");
  if (children != object.end() && !children->is_null()) {
    if (!children->is_array()) return std::nullopt;
    std::vector<Bookmark> list;
    list.reserve(children->size());
    for (const auto& child : *children) {
      auto decoded = fromJson(child);
      if (!decoded) return std::nullopt;
      list.push_back(std::move(*decoded));
    }
    node.children = std::move(list);
  }
  // Our own marker: a value of another kind is treated as absent rather than losing the tree over it.
  auto source = object.find("importedFrom");
  if (source != object.end() && source->is_string()) node.importedFrom = source->get<std::string>();
  return node;
}

}  // namespace

Bookmark Bookmark::link(const std::string& title, const std::string& url) {
  return Bookmark{newID(), title.empty() ? Address::shortTitle(url) : ShownText::plain(title), url, std::nullopt, std::nullopt};
}

Bookmark Bookmark::folder(const std::string& name, std::vector<Bookmark> children) {
  return Bookmark{newID(), ShownText::plain(name), std::nullopt, std::move(children), std::nullopt};
}

bool Bookmark::parses(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  g_uri_unref(uri);
  return true;
}

bool Bookmark::openable(const std::string& url) {
  // Engines drop tabs and line breaks inside addresses ("java\nscript:" runs as script), and a whole
  // address never holds white space or control characters: refuse them outright.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  std::string scheme = lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
  const char* host = g_uri_get_host(uri);
  bool hasHost = host && *host;
  g_uri_unref(uri);
  if (scheme == "http" || scheme == "https") return hasHost;
  if (scheme == "file") return true;
  return lower(url) == "about:blank";
}

std::string Bookmark::encode(const std::vector<Bookmark>& roots) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& node : roots) array.push_back(toJson(node));
  std::string compact = array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The file has always escaped "/" and the library cannot. In compact output a "/" occurs only inside
  // strings (it has no other role in JSON, and the byte is never part of a longer UTF-8 character), so
  // each one is a string character and "\/" is its escape.
  std::string out;
  out.reserve(compact.size() + compact.size() / 8);
  for (char c : compact) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::vector<Bookmark>> Bookmark::decode(const nlohmann::json& document) {
  if (!document.is_array()) return std::nullopt;
  std::vector<Bookmark> roots;
  roots.reserve(document.size());
  for (const auto& item : document) {
    auto node = fromJson(item);
    if (!node) return std::nullopt;
    roots.push_back(std::move(*node));
  }
  return roots;
}

std::string Bookmark::newID() { return Space::newID(); }

std::string Bookmark::canonicalID(const std::string& text) {
  if (!Space::isUUID(text)) return {};
  std::string id = text;
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return id;
}

}  // namespace tolva
