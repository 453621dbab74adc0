/*
 * Checks how an extension's permissions become a recorded list, the sentences of the install
 * question and a verdict on whether a newer list asks for more, and how setting overrides are kept
 * per extension. Tests that need an extension write a manifest into a temporary folder and read it
 * back through Extension::read. They then hand over both the extension and its folder, because the
 * marker of added permissions is a separate file beside the manifest. The other tests pass plain
 * lists, patterns or settings directly. Tables of cases run under SCOPED_TRACE, so a failure names
 * its case.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "core/Defaults.h"
#include "extensions/ExtensionSettingOverrides.h"
#include "extensions/InstallQuestion.h"
#include "extensions/PermissionDescriptions.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/MatchPatternSet.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// An extension folder with the manifest and, when given, our preparation's marker file.
std::shared_ptr<const Extension> folderWith(const test::TempDir& dir, nlohmann::json manifest,
                                            const std::string& added = {}) {
  // The manifest is a by-value copy, so filling in the required fields leaves the case's own table
  // entry alone. Version 3 keeps sites in host_permissions, which is where the cases put them.
  manifest["manifest_version"] = 3;
  manifest["name"] = "Sample";
  manifest["version"] = "1.0";
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before Extension::read opens the file.
  std::ofstream(dir / "manifest.json") << manifest.dump();
  if (!added.empty()) std::ofstream(dir / ".tolva-added") << added;
  return Extension::read(dir.path(), "en", "local-0000abcd");
}

using List = std::vector<std::string>;

// The expected lists are in alphabetical order, not manifest order, and the comparison is
// order-sensitive. A supplied permission appears twice: history yields both "history" and
// "varnel:history", while tabs yields only itself. With a number in the array, history keeps its
// plain entry but loses the supplied one.
TEST(PermissionDescriptions, RecordedListLeavesOutWhatOurPreparationAdded) {
  struct Case {
    const char* name;
    nlohmann::json manifest;
    std::string added;
    List expected;
  };
  const std::vector<Case> cases = {
      {"added nativeMessaging left out",
       {{"permissions", {"storage", "nativeMessaging"}}, {"host_permissions", {"https://a.test/*"}}},
       R"(["nativeMessaging"])",
       {"site:https://a.test/*", "storage"}},
      {"asked for by the manifest itself, it stays",
       {{"permissions", {"storage", "nativeMessaging"}}},
       "",
       {"nativeMessaging", "storage"}},
      {"supplied permissions get their own entry",
       {{"permissions", {"history", "tabs"}}},
       "",
       {"history", "tabs", "varnel:history"}},
      {"a permissions array with a number names nothing supplied",
       {{"permissions", {"history", 3}}},
       "",
       {"history"}},
      {"an unreadable marker counts as empty",
       {{"permissions", {"nativeMessaging"}}},
       "{not json",
       {"nativeMessaging"}},
      {"content script pages are sites too",
       {{"content_scripts", {{{"matches", {"https://b.test/*"}}, {"js", {"c.js"}}}}}},
       "",
       {"site:https://b.test/*"}},
      {"nothing asked", nlohmann::json::object(), "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps one case's marker file from being read by the next.
    test::TempDir dir;
    auto extension = folderWith(dir, c.manifest, c.added);
    ASSERT_TRUE(extension);
    EXPECT_EQ(PermissionDescriptions::permissionList(*extension, dir.path()), c.expected);
  }
}

TEST(PermissionDescriptions, OnlyAListThatGrewCounts) {
  const List recorded = {"site:https://*.a.test/*", "storage"};
  struct Case {
    const char* name;
    List recorded;
    List fresh;
    bool grew;
  };
  const std::vector<Case> cases = {
      {"dropped a pattern", recorded, {"storage"}, false},
      {"the same, reordered", recorded, {"storage", "site:https://*.a.test/*"}, false},
      {"a narrower pattern is new text", recorded, {"site:https://b.a.test/*", "storage"}, true},
      {"a supplied permission added", recorded, {"site:https://*.a.test/*", "storage", "varnel:bookmarks"}, true},
      {"an empty old record", {}, {"storage"}, true},
      {"both empty", {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PermissionDescriptions::grew(c.recorded, c.fresh), c.grew);
  }
}

TEST(PermissionDescriptions, HostLineNamesFourHostsAndCountsTheRest) {
  // Builds n patterns with distinct hosts: hosts(5) runs from h1.test to h5.test, so the line
  // names four and counts 5 - 4 = 1 more.
  auto hosts = [](int n) {
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i) texts.push_back("https://h" + std::to_string(i) + ".test/*");
    return texts;
  };
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"none", {}, ""},
      {"one", hosts(1), "Read and change what's on h1.test"},
      {"four", hosts(4), "Read and change what's on h1.test, h2.test, h3.test, h4.test"},
      {"five", hosts(5), "Read and change what's on h1.test, h2.test, h3.test, h4.test and 1 more"},
      {"six", hosts(6), "Read and change what's on h1.test, h2.test, h3.test, h4.test and 2 more"},
      {"all urls beside others", {"https://a.test/*", "<all_urls>"}, "Read and change everything on every website"},
      {"every host", {"*://*/*", "https://a.test/*"}, "Read and change everything on every website"},
      {"equal hosts are not merged", {"https://a.test/x/*", "http://a.test/*"}, "Read and change what's on a.test, a.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the host of a pattern reaches the line; scheme and path are dropped. Two different
    // patterns on a.test therefore name it twice, and one pattern covering every host replaces the
    // whole list.
    EXPECT_EQ(PermissionDescriptions::hostLine(MatchPatternSet::parse(c.patterns)), c.line);
  }
}

TEST(PermissionDescriptions, InstallQuestionListsHostThenEngineThenSuppliedLines) {
  test::TempDir dir;
  auto extension = folderWith(dir,
                              {{"permissions", {"bookmarks", "storage", "tabs", "nativeMessaging", "history"}},
                               {"host_permissions", {"https://a.test/*"}}},
                              R"(["nativeMessaging"])");
  ASSERT_TRUE(extension);
  // Five permissions and one site give four lines: storage has no sentence, and nativeMessaging is
  // named in the marker. The manifest puts bookmarks first, yet its line comes last, so the order
  // does not follow the manifest.
  const auto lines = PermissionDescriptions::lines(*extension, dir.path());
  EXPECT_EQ(lines, (List{"Read and change what's on a.test", "See your open tabs and their addresses",
                         "Read and change your history", "Read and change your bookmarks"}));
  const auto question = InstallQuestion::toInstall("Sample", lines);
  EXPECT_EQ(question.title, "Add “Sample” to Tolva?");
  EXPECT_EQ(question.detail,
            "It will be able to:\n• Read and change what's on a.test\n• See your open tabs and their addresses\n"
            "• Read and change your history\n• Read and change your bookmarks");
  EXPECT_EQ(question.yes, "Add Extension");
  EXPECT_EQ(question.no, "Cancel");
  // With no lines the detail is a sentence of its own instead of a heading with no bullets under
  // it.
  EXPECT_EQ(InstallQuestion::toInstall("Sample", {}).detail, "It doesn't ask for anything special.");
  EXPECT_EQ(InstallQuestion::toUpdate("Sample", {}).title, "Add “An update to Sample” to Tolva?");
  EXPECT_EQ(InstallQuestion::toAllow("", "asks for more access", "d").title, "An extension asks for more access");
}

TEST(ExtensionSettingOverrides, KeepsOverridesPerExtensionAndFindsThePasswordSaver) {
  test::TempDir dir;
  Defaults store(dir / "defaults.json");
  ExtensionSettingOverrides overrides(store);
  // An id without stored settings reads as an empty object, not as null, so callers can look up
  // keys directly.
  EXPECT_EQ(overrides.settings("aaaa"), nlohmann::json::object());
  // A null value means no override: "gone" is dropped before storing and does not come back.
  overrides.setSettings({{"privacy.services.passwordSavingEnabled", false}, {"gone", nullptr}}, "first");
  EXPECT_EQ(overrides.settings("first"), (nlohmann::json{{"privacy.services.passwordSavingEnabled", false}}));
  overrides.setSettings({{"privacy.services.passwordSavingEnabled", false}}, "second");
  overrides.setSettings({{"privacy.services.passwordSavingEnabled", "false"}}, "stringy");
  using C = ExtensionSettingOverrides::Candidate;
  struct Case {
    const char* name;
    std::vector<C> installed;
    std::optional<std::string> owner;
  };
  // The order of the installed list decides, not the order of storing: "first" was stored earlier,
  // but "second" is listed earlier and wins. The answer is the display name, not the id.
  const std::vector<Case> cases = {
      {"the earlier of two", {{"second", "Second", true}, {"first", "First", true}}, "Second"},
      {"a disabled one does not count", {{"second", "Second", false}}, std::nullopt},
      {"a string is not false", {{"stringy", "Stringy", true}}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overrides.passwordSavingOwner(c.installed), c.owner);
  }
  // Setting an empty object removes the extension's key from the store instead of leaving an empty
  // record behind.
  overrides.setSettings(nlohmann::json::object(), "first");
  EXPECT_FALSE(store.has(ExtensionSettingOverrides::keyFor("first")));
}

}  // namespace
}  // namespace tolva
