// The shim as it is filled in for one extension folder: which events its code mentions, which scripts it
// ships (empty ones marked), the Chrome version, verbosity, and the version that names the pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "extensions/ExtensionShim.h"

namespace fs = std::filesystem;

namespace tolva {

namespace extension_shim_test {

// Fills the shim's template from small folders written to temporary directories and reads the
// substituted values back out of the text. This helper lays down each file, creating parent
// folders first, and filled cuts one value out of the result. Other tests call the parts directly:
// finding event names in code, joining a template from a folder, and deriving the version. The
// last test uses the program's own shim instead of one built from test strings.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The events placeholder appears twice to show that every occurrence is replaced. The Chrome
// placeholder stands inside quotes, so its value is read back with them.
const std::string kTemplate =
    "E=__VARNEL_EVENTS__;S=__VARNEL_SCRIPTS__;C=\"__VARNEL_CHROME__\";V=__VARNEL_VERBOSE__;E2=__VARNEL_EVENTS__";

// The value the template gives one placeholder, between its "X=" and the next ";".
std::string filled(const std::string& text, const std::string& name) {
  // The equals sign is part of the search, so looking for E does not stop at E2.
  const size_t at = text.find(name + "=");
  if (at == std::string::npos) return "(missing)";
  const size_t from = at + name.size() + 1;
  // The last value has no semicolon after it. The search then gives npos, the count becomes huge,
  // and substr stops at the end of the text.
  return text.substr(from, text.find(';', from) - from);
}

// A longer path keeps only its last name, so devtools.network.onNavigated gives
// network.onNavigated. A digit or underscore after the event makes it a different name, while a
// dollar sign does not. Two dots leave no name in front, and the same event found twice is listed
// once.
TEST(ExtensionShim, EventsAreTheLastNameBeforeAnEventBeginningWithOnAndACapital) {
  struct Case {
    const char* code;
    std::vector<std::string> events;
  } cases[] = {
      {"chrome.runtime.onMessage.addListener(f); browser.tabs.onUpdated.addListener(g);",
       {"runtime.onMessage", "tabs.onUpdated"}},
      {"chrome.devtools.network.onNavigated.addListener(f)", {"network.onNavigated"}},
      {"chrome.runtime.onmessage.addListener(f)", {}},
      {"chrome.runtime.onMessage2 = 1; chrome.runtime.onMessage_x; chrome.alarms.onAlarm$", {"alarms.onAlarm"}},
      {"a.b.onX; x.tabs.onCreated; y.tabs.onCreated", {"tabs.onCreated"}},
      {"chrome.runtime.onInstalled", {"runtime.onInstalled"}},
      {".onClicked x.contextMenus..onClicked chrome.action.onClicked", {"action.onClicked"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionShim::eventsIn(c.code), c.events) << c.code;
}

TEST(ExtensionShim, AFolderGivesItsEventsAndScriptsSortedWithEmptyFilesMarked) {
  test::TempDir folder;
  write(folder / "background.js", "chrome.tabs.onUpdated.addListener(x);\nchrome.runtime.onMessage.addListener(y);");
  // A file holding only white space counts as empty.
  write(folder / "lib" / "empty.js", "\n  \n\t\n");
  // The suffix is matched by case, so app.JS is neither listed nor read; the script inside
  // page.html is not read either.
  write(folder / "app.JS", "chrome.alarms.onAlarm.addListener(z);");
  write(folder / "page.html", "<script>chrome.storage.onChanged.addListener(q)</script>");
  // A classic worker that carries an earlier copy: only what follows the copy counts.
  std::string worker = ExtensionShim::headerLine;
  // idle.onStateChanged sits between the header and end lines, so it must not show up among the
  // events, while commands.onCommand after them must.
  worker.append("\nchrome.idle.onStateChanged\n").append(ExtensionShim::endLine);
  worker.append("\nchrome.commands.onCommand.addListener(c);");
  write(folder / "worker.js", worker);
  // A shim left by an earlier preparation is listed but never read for events.
  write(folder / "tolva-shim.js", "chrome.windows.onFocusChanged");
  ExtensionShim shim(kTemplate, "", false);
  const std::string text = shim.source(folder.path());
  EXPECT_EQ(filled(text, "E"), R"(["commands.onCommand","runtime.onMessage","tabs.onUpdated"])");
  EXPECT_EQ(filled(text, "E2"), filled(text, "E"));
  // Sorting includes the mark: a hyphen comes before a slash, so the empty file leads the list
  // although lib follows background by name.
  EXPECT_EQ(filled(text, "S"), R"(["-\/lib\/empty.js","\/background.js","\/tolva-shim.js","\/worker.js"])");
  EXPECT_EQ(filled(text, "C"), "\"140.0.0.0\"");
  EXPECT_EQ(filled(text, "V"), "false");
  EXPECT_EQ(text.find("__VARNEL_"), std::string::npos);
}

TEST(ExtensionShim, AFolderWithoutScriptsOrThatCannotBeReadGivesEmptyLists) {
  test::TempDir folder;
  write(folder / "manifest.json", "{}");
  // A folder with no scripts and a path that does not exist must give the same answer, without an
  // error.
  for (const fs::path& where : {folder.path(), folder / "missing"}) {
    const std::string text = ExtensionShim(kTemplate, "", true).source(where);
    EXPECT_EQ(filled(text, "E"), "[]") << where;
    EXPECT_EQ(filled(text, "S"), "[]") << where;
    EXPECT_EQ(filled(text, "V"), "true") << where;
  }
}

TEST(ExtensionShim, ScriptsOutsideTheFolderAreNeitherReadNorListed) {
  test::TempDir outside, folder;
  write(outside / "secret.js", "chrome.history.onVisited.addListener(v)");
  write(folder / "main.js", "chrome.tabs.onRemoved.addListener(r)");
  // One link leads to a folder and the other straight to a file, so both ways out of the folder
  // are covered.
  fs::create_directory_symlink(outside.path(), folder / "linked");
  fs::create_symlink(outside / "secret.js", folder / "secret.js");
  const std::string text = ExtensionShim(kTemplate, "", false).source(folder.path());
  EXPECT_EQ(filled(text, "E"), R"(["tabs.onRemoved"])");
  EXPECT_EQ(filled(text, "S"), R"(["\/main.js"])");
}

TEST(ExtensionShim, TheVersionNamesTheTemplateAndThePasskeyScriptAndTheMode) {
  const ExtensionShim plain("shim", "passkeys", false);
  // Sixteen hex digits stand for eight bytes.
  ASSERT_EQ(plain.version().size(), 16u);
  EXPECT_EQ(plain.version().find_first_not_of("0123456789abcdef"), std::string::npos);
  // SHA-256("shimpasskeys"), its first eight bytes.
  EXPECT_EQ(plain.version(), "f5513c2afa483845");
  // The two texts are joined with no separator before hashing, so moving the boundary between them
  // leaves the version unchanged.
  EXPECT_EQ(ExtensionShim("shim", "passkeys", false).version(), ExtensionShim("shimpass", "keys", false).version());
  // The mode is not hashed; it only adds a suffix.
  EXPECT_EQ(ExtensionShim("shim", "passkeys", true).version(), plain.version() + "-test");
  EXPECT_NE(ExtensionShim("shim", "passkeys2", false).version(), plain.version());
  EXPECT_NE(ExtensionShim("shim2", "passkeys", false).version(), plain.version());
  EXPECT_EQ(ExtensionShim("", "", false).version(), "e3b0c44298fc1c14");
}

// Files are written out of order to show the sorting. Contents are joined by a newline with none
// at the end, and a text file, a capital suffix and a directory named like a script are all passed
// over.
TEST(ExtensionShim, TheTemplateIsEveryScriptOfItsFolderInNameOrder) {
  test::TempDir folder;
  write(folder / "20-b.js", "second");
  write(folder / "00-a.js", "first");
  write(folder / "10-notes.txt", "not a script");
  write(folder / "30-c.JS", "wrong case");
  fs::create_directory(folder / "40-d.js");
  EXPECT_EQ(ExtensionShim::readTemplate(folder.path()), "first\nsecond");
  EXPECT_EQ(ExtensionShim::readTemplate(folder / "missing"), "");
}

// Inside the test program the shared shim reports a test run, so its version carries the suffix as
// well.
TEST(ExtensionShim, TheProgramsShimIsReadFromItsResources) {
  const ExtensionShim& shim = ExtensionShim::program();
  EXPECT_NE(shim.shimTemplate().find(ExtensionShim::eventsPlaceholder), std::string::npos);
  EXPECT_TRUE(shim.testRun());
  EXPECT_TRUE(shim.version().ends_with("-test"));
}

}  // namespace extension_shim_test
}  // namespace tolva
