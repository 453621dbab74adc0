#include "ExtensionSchemeForTests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "extensions/engine/ExtensionScheme.h"

namespace tolva::test {

namespace {

const char* typeOf(const std::string& path) {
  auto ends = [&](const char* suffix) {
    std::string s(suffix);
    return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".json")) return "application/json";
  if (ends(".css")) return "text/css";
  return "application/octet-stream";
}

// The fixture folders, answered through the engine's own scheme: the scheme can be registered only once in a
// process, and an engine of another test of the same process may have done so already.
class FixtureFolders : public ExtensionScheme::Source {
 public:
  std::map<std::string, std::filesystem::path> folders;

  std::optional<ExtensionFiles::Answer> answer(const std::string& id, std::string_view urlPath,
                                               std::string_view) override {
    auto found = folders.find(id);
    if (found == folders.end()) return std::nullopt;
    std::string path(urlPath.substr(0, urlPath.find_first_of("?#")));
    ExtensionFiles::Answer answer;
    // Fixture folders only, and no way out of them.
    const int fd = path.find("..") == std::string::npos
                       ? ::open((found->second / path.substr(path.empty() ? 0 : 1)).c_str(), O_RDONLY | O_CLOEXEC)
                       : -1;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (fd >= 0) ::close(fd);
      answer.status = 404;
      answer.refusal = ExtensionFiles::Refusal::notFound;
      answer.mimeType = "text/plain";
      return answer;
    }
    answer.file = OpenedFile(fd, info.st_size);
    answer.mimeType = typeOf(path);
    return answer;
  }
};

}  // namespace

void ExtensionSchemeForTests::serve(const std::string& extensionId, const std::filesystem::path& folder) {
  static FixtureFolders* fixtures = [] {
    auto* made = new FixtureFolders();
    ExtensionScheme::install({});
    ExtensionScheme::addSource(made);
    return made;
  }();
  fixtures->folders[extensionId] = folder;
}

}  // namespace tolva::test
