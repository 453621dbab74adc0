#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// One installed extension, enabled or not, as "installed.json" keeps it.
struct InstalledExtension {
  std::string id;       // store id or "local-<8 hex>"; also its folder's name
  std::string name;     // shown to people
  std::string version;  // shown, and compared by store updates
  bool enabled = true;
  bool fromStore = false;
  // What it asked for when installed, updated or reloaded; a reload asking for more asks again.
  std::vector<std::string> permissions;
  std::optional<bool> pinned;          // unset counts as not pinned
  std::optional<std::string> source;   // an unpacked extension's own folder

  bool isPinned() const { return pinned.value_or(false); }
  bool operator==(const InstalledExtension&) const = default;
};

}  // namespace tolva
