#include "core/ProgramFiles.h"

#include "TolvaPaths.h"
#include "core/Storage.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

// The install folder this process started from, worked out once: a swap may move it aside later, and
// the running program keeps reading from where it started.
const fs::path& installFolder() {
  static const fs::path folder = [] {
    const fs::path program = Storage::program();
    std::error_code ec;
    if (program.empty()) return fs::path();
    const fs::path here = program.parent_path();
    if (fs::is_regular_file(here / "release.json", ec) && fs::is_directory(here / "resources", ec)) return here;
    return fs::path();
  }();
  return folder;
}

}  // namespace

bool ProgramFiles::installed() { return !installFolder().empty(); }

fs::path ProgramFiles::resources() { return installed() ? installFolder() / "resources" : fs::path(TOLVA_SOURCE_RESOURCES); }

fs::path ProgramFiles::generatedResources() {
  return installed() ? installFolder() / "resources" : fs::path(TOLVA_GENERATED_RESOURCES);
}

fs::path ProgramFiles::locale() { return installed() ? installFolder() / "locale" : fs::path(TOLVA_LOCALE_DIR); }

fs::path ProgramFiles::webProcessModules() {
  return installed() ? installFolder() / "webprocess" : fs::path(TOLVA_WEBPROCESS_DIR);
}

}  // namespace tolva
