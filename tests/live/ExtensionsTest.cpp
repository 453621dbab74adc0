// Installed extensions on the real program, driven through the automation the way a developer works with
// an unpacked extension: install a folder, restart, switch off and on, pin, open its pages, edit and
// reload it, remove it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LiveExtensionPage.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::writeFile;

namespace extensions_test {

namespace fs = std::filesystem;

// Calling this again on the same folder plays the developer's edit: the file names stay, and only
// the version and the permission list change. The two page titles are fixed because the tests
// below find the pages by them.
void writeExtension(const fs::path& folder, const std::string& version, const json& permissions) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Folder Friend"},
                                           {"version", version},
                                           {"permissions", permissions},
                                           {"options_page", "options.html"}}
                                          .dump());
  writeFile(folder / "options.html", "<!doctype html><title>Friend Options</title><p>options");
  writeFile(folder / "page.html", "<!doctype html><title>Friend Page</title><p>page");
}

// The installed extensions as the program lists them. The object check has to come first, since
// indexing a JSON array or string by key throws. A reply that can't be used gives the same empty
// array as having no extensions.
json extensions(LiveTolva& tolva) {
  json answer = tolva.ask({{"do", "extensions"}}, 20);
  return answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
}

// The one installed extension, once it satisfies the test; null when it never did.
json waitFor(LiveTolva& tolva, const std::function<bool(const json&)>& test) {
  // Stays null unless a poll succeeds, so callers check is_object() to tell a match from a wait
  // that ran out.
  json found;
  tolva.until([&] {
    json list = extensions(tolva);
    // The size is checked first: list[0] needs an element, and with two extensions the match would
    // be ambiguous.
    if (list.size() != 1 || !test(list[0])) return false;
    found = list[0];
    return true;
  });
  return found;
}

// One long scenario in which each stage builds on the state the one before it left: the id from
// the first install is used until the removal, and the pin set midway must survive a later reload.
TEST(Extensions, AFolderInstallsLoadsAgainAfterARestartAndFollowsWhatTheUserDoes) {
  tolva::test::TempDir work;
  const fs::path source = work / "friend";
  writeExtension(source, "1.0", json::array({"storage"}));
  LiveTolva tolva(LiveTolva::probeFor("extensions"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  EXPECT_EQ(extensions(tolva), json::array());

  // Installed through the question, answered beforehand.
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["answer"], "yes");
  // "started" only says that the installation began. The result is seen by polling until the
  // extension is loaded.
  EXPECT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", source.string()}})["started"], true);
  json installed = waitFor(tolva, [](const json& e) { return e["loaded"] == true; });
  ASSERT_TRUE(installed.is_object());
  const std::string id = installed["id"];
  // rfind with position 0 can match only at the very beginning, so this is a prefix test.
  EXPECT_EQ(id.rfind("local-", 0), 0u);
  EXPECT_EQ(installed["name"], "Folder Friend");
  EXPECT_EQ(installed["version"], "1.0");
  // The record keeps the developer's own folder as the source, while the installed copy lives
  // under the support folder by id. Later edits go to the source and reach the copy only through
  // ext-reload.
  EXPECT_EQ(installed["source"], source.string());
  EXPECT_EQ(installed["base"], "chrome-extension://" + id + "/");
  const fs::path folder = tolva.run.support / "Extensions" / id;
  EXPECT_TRUE(fs::exists(folder / "manifest.json"));
  // The reply to ext-answer also carries the questions asked so far, so repeating the answer
  // already in force reads that list and changes nothing.
  json asked = tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"];
  EXPECT_EQ(asked, json::array({"Add “Folder Friend” to Tolva?"}));

  // A restart loads it again from the installed file.
  tolva.run.stop();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  EXPECT_TRUE(waitFor(tolva, [](const json& e) { return e["loaded"] == true; }).is_object());

  // Off, then on again; pinned.
  EXPECT_EQ(tolva.ask({{"do", "ext-enable"}, {"id", id}, {"on", false}})["enabled"], false);
  // Waits on "enabled" alone, then checks on that same snapshot that the extension is unloaded and
  // has lost its base address.
  json off = waitFor(tolva, [](const json& e) { return e["enabled"] == false; });
  EXPECT_EQ(off["loaded"], false);
  EXPECT_EQ(off["base"], "");
  EXPECT_EQ(tolva.ask({{"do", "ext-page"}, {"id", id}})["error"], "no such extension loaded");
  // Without "on" the command switches the extension on.
  EXPECT_EQ(tolva.ask({{"do", "ext-enable"}, {"id", id}})["enabled"], true);
  EXPECT_TRUE(waitFor(tolva, [](const json& e) { return e["loaded"] == true; }).is_object());
  EXPECT_EQ(tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}})["pinned"], true);
  EXPECT_TRUE(waitFor(tolva, [](const json& e) { return e["pinned"] == true; }).is_object());

  // Its page opens on the extension's configuration, and from there its options page opens in a tab.
  json page = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "/page.html/"}});
  ASSERT_TRUE(page["id"].is_string()) << page.dump();
  EXPECT_EQ(page["extensions"], true);
  // The path was asked for as "/page.html/", and the page still opens: slashes at either end do no
  // harm.
  ASSERT_EQ(tolva.ask({{"do", "wait"}, {"id", page["id"]}, {"seconds", 30}})["title"], "Friend Page");
  json runtimeId = tolva.ask({{"do", "eval"}, {"id", page["id"]}, {"js", "chrome.runtime.id"}});
  EXPECT_EQ(runtimeId["value"], id) << runtimeId.dump();
  // The trailing 1 makes the script's value a plain number instead of what openOptionsPage()
  // returns.
  tolva.ask({{"do", "eval"}, {"id", page["id"]}, {"js", "chrome.runtime.openOptionsPage(); 1"}});
  json options;
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["url"] == "chrome-extension://" + id + "/options.html" && tab["title"] == "Friend Options") {
        options = tab;
        return true;
      }
    return false;
  })) << LiveTabs::list(tolva).dump();
  EXPECT_EQ(options["extensions"], true);
  EXPECT_EQ(options["active"], true);
  EXPECT_EQ(options["bench"], false);

  // An edit that asks for more asks again: refused, the old copy stays; allowed, the new one runs. (The
  // list of questions asked starts afresh with the restart.)
  writeExtension(source, "1.1", json::array({"storage", "tabs"}));
  // The refusal must be in place before the reload starts, because the question is answered from
  // it.
  tolva.ask({{"do", "ext-answer"}, {"answer", "no"}});
  EXPECT_EQ(tolva.ask({{"do", "ext-reload"}, {"id", id}})["reloading"], true);
  // Polls with "no" again, so that the answer in force stays a refusal until the question has been
  // recorded. Only then does the next step switch to "yes".
  EXPECT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "ext-answer"}, {"answer", "no"}})["asked"].size() == 1;
  }));
  asked = tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"];
  EXPECT_EQ(asked.back(), "Add “Folder Friend 1.1” to Tolva?");
  json kept = waitFor(tolva, [](const json& e) { return e["loaded"] == true; });
  EXPECT_EQ(kept["version"], "1.0");
  // The source still holds 1.1, so a second reload without another edit puts the same question,
  // this time answered "yes".
  EXPECT_EQ(tolva.ask({{"do", "ext-reload"}, {"id", id}})["reloading"], true);
  // The version belongs in the condition: the old 1.0 copy may still be listed as loaded while the
  // reload runs.
  json reloaded = waitFor(tolva, [](const json& e) { return e["version"] == "1.1" && e["loaded"] == true; });
  EXPECT_TRUE(reloaded.is_object());
  EXPECT_EQ(reloaded["pinned"], true);
  // Two questions since the restart: the refused one and the allowed one.
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"].size(), 2u);

  // An edit that asks for nothing new reloads without a question.
  writeExtension(source, "1.2", json::array({"storage"}));
  tolva.ask({{"do", "ext-reload"}, {"id", id}});
  EXPECT_TRUE(waitFor(tolva, [](const json& e) { return e["version"] == "1.2" && e["loaded"] == true; }).is_object());
  // Still two: "storage" alone lies within the "storage" and "tabs" already allowed.
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"].size(), 2u);

  // Removed: the record, the folder and the running copy go.
  EXPECT_EQ(tolva.ask({{"do", "ext-remove"}, {"id", id}})["removed"], true);
  EXPECT_TRUE(tolva.until([&] { return extensions(tolva).empty(); }));
  EXPECT_FALSE(fs::exists(folder));
  // With exceptions off, a missing or broken file parses to a discarded value, which fails the
  // comparison below instead of throwing. The file itself must remain, holding an empty list.
  json file = json::parse(std::ifstream(tolva.run.support / "Extensions" / "installed.json"), nullptr, false);
  EXPECT_EQ(file, json::array());
  EXPECT_TRUE(tolva.run.alive());
}

// The first text told (announced or shown in the toast) that starts with `start`, or "".
std::string toldStarting(LiveTolva& tolva, const std::string& start) {
  // An empty `start` matches any text, which the next test uses to print the first thing told when
  // its page doesn't open.
  const json probe = tolva.ask({{"do", "probe"}}, 30);
  if (probe.is_object() && probe["announced"].is_array())
    for (const auto& text : probe["announced"])
      if (text.is_string() && text.get<std::string>().rfind(start, 0) == 0) return text;
  return "";
}

// A folder chosen through a link, with links between its own files, installs as plain files and its page
// runs the linked script on a real click; a folder with a link out of itself is refused, saying which.
TEST(Extensions, AFolderReachedThroughLinksInstallsAndALinkOutOfItIsRefused) {
  tolva::test::TempDir work;
  const fs::path real = work / "packaged";
  writeFile(real / "manifest.json",
            json{{"manifest_version", 3}, {"name", "Linked Friend"}, {"version", "1.0"}}.dump());
  writeFile(real / "lib" / "press.js",
            "document.addEventListener('click', () => { document.title = 'Pressed'; });");
  writeFile(real / "page.html",
            "<!doctype html><title>Linked Page</title><body style='margin:0;height:100vh'>"
            "<script src='scripts/press.js'></script>");
  // The page asks for scripts/press.js, but the file is in lib, so the script is found only if
  // this link was followed when copying.
  fs::create_directory_symlink(real / "lib", real / "scripts");
  fs::create_symlink(real / "manifest.json", real / "manifest-copy.json");
  fs::create_directory_symlink(real, work / "chosen");
  const fs::path nosy = work / "nosy";
  // A complete, valid extension, so the link added below is the only reason to refuse it.
  writeExtension(nosy, "1.0", json::array());
  writeFile(work / "secret.txt", "not the extension's");
  fs::create_symlink(work / "secret.txt", nosy / "secret.txt");

  LiveTolva tolva(LiveTolva::probeFor("extension-links"));
  tolva::test::LiveExtensionPage page(tolva);
  ASSERT_TRUE(page.open(work / "chosen", "/page.html", "Linked Page")) << toldStarting(tolva, "");
  const fs::path folder = tolva.run.support / "Extensions" / page.id;
  // is_symlink is also false for a path that doesn't exist, so the check for a regular press.js
  // below shows that the folder's contents really arrived.
  EXPECT_FALSE(fs::is_symlink(folder / "scripts"));
  EXPECT_FALSE(fs::is_symlink(folder / "manifest-copy.json"));
  EXPECT_TRUE(fs::is_regular_file(folder / "scripts" / "press.js"));
  // The click goes to the page on screen, so the extension's tab is brought forward first.
  tolva.ask({{"do", "select"}, {"id", page.tab}});
  ASSERT_TRUE(tolva.clickPage());
  // Only press.js sets this title, and only on a click, so it proves both that the script loaded
  // and that the click reached it.
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["id"] == page.tab) return tab["title"] == "Pressed";
    return false;
  })) << LiveTabs::list(tolva).dump();

  // The command answers "started" here too. The refusal comes later, as a text told to the user.
  EXPECT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", nosy.string()}})["started"], true);
  const std::string start = "Couldn't copy the extension";
  std::string told;
  EXPECT_TRUE(tolva.until([&] { return !(told = toldStarting(tolva, start)).empty(); }));
  EXPECT_EQ(told, start + ": the link secret.txt leads outside the extension's folder");
  // The one left is the linked extension installed above; the refused folder added no record.
  EXPECT_EQ(extensions(tolva).size(), 1u);
  EXPECT_TRUE(tolva.run.alive());
}

TEST(Extensions, TheCommandsRefuseWhatTheyCannotUse) {
  LiveTolva tolva(LiveTolva::probeFor("extension-refusals"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  // Braced lists made up of pairs that begin with a string become JSON objects. Replies are
  // compared whole, so an extra field fails a case as surely as a wrong value.
  struct Case {
    json request;
    json reply;
  } cases[] = {
      {{{"do", "extensions"}}, {{"busy", ""}, {"extensions", json::array()}}},
      {{{"do", "ext-folder"}}, {{"error", "ext-folder needs a path"}}},
      {{{"do", "ext-add"}, {"id", 5}}, {{"error", "ext-add needs an id or link"}}},
      {{{"do", "ext-enable"}}, {{"error", "ext-enable needs an id"}}},
      {{{"do", "ext-enable"}, {"id", "local-00000000"}, {"on", "no"}}, {{"enabled", true}}},
      {{{"do", "ext-pin"}, {"id", "local-00000000"}, {"on", false}}, {{"pinned", false}}},
      {{{"do", "ext-reload"}}, {{"error", "ext-reload needs an id"}}},
      {{{"do", "ext-remove"}}, {{"error", "ext-remove needs an id"}}},
      {{{"do", "ext-page"}, {"id", "local-00000000"}}, {{"error", "no such extension loaded"}}},
      {{{"do", "ext-answer"}, {"answer", "maybe"}}, {{"answer", "maybe"}, {"asked", json::array()}}},
      {{{"do", "ext-answer"}}, {{"answer", "ask"}, {"asked", json::array()}}},
  };
  // Some odd input is accepted: "on" given as the text "no" still enables, an unknown id can be
  // enabled or unpinned without an error, "maybe" is echoed back, and a missing answer becomes
  // "ask".
  for (const auto& c : cases) EXPECT_EQ(tolva.ask(c.request), c.reply) << c.request.dump();

  // A folder without a manifest installs nothing.
  tolva::test::TempDir empty;
  EXPECT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", empty.path().string()}, {"yes", true}})["started"], true);
  EXPECT_EQ(extensions(tolva), json::array());
}

}  // namespace extensions_test
