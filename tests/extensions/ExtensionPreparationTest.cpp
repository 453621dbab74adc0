// The patch put into an installed extension's folder before the engine reads it: the shim in front of
// its worker, pages and content scripts, the permissions its calls need, and the marker that makes a
// second run cost one small read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "extensions/ExtensionPreparation.h"
#include "extensions/ExtensionShim.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tolva {

namespace {

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing reads as an empty string instead of raising an error, so comparing it
// with an expected text fails as an ordinary mismatch.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Comparing the parsed manifest makes its spacing and key order irrelevant. Text that isn't JSON
// throws here, which ends the test as a failure.
json manifestOf(const fs::path& folder) { return json::parse(read(folder / "manifest.json")); }

// Matches don't overlap, because the search resumes after the end of the last one: "aa" in "aaaa"
// counts 2. The searched text must not be empty, or the position would never move on.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Every file of the folder with its text.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keys are paths relative to the folder, so two snapshots of it compare directly. Dot files such
  // as the marker are included; directories themselves are not.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read(entry.path());
  return files;
}

// Whether a run did anything; a run that failed is a failure of the test.
bool patched(const Result<bool>& prepared) {
  if (!prepared.ok()) {
    // ADD_FAILURE marks the test as failed but lets it go on. That matters under
    // EXPECT_FALSE(patched(...)): the false returned below would satisfy it, yet the error still
    // fails the test.
    ADD_FAILURE() << "not prepared: " << prepared.error().message;
    return false;
  }
  return *prepared;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// marker.
class Preparation : public ::testing::Test {
 protected:
  // A shim that ends the way a function expression does, as the real one.
  ExtensionShim shim{"(() => {\n  const events = new Set(__VARNEL_EVENTS__);\n})();", "/* passkeys */", false};
  // Built from the shim above it. Members are initialised in the order they are declared, so the
  // shim has to stay first.
  ExtensionPreparation preparation{shim};
  test::TempDir folder;

  void classicExtension() {
    // The three content script entries are one without a world, one for the main world written in
    // lower case, and one with styles alone; the tests refer to them by index 0, 1 and 2. Lists
    // are spelled json::array because nlohmann reads a brace list made up of pairs that start with
    // a string as an object.
    write(folder / "manifest.json", json{{"manifest_version", 3},
                                         {"name", "Classic"},
                                         {"version", "1"},
                                         {"permissions", json::array({"storage"})},
                                         {"background", {{"service_worker", "bg/worker.js"}}},
                                         {"content_scripts",
                                          {{{"matches", json::array({"<all_urls>"})}, {"js", json::array({"content.js"})}},
                                           {{"matches", json::array({"<all_urls>"})}, {"js", json::array({"page.js"})}, {"world", "main"}},
                                           {{"matches", json::array({"<all_urls>"})}, {"css", json::array({"look.css"})}}}}}
                                        .dump());
    // The one event named here is the one expected in the shim's event list.
    write(folder / "bg" / "worker.js", "chrome.runtime.onInstalled.addListener(() => {});\n");
    write(folder / "content.js", "1;");
    write(folder / "page.js", "2;");
    write(folder / "popup.html", "<!doctype html><html><head><title>P</title></head><body></body></html>");
    // Covers two things at once: an extension in upper case and a page without a head tag, one
    // folder down.
    write(folder / "deep" / "options.HTM", "<p>no head here</p>");
  }
};

}  // namespace

TEST_F(Preparation, AFolderGetsTheShimInEveryPlaceAndTheMarker) {
  classicExtension();
  EXPECT_TRUE(patched(preparation.prepare(folder.path(), false)));

  // The placeholder in the fixture's shim is replaced by a JSON list of events. The worker uses
  // chrome.runtime.onInstalled, so `new Set(__VARNEL_EVENTS__)` becomes `new
  // Set(["runtime.onInstalled"])`.
  const std::string written = read(folder / "tolva-shim.js");
  EXPECT_NE(written.find(R"(new Set(["runtime.onInstalled"]))"), std::string::npos) << written;
  EXPECT_EQ(read(folder / "tolva-passkeys.js"), "/* passkeys */");
  EXPECT_EQ(read(folder / ".tolva-shim"), shim.version());
  // This file lists what the run added, not what the extension asked for itself, so "storage" is
  // absent.
  EXPECT_EQ(read(folder / ".tolva-added"), R"(["nativeMessaging"])");

  const json manifest = manifestOf(folder.path());
  EXPECT_EQ(manifest["permissions"], json::array({"storage", "nativeMessaging"}));
  // A classic worker keeps its manifest entry; the shim goes into the worker's own file, as
  // checked below.
  EXPECT_EQ(manifest["background"], json({{"service_worker", "bg/worker.js"}}));
  // The shim has to come before the extension's own script in the list, since content scripts run
  // in list order. The main world entry also gets the passkeys script, ahead of the shim, and the
  // entry with styles alone gains no script list.
  EXPECT_EQ(manifest["content_scripts"][0]["js"], json::array({"tolva-shim.js", "content.js"}));
  EXPECT_EQ(manifest["content_scripts"][1]["js"], json::array({"tolva-passkeys.js", "tolva-shim.js", "page.js"}));
  EXPECT_FALSE(manifest["content_scripts"][2].contains("js"));
  EXPECT_EQ(manifest["name"], "Classic");

  const std::string worker = read(folder / "bg" / "worker.js");
  // The copy sits between a header line and an end line, followed by the worker's text unchanged.
  // Those two lines let a later run cut out the old copy before it puts in a new one.
  EXPECT_EQ(worker, std::string(ExtensionShim::headerLine) + "\n" + written + "\n" + ExtensionShim::endLine +
                        "\nchrome.runtime.onInstalled.addListener(() => {});\n");
  EXPECT_EQ(read(folder / "popup.html"),
            "<!doctype html><html><head><script src=\"/tolva-shim.js\"></script><title>P</title></head><body></body></html>");
  EXPECT_EQ(read(folder / "deep" / "options.HTM"), "<script src=\"/tolva-shim.js\"></script><p>no head here</p>");
}

TEST_F(Preparation, AnUnforcedSecondRunWritesNothing) {
  classicExtension();
  ASSERT_TRUE(patched(preparation.prepare(folder.path(), false)));
  const auto before = snapshot(folder.path());
  // Even a file it would write again stays missing: the marker is all it reads.
  fs::remove(folder / "tolva-shim.js");
  EXPECT_FALSE(patched(preparation.prepare(folder.path(), false)));
  // The deleted shim is put back into this second snapshot by hand, so the comparison covers the
  // rest of the folder: a rewritten worker, page, manifest or marker would show up as a
  // difference.
  auto after = snapshot(folder.path());
  EXPECT_FALSE(after.count("tolva-shim.js"));
  after["tolva-shim.js"] = before.at("tolva-shim.js");
  EXPECT_EQ(after, before);
}

TEST_F(Preparation, AForcedRunOfAPreparedFolderLeavesOneOfEverything) {
  classicExtension();
  ASSERT_TRUE(patched(preparation.prepare(folder.path(), false)));
  // A second module extension in a folder of its own, prepared twice too.
  test::TempDir modular;
  // The worker's path carries a slash at both ends and must still lead to sw.js. The scripts list
  // already names the shim, but in second place.
  write(modular / "manifest.json",
        json{{"manifest_version", 3},
             {"name", "M"},
             {"version", "1"},
             {"background", {{"service_worker", "/sw.js/"}, {"type", "module"}, {"scripts", json::array({"a.js", "tolva-shim.js"})}}}}
            .dump());
  write(modular / "sw.js", "export {};\n");
  ASSERT_TRUE(patched(preparation.prepare(modular.path(), false)));

  // With the unforced run before it, each folder is prepared three times. An insertion that piled
  // up would leave three copies by the end, where the counts below allow one.
  for (int run = 0; run < 2; ++run) {
    EXPECT_TRUE(patched(preparation.prepare(folder.path(), true)));
    EXPECT_TRUE(patched(preparation.prepare(modular.path(), true)));
  }
  const std::string worker = read(folder / "bg" / "worker.js");
  EXPECT_EQ(count(worker, ExtensionShim::headerLine), 1u);
  EXPECT_EQ(count(worker, ExtensionShim::endLine), 1u);
  EXPECT_EQ(count(worker, "new Set("), 1u);
  // Cutting out the old copy must leave the worker's own line in place, neither lost nor doubled.
  EXPECT_EQ(count(worker, "chrome.runtime.onInstalled"), 1u);
  // A module worker gets an import line instead of the shim's text. Comparing the full text also
  // proves that repeated runs leave a single import.
  EXPECT_EQ(read(modular / "sw.js"), std::string(ExtensionPreparation::importLine) + "export {};\n");
  EXPECT_EQ(count(read(folder / "popup.html"), "tolva-shim.js"), 1u);
  EXPECT_EQ(count(read(folder / "deep" / "options.HTM"), "tolva-shim.js"), 1u);
  const json manifest = manifestOf(folder.path());
  EXPECT_EQ(manifest["content_scripts"][0]["js"], json::array({"tolva-shim.js", "content.js"}));
  EXPECT_EQ(manifest["content_scripts"][1]["js"], json::array({"tolva-passkeys.js", "tolva-shim.js", "page.js"}));
  EXPECT_EQ(manifest["permissions"], json::array({"storage", "nativeMessaging"}));
  // The manifest asks for it now: this run added nothing.
  EXPECT_EQ(read(folder / ".tolva-added"), "[]");
  // The shim is put first even where the list holds it further on, and then only once.
  EXPECT_EQ(manifestOf(modular.path())["background"]["scripts"], json::array({"tolva-shim.js", "a.js", "tolva-shim.js"}));
  // A worker carrying an old copy without its end line loses that copy too.
  write(folder / "bg" / "worker.js", std::string(ExtensionShim::headerLine) + "\n(() => {\n old();\n})();\nmine();\n");
  // The file written above has a header line but no end line, so the cut has to stop at the
  // `})();` that closes the old function expression. `old()` goes and `mine()`, on the line after,
  // stays.
  ASSERT_TRUE(patched(preparation.prepare(folder.path(), true)));
  const std::string mended = read(folder / "bg" / "worker.js");
  EXPECT_EQ(count(mended, "old()"), 0u) << mended;
  EXPECT_TRUE(mended.ends_with(std::string(ExtensionShim::endLine) + "\nmine();\n")) << mended;
}

TEST_F(Preparation, PermissionsGetWhatTheShimsCallsNeed) {
  // The rules behind the cases: nativeMessaging is added where missing, and scripting too where
  // userScripts is asked for without it. Additions go at the end, and existing entries keep their
  // order, even an odd one such as 5. A value that isn't a list, such as the string "storage",
  // gives way to a new list.
  struct Case {
    json permissions;
    json after;
    // Compared as raw text, so the file must hold compact JSON without spaces.
    std::string added;
  } cases[] = {
      {json::array(), json::array({"nativeMessaging"}), R"(["nativeMessaging"])"},
      {json::array({"nativeMessaging", "tabs"}), json::array({"nativeMessaging", "tabs"}), "[]"},
      {json::array({"userScripts"}), json::array({"userScripts", "nativeMessaging", "scripting"}),
       R"(["nativeMessaging","scripting"])"},
      {json::array({"userScripts", "scripting", 5}), json::array({"userScripts", "scripting", 5, "nativeMessaging"}),
       R"(["nativeMessaging"])"},
      {"storage", json::array({"nativeMessaging"}), R"(["nativeMessaging"])"},
      {nullptr, json::array({"nativeMessaging"}), R"(["nativeMessaging"])"},
  };
  for (const auto& c : cases) {
    test::TempDir where;
    json manifest = {{"manifest_version", 3}, {"name", "P"}, {"version", "1"}};
    // The null case stands for a manifest without the key at all, not for one that holds a null.
    if (!c.permissions.is_null()) manifest["permissions"] = c.permissions;
    write(where / "manifest.json", manifest.dump());
    ASSERT_TRUE(patched(preparation.prepare(where.path(), true))) << c.permissions;
    EXPECT_EQ(manifestOf(where.path())["permissions"], c.after) << c.permissions;
    EXPECT_EQ(read(where / ".tolva-added"), c.added) << c.permissions;
  }
}

TEST_F(Preparation, PagesGetTheTagRightAfterTheirHeadStartTag) {
  // The head tag is matched whatever its case or attributes. Without one, the script goes after
  // the html tag if there is one, which keeps it behind the doctype (h.html's unclosed head
  // doesn't count, so it gets the script at the very start). A page that already names the shim,
  // even in a comment, is left alone, and so is a file that isn't HTML.
  struct Case {
    std::string name;
    std::string page;
    std::string tagged;
  } cases[] = {
      {"a.html", "<html><HEAD lang=\"en\"><title>x</title>", "<html><HEAD lang=\"en\"><script src=\"/tolva-shim.js\"></script><title>x</title>"},
      {"b.htm", "<p>text</p>", "<script src=\"/tolva-shim.js\"></script><p>text</p>"},
      {"c.html", "<body><header class=x>top</header>", "<body><header class=x><script src=\"/tolva-shim.js\"></script>top</header>"},
      {"d.html", "<head><!-- uses tolva-shim.js already -->", "<head><!-- uses tolva-shim.js already -->"},
      {"e.HTML", "<head>", "<head><script src=\"/tolva-shim.js\"></script>"},
      {"f.txt", "<head>", "<head>"},
      {".hidden/g.html", "<head>", "<head><script src=\"/tolva-shim.js\"></script>"},
      {"h.html", "<head unclosed", "<script src=\"/tolva-shim.js\"></script><head unclosed"},
      {"i.html", "<!DOCTYPE html>\n<html lang=en><title>x</title>", "<!DOCTYPE html>\n<html lang=en><script src=\"/tolva-shim.js\"></script><title>x</title>"},
  };
  write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Pages", "version": "1"})");
  for (const auto& c : cases) write(folder / c.name, c.page);
  // A page outside the folder, reached through a link, is never touched.
  test::TempDir outside;
  write(outside / "theirs.html", "<head>");
  fs::create_symlink(outside / "theirs.html", folder / "theirs.html");
  // The same page can now be reached in two ways, through a linked file and through a linked
  // folder, and neither may lead to a write.
  fs::create_directory_symlink(outside.path(), folder / "elsewhere");
  ASSERT_TRUE(patched(preparation.prepare(folder.path(), false)));
  for (const auto& c : cases) EXPECT_EQ(read(folder / c.name), c.tagged) << c.name;
  EXPECT_EQ(read(outside / "theirs.html"), "<head>");
  // The link itself must survive as well. Writing a new file over it would leave the outside page
  // intact, and the check above would still pass.
  EXPECT_TRUE(fs::is_symlink(folder / "theirs.html"));
}

TEST_F(Preparation, AFileIsFoundOnlyInsideTheFolder) {
  write(folder / "a.js", "1");
  write(folder / "sub" / "b.js", "2");
  test::TempDir outside;
  write(outside / "c.js", "3");
  fs::create_symlink(outside / "c.js", folder / "link.js");
  fs::create_directory_symlink(outside.path(), folder / "out");
  fs::create_symlink(folder / "a.js", folder / "inner-link.js");
  // Slashes at either end and "." parts are dropped. A ".." is refused even where the result would
  // stay inside, as in sub/../a.js, and so is a link, even inner-link.js, which points to a file
  // of the folder. The file need not exist: missing.js still gets a path.
  struct Case {
    const char* path;
    const char* found;  // relative to the folder; nullptr for none
  } cases[] = {
      {"a.js", "a.js"},        {"/a.js", "a.js"},         {"a.js/", "a.js"},      {"//sub/b.js", "sub/b.js"},
      {"sub/./b.js", "sub/b.js"}, {"missing.js", "missing.js"}, {"", nullptr},     {"/", nullptr},
      {"..", nullptr},         {"../x.js", nullptr},      {"sub/../a.js", nullptr}, {"sub/../../x.js", nullptr},
      {"link.js", nullptr},    {"out/c.js", nullptr},     {"inner-link.js", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = ExtensionPreparation::file(c.path, folder.path());
    if (!c.found) {
      // The message is evaluated when the check fails, so `found` is dereferenced only when it
      // holds a path.
      EXPECT_FALSE(found) << c.path << " gave " << found->string();
      continue;
    }
    ASSERT_TRUE(found) << c.path;
    EXPECT_EQ(*found, folder / c.found) << c.path;
  }
  // A folder named with a trailing slash answers the same.
  EXPECT_EQ(ExtensionPreparation::file("a.js", folder.path().string() + "/"), folder / "a.js");
}

TEST_F(Preparation, AFailedPreparationIsMarkedAndTriedAgainOnlyWhenForced) {
  // Each `breakIt` sets up its fault in a folder cleared of the previous case's files, and `error`
  // is the start of the expected message, not the whole of it.
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    std::string error;
  } cases[] = {
      {"no manifest", [] {}, "Couldn't read the extension's manifest.json"},
      {"a manifest that is an array", [&] { write(folder / "manifest.json", "[1, 2]"); }, "The extension couldn't be unpacked"},
      {"a manifest that does not parse", [&] { write(folder / "manifest.json", "{\"name\": "); },
       "The extension's manifest.json isn't valid JSON"},
      {"a shim that cannot be written",
       [&] {
         write(folder / "manifest.json", R"({"name": "W", "version": "1", "manifest_version": 3})");
         // A directory with something in it can be neither opened for writing as a file nor
         // replaced by one, so writing the shim fails.
         fs::create_directories(folder / "tolva-shim.js" / "in-the-way");
       },
       "Couldn't write tolva-shim.js"},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder / "manifest.json");
    fs::remove_all(folder / "tolva-shim.js");
    // With the marker of the previous case still there, the unforced run would return at once and
    // never reach the new fault.
    fs::remove(folder / ".tolva-shim");
    c.breakIt();
    const std::string manifestBefore = fs::exists(folder / "manifest.json") ? read(folder / "manifest.json") : "";
    const auto prepared = preparation.prepare(folder.path(), false);
    if (prepared.ok())
      ADD_FAILURE() << c.what << ": no error";
    else
      EXPECT_TRUE(prepared.error().message.starts_with(c.error)) << c.what << ": " << prepared.error().message;
    // The marker is written although the run failed. That is what makes the second unforced run
    // below return false without an error.
    EXPECT_EQ(read(folder / ".tolva-shim"), shim.version()) << c.what;
    // A failed run must leave the manifest byte for byte as it was. The first case has no
    // manifest, so there is nothing to compare.
    if (!manifestBefore.empty()) {
      EXPECT_EQ(read(folder / "manifest.json"), manifestBefore) << c.what;
    }
    // The next load of this build does not try again.
    EXPECT_FALSE(patched(preparation.prepare(folder.path(), false))) << c.what;
  }
  // Mended, an unforced run still takes the folder as it is; a forced one prepares it.
  fs::remove_all(folder / "tolva-shim.js");
  write(folder / "manifest.json", R"({"name": "W", "version": "1", "manifest_version": 3})");
  // The marker left by the last case still matches this shim, so the repaired manifest isn't
  // looked at until a run is forced.
  EXPECT_FALSE(patched(preparation.prepare(folder.path(), false)));
  EXPECT_FALSE(fs::exists(folder / "tolva-shim.js"));
  EXPECT_TRUE(patched(preparation.prepare(folder.path(), true)));
  EXPECT_EQ(read(folder / ".tolva-shim"), shim.version());
  EXPECT_TRUE(fs::is_regular_file(folder / "tolva-shim.js"));
}

// The second run is unforced too: a marker with another version is enough to start it. Unlike a
// forced run of the same build, which ends with an empty list of additions, this one keeps the
// earlier entry.
TEST_F(Preparation, AMarkerOfAnotherBuildIsPreparedAgain) {
  classicExtension();
  ASSERT_TRUE(patched(preparation.prepare(folder.path(), false)));
  // Differs from the fixture's shim in its first text alone, and the version must change with it.
  ExtensionShim newer{"(() => {\n  newer(__VARNEL_EVENTS__);\n})();", "/* passkeys */", false};
  EXPECT_TRUE(patched(ExtensionPreparation(newer).prepare(folder.path(), false)));
  EXPECT_EQ(read(folder / ".tolva-shim"), newer.version());
  const std::string worker = read(folder / "bg" / "worker.js");
  // The worker ends with the new copy in place of the old one, not with both.
  EXPECT_EQ(count(worker, "newer("), 1u);
  EXPECT_EQ(count(worker, "new Set("), 0u);
  // The earlier run's additions are kept in the list.
  EXPECT_EQ(read(folder / ".tolva-added"), R"(["nativeMessaging"])");
}

}  // namespace tolva
