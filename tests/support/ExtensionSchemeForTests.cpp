#include "ExtensionSchemeForTests.h"

#include <map>

#include "extensions/engine/ExtensionFiles.h"
#include "extensions/engine/ExtensionScheme.h"

namespace tolva::test {

namespace {

// The fixture folders, answered through the engine's own scheme: the scheme can be registered only once in a
// process, and an engine of another test of the same process may have done so already. Paths are read and
// opened by the engine's own rules for an extension's files.
class FixtureFolders : public ExtensionScheme::Source {
 public:
  std::map<std::string, std::filesystem::path> folders;

  std::optional<ExtensionFiles::Answer> answer(const std::string& id, std::string_view urlPath,
                                               std::string_view) override {
    auto found = folders.find(id);
    if (found == folders.end()) return std::nullopt;
    ExtensionFiles::Answer answer;
    const auto path = ExtensionFiles::relativePath(urlPath);
    if (path) answer.file = ExtensionFiles::openInside(found->second, *path, answer.refusal);
    else answer.refusal = ExtensionFiles::Refusal::badPath;
    if (!answer.file.isOpen()) {
      answer.status = 404;
      answer.mimeType = "text/plain";
      return answer;
    }
    answer.mimeType = ExtensionFiles::mimeType(*path);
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
