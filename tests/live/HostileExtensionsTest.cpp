// Extensions written to hurt the program: nested too deep, huge, or busy. Installed and driven as a person
// does (a folder added through the question, its page open in a tab); the program must refuse what it
// cannot use with a reason, and stay alive and answering.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CrowdedProcessor.h"
#include "LiveExtensionPage.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestServer.h"
#include "TestFiles.h"

using nlohmann::json;
using tolva::test::LiveExtensionPage;
using tolva::test::LiveTolva;
using tolva::test::writeFile;

namespace hostile_extensions_test {

namespace fs = std::filesystem;

// Builds valid JSON, an empty array wrapped in further arrays, and its length is twice the depth:
// 3 levels give "[[[]]]". The storage check at the end of the first test counts on that length.
std::string arraysDeep(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Writes the smallest extension the first test needs. The storage permission is what lets its page
// call chrome.storage.local, and the page's title must stay the one handed to page.open.
void writeFriend(const fs::path& folder) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Quiet Friend"},
                                           {"version", "1.0"},
                                           {"permissions", {"storage"}}}
                                          .dump());
  writeFile(folder / "page.html", "<!doctype html><title>Friend Page</title><p>page");
}

// Gives the extensions the program lists, or an empty array when the answer is no object or holds
// no list. Callers can therefore poll it and take its size without checking the answer first.
json installed(LiveTolva& tolva) {
  json answer = tolva.ask({{"do", "extensions"}}, 20);
  return answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
}

// The well-behaved extension goes in first and its page stays open. After each refusal the list
// must still hold that one alone and loaded, and the same page later tries the depth limit on
// stored values.
TEST(HostileExtensions, AManifestNestedTooDeepIsRefusedWithItsReason) {
  tolva::test::TempDir work;
  writeFriend(work / "friend");
  LiveTolva tolva(LiveTolva::probeFor("hostile-deep"));
  LiveExtensionPage page(tolva);
  ASSERT_TRUE(page.open(work / "friend", "page.html", "Friend Page"));

  // Both depths are expected to give this same sentence: it names the limit of 200, not the depth
  // that was found.
  const std::string told = "Couldn't add the extension: The extension's manifest.json is nested deeper than 200 levels";
  for (std::size_t levels : {10000u, 200000u}) {
    const fs::path deep = work / ("deep-" + std::to_string(levels));
    // Apart from the nested value the manifest has what a small extension needs, so the depth is
    // the only thing left to refuse. At 200000 levels the brackets alone are 400000 characters.
    writeFile(deep / "manifest.json",
              R"({"manifest_version": 3, "name": "Deep", "version": "1.0", "deep": )" + arraysDeep(levels) + "}");
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    // "started" says only that adding has begun: it is true even for a folder that is then
    // refused. The outcome has to be read from what the program tells.
    ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", deep.string()}})["started"], true);
    EXPECT_TRUE(tolva.until([&] { return tolva.told(told); })) << levels << " levels; " << tolva.crashLog();
    // An answer that lists windows shows the program outlived the manifest. It is an ASSERT
    // because the checks after it need a program that still answers.
    ASSERT_TRUE(tolva.probe().contains("windows")) << levels << " levels: the program is gone; " << tolva.crashLog();
    const json list = installed(tolva);
    // The size is asserted before list[0] is read, so an empty list ends the test here and prints
    // what was listed.
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["name"], "Quiet Friend");
    EXPECT_EQ(list[0]["loaded"], true);
  }

  // What an extension hands in is bound the same way: a value nested too deep is refused with the reason,
  // one within the bound is kept.
  const json refused = page.await("chrome.storage.local.set({deep: JSON.parse('" + arraysDeep(10000) + "')})");
  // JSON.parse builds the deep value inside the page, so the refusal concerns what is handed to
  // storage. A failed call comes back from page.await under "error", a finished one under "value".
  EXPECT_EQ(refused, json({{"error", "Value is nested deeper than 200 levels."}}));
  // 150 levels lie under the limit of 200. The value is stored, read back and turned into text
  // again: 150 opening and 150 closing brackets make the 300 expected below, so no level was lost
  // on the way.
  const json kept = page.await("chrome.storage.local.set({deep: JSON.parse('" + arraysDeep(150) +
                               "')}).then(() => chrome.storage.local.get('deep')).then((r) => JSON.stringify(r.deep).length)");
  EXPECT_EQ(kept, json({{"value", 300}}));
}


// Size here comes from many entries and long texts, not from depth: 20000 permissions, 3000
// content scripts, 500 commands and a name of 200000 characters. The extension must still install
// and load, with only the shown name shortened.
TEST(HostileExtensions, ALargeManifestInstallsWithWhatIsShownOfItsNameCut) {
  tolva::test::TempDir work;
  const fs::path large = work / "large";
  // These names are no permissions Chrome knows, so the test also expects unknown ones not to stop
  // the installation.
  json permissions = json::array();
  for (int i = 0; i < 20000; ++i) permissions.push_back("unknown.permission.number." + std::to_string(i));
  json scripts = json::array();
  for (int i = 0; i < 3000; ++i)
    scripts.push_back({{"matches", {"https://host" + std::to_string(i) + ".example/*"}}, {"js", {"c.js"}}});
  json commands = json::object();
  for (int i = 0; i < 500; ++i) commands["command-" + std::to_string(i)] = {{"description", "command " + std::to_string(i)}};
  writeFile(large / "manifest.json", json{{"manifest_version", 3},
                                          {"name", std::string(200000, 'N')},
                                          {"description", std::string(5000, 'D')},
                                          {"version", "1.0"},
                                          {"permissions", permissions},
                                          {"content_scripts", scripts},
                                          {"commands", commands}}
                                         .dump());
  writeFile(large / "c.js", "document.documentElement.dataset.large = 'ran';");
  LiveTolva tolva(LiveTolva::probeFor("hostile-large"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(tolva::test::LiveTabs::first(tolva).empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", large.string()}})["started"], true);
  // Names are shown as Chrome shows them: 75 characters at most, the last an ellipsis.
  const std::string shown = std::string(74, 'N') + "\u2026";
  // The awaited message is built from the cut name. One that carried the whole name would have no
  // ellipsis before " is installed" and would not match.
  EXPECT_TRUE(tolva.until([&] { return tolva.told(shown + " is installed"); })) << tolva.crashLog();
  const json list = installed(tolva);
  // Only the first 400 characters are printed, since a list that kept the long texts would flood
  // the failure message.
  ASSERT_EQ(list.size(), 1u) << list.dump().substr(0, 400);
  EXPECT_EQ(list[0]["name"], shown);
  EXPECT_EQ(list[0]["loaded"], true);
  // The reply to "ext-answer" also carries the questions asked so far, which is why it is sent
  // once more here. Comparing with an array of one checks both the cut name in the question and
  // that it was put just once.
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"], json::array({"Add \u201c" + shown + "\u201d to Tolva?"}));
}


TEST(HostileExtensions, AHugeManifestHoldsUpNoOtherExtensionsContentScripts) {
  // The page and its 200 frames come from one server and so share an origin. The counting script
  // below depends on it: contentDocument is null for a frame of another origin.
  tolva::test::TestServer site("127.0.0.2");
  std::string frames;
  for (int i = 0; i < 200; ++i) {
    frames += "<iframe src=\"/f" + std::to_string(i) + "\" width=40 height=20></iframe>";
    site.page("/f" + std::to_string(i), "<!doctype html><p>frame " + std::to_string(i));
  }
  site.page("/", "<!doctype html><title>Frames</title>" + frames);
  tolva::test::TempDir work;
  // 30u << 20 is 31457280. The value is filled with that many one-byte characters, and the last
  // check compares the same number with the length the extension's own page reads.
  const std::size_t huge = 30u << 20;
  writeFile(work / "huge" / "manifest.json",
            json{{"manifest_version", 3}, {"name", "Huge"}, {"version", "1.0"}, {"x", std::string(huge, 'y')}}.dump());
  writeFile(work / "huge" / "page.html", "<!doctype html><title>Huge Page</title><p>page");
  writeFile(work / "every" / "manifest.json",
            json{{"manifest_version", 3},
                 {"name", "Every Frame"},
                 {"version", "1.0"},
                 {"content_scripts", {{{"matches", {"<all_urls>"}},
                                       {"all_frames", true},
                                       {"match_about_blank", true},
                                       {"run_at", "document_start"},
                                       {"js", {"mark.js"}}}}}}
                .dump());
  // The mark is an attribute, not a variable, because a content script shares the document with
  // the page but not its JavaScript globals. Script run in the page can then find it.
  writeFile(work / "every" / "mark.js", "document.documentElement.setAttribute('data-marked', '1');");
  LiveTolva tolva(LiveTolva::probeFor("hostile-huge"));
  LiveExtensionPage page(tolva);
  // The huge extension is installed before the small one, so the frames opened later load with
  // both in place. Its page stays open for the manifest check at the end.
  ASSERT_TRUE(page.open(work / "huge", "page.html", "Huge Page"));
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / "every").string()}})["started"], true);
  std::string every;
  ASSERT_TRUE(tolva.until([&] {
    // The id is taken only once the extension is listed as loaded, so a non-empty id ends the
    // wait. The reloads further down need it.
    for (const auto& e : installed(tolva))
      if (e["name"] == "Every Frame" && e["loaded"] == true) every = e["id"];
    return !every.empty();
  }));

  // Every frame of a page opened now gets the other extension's script.
  const json opened = tolva.ask({{"do", "open"}, {"url", site.url("/")}});
  ASSERT_TRUE(opened["id"].is_string()) << opened.dump();
  // Counts the frames whose own document has the mark. A frame not loaded yet adds nothing, so the
  // number climbs to 200 while the test polls.
  const std::string marked =
      "Array.from(document.querySelectorAll('iframe')).filter((f) => f.contentDocument && "
      "f.contentDocument.documentElement.getAttribute('data-marked') === '1').length";
  json count;
  EXPECT_TRUE(tolva.until([&] {
    count = tolva.ask({{"do", "eval"}, {"id", opened["id"]}, {"js", marked}})["value"];
    return count == 200;
  })) << count;

  // Reloaded back to back, the other extension runs again in every frame of the page loaded again.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(tolva.ask({{"do", "ext-reload"}, {"id", every}})["reloading"], true);
  // After thirty reloads the list must settle at two loaded entries, with none lost or doubled.
  // The page is loaded again only then, because a document that starts while the extension is down
  // could miss its script.
  EXPECT_TRUE(tolva.until([&] {
    const json list = installed(tolva);
    return list.size() == 2 && list[0]["loaded"] == true && list[1]["loaded"] == true;
  }));
  tolva.ask({{"do", "go"}, {"id", opened["id"]}, {"url", site.url("/")}});
  EXPECT_TRUE(tolva.until([&] {
    count = tolva.ask({{"do", "eval"}, {"id", opened["id"]}, {"js", marked}})["value"];
    return count == 200;
  })) << count;

  // The huge extension still reads its whole manifest.
  EXPECT_EQ(page.await("chrome.runtime.getManifest().x.length"), json({{"value", huge}}));
}


namespace busy_extensions {

// Four small extensions a person may well have at once: one whose every listener throws, one that runs in
// every frame (about:blank ones too) and tells the top page it ran, and two that write their storage on
// every page event.
void writeFour(const fs::path& work) {
  // Merges the given keys into an entry that matches every address at document start, and wraps it
  // in an array because content_scripts is a list. Without "all_frames" among those keys a script
  // runs in the top page only.
  const auto script = [](json more) {
    json entry = {{"matches", {"<all_urls>"}}, {"run_at", "document_start"}};
    entry.update(more);
    return json::array({entry});
  };
  writeFile(work / "thrower" / "manifest.json",
            json{{"manifest_version", 3},
                 {"name", "Thrower"},
                 {"version", "1.0"},
                 {"permissions", {"tabs", "webNavigation", "storage", "webRequest"}},
                 {"host_permissions", {"<all_urls>"}},
                 {"background", {{"service_worker", "worker.js"}}},
                 {"content_scripts", script({{"js", {"content.js"}}})}}
                .dump());
  // The webRequest events have a loop of their own because their addListener requires a filter of
  // addresses, which the other events don't take.
  writeFile(work / "thrower" / "worker.js",
            "const boom = () => { throw new Error('boom'); };\n"
            "for (const e of [chrome.tabs.onCreated, chrome.tabs.onUpdated, chrome.tabs.onActivated,\n"
            "  chrome.webNavigation.onBeforeNavigate, chrome.webNavigation.onCommitted,\n"
            "  chrome.webNavigation.onDOMContentLoaded, chrome.webNavigation.onCompleted,\n"
            "  chrome.runtime.onMessage, chrome.storage.onChanged]) e.addListener(boom);\n"
            "for (const e of [chrome.webRequest.onBeforeRequest, chrome.webRequest.onCompleted])\n"
            "  e.addListener(boom, {urls: ['<all_urls>']});\n");
  // The greeting reaches the worker, whose onMessage listener throws as well. The catch keeps a
  // failed send from adding an unhandled rejection to the errors thrown on purpose.
  writeFile(work / "thrower" / "content.js",
            "const boom = () => { throw new Error('boom'); };\n"
            "chrome.runtime.onMessage.addListener(boom);\n"
            "addEventListener('DOMContentLoaded', boom);\n"
            "chrome.runtime.sendMessage({hello: location.href}).catch(() => {});\n");
  writeFile(work / "every" / "manifest.json",
            json{{"manifest_version", 3},
                 {"name", "Every Frame"},
                 {"version", "1.0"},
                 {"content_scripts", script({{"all_frames", true}, {"match_about_blank", true}, {"js", {"mark.js"}}})}}
                .dump());
  // A frame of another origin can't touch the top page's document, so it reports by message. The
  // top page itself is left out, and sending the frame's address lets the receiver tell the frames
  // apart.
  writeFile(work / "every" / "mark.js", "if (window !== top) top.postMessage({marked: location.href}, '*');\n");
  for (const std::string name : {"writer-a", "writer-b"}) {
    writeFile(work / name / "manifest.json",
              json{{"manifest_version", 3},
                   {"name", name},
                   {"version", "1.0"},
                   {"permissions", {"storage", "webNavigation", "webRequest", "tabs"}},
                   {"host_permissions", {"<all_urls>"}},
                   {"background", {{"service_worker", "worker.js"}}},
                   {"content_scripts", script({{"js", {"content.js"}}})}}
                  .dump());
    // Keys run from n0 to n49 and then start over: the 51st note overwrites n0. The writing goes
    // on with every event while the number of these keys stays bounded.
    writeFile(work / name / "worker.js",
              "let n = 0;\n"
              "const note = (what) => chrome.storage.local.set({['n' + (n++ % 50)]: {what, at: Date.now()}});\n"
              "chrome.webNavigation.onCommitted.addListener((d) => note(d.url));\n"
              "chrome.webNavigation.onCompleted.addListener((d) => note(d.url));\n"
              "chrome.webRequest.onBeforeRequest.addListener((d) => note(d.url), {urls: ['<all_urls>']});\n"
              "chrome.webRequest.onCompleted.addListener((d) => note(d.url), {urls: ['<all_urls>']});\n"
              "chrome.tabs.onUpdated.addListener((id, change) => note(change));\n"
              "chrome.storage.onChanged.addListener(() => {});\n");
    writeFile(work / name / "content.js",
              "chrome.storage.local.set({[location.href]: Date.now()});\n"
              "chrome.storage.onChanged.addListener(() => {});\n");
  }
}

}  // namespace busy_extensions

// The page comes from 127.0.0.1 and its 200 frames from 127.0.0.2; it is typed into the address field.
TEST(HostileExtensions, APageOfTwoHundredFramesLoadsBesideFourBusyExtensions) {
  tolva::test::TestServer frames("127.0.0.2");
  for (int i = 0; i < 200; ++i) frames.page("/f" + std::to_string(i), "<!doctype html><p>frame " + std::to_string(i));
  tolva::test::TestServer site;
  std::string tags;
  for (int i = 0; i < 200; ++i) tags += "<iframe src=\"" + frames.url("/f" + std::to_string(i)) + "\" width=40 height=20></iframe>";
  // The set and its listener come before the frame tags, so the page is listening by the time the
  // first frame can report. A set counts a repeated address once.
  site.page("/", "<!doctype html><title>Frames</title><script>window.marked = new Set();"
                 "addEventListener('message', (e) => e.data && e.data.marked && marked.add(e.data.marked));</script>" +
                     tags);
  tolva::test::TempDir work;
  busy_extensions::writeFour(work.path());
  LiveTolva tolva(LiveTolva::probeFor("hostile-busy"));
  ASSERT_TRUE(tolva.ready());
  const std::string tab = tolva::test::LiveTabs::first(tolva);
  ASSERT_FALSE(tab.empty());
  std::size_t count = 0;
  for (const std::string name : {"thrower", "every", "writer-a", "writer-b"}) {
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / name).string()}})["started"], true) << name;
    ++count;
    // Extensions are added one at a time: the list must have grown by one and its last entry be
    // loaded before the next folder goes in. This reads the newest extension from the end of the
    // list.
    ASSERT_TRUE(tolva.until([&] {
      const json list = installed(tolva);
      return list.size() == count && list.back()["loaded"] == true;
    })) << name;
  }

  tolva.ask({{"do", "select"}, {"id", tab}});
  // As on a person's busy machine.
  tolva::test::CrowdedProcessor crowd(tolva.run.pid);
  // The shortcut puts the keyboard in the address field, so the typed address and Return land
  // there. The tab was selected beforehand, as the checks below ask about that tab by its id.
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.hands.type(site.url("/")));
  ASSERT_TRUE(tolva.hands.key("Return"));
  json loaded;
  EXPECT_TRUE(tolva.until([&] {
    // Each round waits briefly and asks again. The load counts as finished only when the title is
    // there, the answer has no "timeout" and "loading" is false.
    loaded = tolva.ask({{"do", "wait"}, {"id", tab}, {"seconds", 1}});
    return loaded["title"] == "Frames" && !loaded.contains("timeout") && loaded["loading"] == false;
  })) << loaded.dump();
  json marked;
  // Reports may still arrive after the load has ended, so the size is polled. Assigning inside the
  // condition keeps the last value for the failure message.
  EXPECT_TRUE(tolva.until([&] { return (marked = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", "marked.size"}})["value"]) == 200; }))
      << marked;
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

}  // namespace hostile_extensions_test
