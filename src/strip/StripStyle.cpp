/*
 * Passes the path of the strip's style sheet, under the program's resources, to DisplayStyle.
 */
#include "strip/StripStyle.h"

#include <filesystem>

#include "controls/DisplayStyle.h"
#include "core/ProgramFiles.h"

namespace tolva {

void StripStyle::install() { DisplayStyle::install(ProgramFiles::resources() / "strip" / "strip.css"); }

}  // namespace tolva
