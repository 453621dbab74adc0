// Copying an extension's folder: links within its tree come along as what they lead to; a link out of
// it is refused, except from an extension the system installed into the system's shared files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "TestFiles.h"
#include "extensions/ExtensionFolderCopy.h"

namespace extension_folder_copy_test {

namespace fs = std::filesystem;
using tolva::ExtensionFolderCopy;
using Kind = ExtensionFolderCopy::Refusal::Kind;
using tolva::test::writeFile;

std::string textOf(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ExtensionFolderCopy, FollowsLinksOnlyWhereTheyMayLead) {
  tolva::test::TempDir work;
  // A stand-in for the system's shared files, with a packaged extension and a font in it.
  const fs::path share = work / "share";
  writeFile(share / "fonts" / "font.ttf", "font");
  writeFile(share / "packaged" / "manifest.json", "{}");
  fs::create_directory_symlink(share / "fonts", share / "packaged" / "fonts");
  writeFile(work / "home" / "secret.txt", "secret");
  fs::create_directory_symlink(share / "packaged", work / "home" / "linked-package");

  struct Case {
    const char* name;
    fs::path folder;
    const char* link;    // a link made in the folder before the copy
    fs::path target;
    std::optional<Kind> refused;  // none: copied
    const char* reason;           // what is told, or "" for nothing
  } cases[] = {
      {"a packaged extension reaches the shared fonts", share / "packaged", nullptr, {}, std::nullopt, ""},
      {"a link to it is the same extension", work / "home" / "linked-package", nullptr, {}, std::nullopt, ""},
      {"a home folder may not reach the shared files", work / "home" / "plain", "font.ttf",
       share / "fonts" / "font.ttf", Kind::linkLeaves,
       "the link font.ttf leads outside the extension's folder"},
      {"nor a file beside it", work / "home" / "nosy", "lib/secret.txt", work / "home" / "secret.txt",
       Kind::linkLeaves, "the link lib/secret.txt leads outside the extension's folder"},
      {"a link to nothing", work / "home" / "dangling", "gone.js", work / "home" / "dangling" / "missing.js",
       Kind::linkBroken, "the link gone.js leads nowhere"},
      {"a link to a folder that holds it", work / "home" / "looping", "lib/again", work / "home" / "looping",
       Kind::linkLoops, "the link lib/again leads back into a folder that holds it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(c.folder)) writeFile(c.folder / "manifest.json", "{}");
    if (c.link) {
      fs::create_directories((c.folder / c.link).parent_path());
      fs::create_symlink(c.target, c.folder / c.link);
    }
    const fs::path to = work / "copies" / c.folder.filename();
    const auto copied = ExtensionFolderCopy::copy(c.folder, to, {share});
    EXPECT_EQ(copied.ok() ? std::nullopt : std::optional(copied.error().kind), c.refused);
    EXPECT_EQ(copied.ok() ? "" : copied.error().reason().value_or(""), c.reason);
    if (!c.refused) {
      EXPECT_EQ(textOf(to / "fonts" / "font.ttf"), "font");
      EXPECT_FALSE(fs::is_symlink(to / "fonts"));
    }
  }
}

}  // namespace extension_folder_copy_test
