#pragma once
#include <optional>
#include <set>
#include <string>

namespace tolva {

// What the user allowed of a permission request, and until when (wall-clock seconds; none: for good).
struct PermissionAnswer {
  std::set<std::string> granted;
  std::optional<double> expiry;
};

}  // namespace tolva
