#include "strip/StripStyle.h"
#include "TolvaPaths.h"

#include <filesystem>

#include "controls/DisplayStyle.h"

namespace tolva {

void StripStyle::install() {
  DisplayStyle::install(std::filesystem::path(TOLVA_SOURCE_RESOURCES) / "strip" / "strip.css");
}

}  // namespace tolva
