#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tolva {

// The session file of a space: its written tabs and which of them was active. Only the browser writes
// session files, and only the current space's.
struct Session {
  struct Entry {
    std::string url;    // absolute http or https address
    std::string title;  // may be ""
    std::optional<std::string> pin;
    std::optional<std::string> name;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Shape {
    std::vector<Entry> tabs;
    std::int64_t active = 0;  // readers bound it themselves
    friend bool operator==(const Shape&, const Shape&) = default;
  };

  // "session.json" for the first space (Space::defaultID), "session-<UUID>.json" for the others, in the support folder.
  // nullopt for an id that is not a UUID, so no other text can reach the file name.
  static std::optional<std::filesystem::path> url(const std::string& space);

  static std::string encode(const Shape& shape);
  // nullopt when the document is not a session: a missing or mistyped "tabs", "active", "url" or "title",
  // or a "pin" or "name" that is neither text nor null.
  static std::optional<Shape> decode(const nlohmann::json& document);

  // Writes the space's file: on this thread before returning when sync is true (after any queued write of
  // the same file is dropped and one in flight has finished), otherwise in the background, in order.
  static void save(bool sync, const std::string& space, std::vector<Entry> tabs, std::int64_t active);
  // Encodes and writes at once; failures leave the old file in place.
  static void write(const Shape& shape, const std::filesystem::path& file);
  // Deletes the file of any space but the first.
  static void remove(const std::string& space);

  enum class Found { missing, unreadable, read };
  struct Reading {
    Found found = Found::missing;
    Shape shape;
  };
  // Reads the space's file; an unreadable one is moved aside so the next save cannot overwrite it.
  static Reading read(const std::string& space);
};

}  // namespace tolva
