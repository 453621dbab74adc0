#include "CompiledRules.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TolvaPaths.h"
#include "core/AtomicFile.h"
#include "shield/Shield.h"

namespace tolva::test {

namespace {

namespace fs = std::filesystem;

// Held while one test process compiles: the others wait for its result rather than compile beside it.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The identifier the program gives the bundled list: its digest decides it, so a changed list is compiled anew.
std::string bundledIdentifier(const fs::path& list) {
  auto text = AtomicFile::read(list, std::size_t(512) << 20);
  if (!text || text->empty()) return {};
  return Shield::identifier(Shield::digest(*text));
}

bool compile(const fs::path& list, const std::string& id, const fs::path& store) {
  const std::string program = fs::path(TOLVA_BINARY_DIR) / "tolva-rules";
  const gchar* argv[] = {program.c_str(), store.c_str(), id.c_str(), list.c_str(), nullptr};
  gint status = 0;
  GError* error = nullptr;
  gchar* err = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                                nullptr, nullptr, &err, &status, &error);
  const bool compiled = ran && g_spawn_check_wait_status(status, nullptr);
  if (!compiled)
    std::fprintf(stderr, "compiling the bundled list for the tests failed: %s\n",
                 error ? error->message : err ? err : "no reason given");
  if (error) g_error_free(error);
  g_free(err);
  return compiled;
}

}  // namespace

bool CompiledRules::layInto(const fs::path& support) {
  const fs::path list = fs::path(TOLVA_GENERATED_RESOURCES) / "Shield" / "ublock.json";
  // Read and hashed once a test process: a case may start the program several times.
  static const std::string id = bundledIdentifier(list);
  if (id.empty()) return false;
  const std::string name = "ContentRuleList-" + id;
  const fs::path cache = fs::path(TOLVA_BINARY_DIR) / "tests" / "compiled-rules";
  std::error_code ec;
  fs::create_directories(cache, ec);
  {
    FolderLock lock(cache / "lock");
    if (!lock.held()) return false;
    if (!fs::is_regular_file(cache / id / name, ec)) {
      // Made aside and moved into place whole, so a killed compile leaves nothing that looks finished.
      const fs::path making = cache / ("making-" + std::to_string(::getpid()));
      fs::remove_all(making, ec);
      if (!compile(list, id, making / "Rules") || !fs::is_regular_file(making / "Rules" / name, ec)) {
        fs::remove_all(making, ec);
        return false;
      }
      fs::remove_all(cache / id, ec);
      fs::rename(making / "Rules", cache / id, ec);
      fs::remove_all(making, ec);
      if (ec) return false;
    }
  }
  // Private, as the program makes its own folders and files.
  const fs::path store = support / "Shield" / "Rules";
  for (const fs::path& folder : {support, support / "Shield", store}) {
    if (!fs::exists(folder, ec) && (!fs::create_directory(folder, ec) || ec)) return false;
    fs::permissions(folder, fs::perms::owner_all, ec);
  }
  if (fs::exists(store / name, ec)) return true;
  if (!fs::copy_file(cache / id / name, store / name, ec)) return false;
  fs::permissions(store / name, fs::perms::owner_read | fs::perms::owner_write, ec);
  return !ec;
}

}  // namespace tolva::test
