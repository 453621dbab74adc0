#pragma once
#include <optional>
#include <string>

namespace tolva {

// A page that could not be loaded: the error code of the failed load and the address that failed.
struct LoadFailure {
  enum class Group { generic, secure, offline, notFound, refused, timeout, memory, crowded, interrupted, restricted };
  // The code of a page whose web process was stopped for using more memory than a page may.
  static constexpr int outgrewMemory = -1300;
  // The code of a page that was not started, as the display takes no more clients.
  static constexpr int couldNotStart = -1301;
  // The engine's code of a load cut off underway (its network process ended, the connection broke).
  static constexpr int cutOff = 300;
  // The engine's code of an address on a port kept for other services than the web (mail, ssh…).
  static constexpr int restrictedPort = 103;

  int code = 0;
  std::optional<std::string> url;

  Group group() const;
  std::string title() const;   // localised
  std::string detail() const;  // localised
  // Whether the code is the engine's, worth giving for support; the program's own (a page stopped for its
  // memory, one that could not start) tell nothing the title does not.
  bool engineCode() const;

  static Group groupOf(int code);
  // "generic", "secure", "offline", "not_found", "refused", "timeout", "memory", "crowded", "interrupted",
  // "restricted"
  static std::string key(Group group);

  friend bool operator==(const LoadFailure& a, const LoadFailure& b) { return a.code == b.code && a.url == b.url; }
};

}  // namespace tolva
