// An extension's own contexts on the real program: its worker makes an offscreen document that answers
// its messages, runtime.getContexts lists the worker and the document, its side panel page opens in a
// tab on sidePanel.open and on a real click of its button, and switching it off ends the document and
// the panels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::writeFile;

namespace {

namespace fs = std::filesystem;

// The worker runs the step a page names and answers with its outcome; the offscreen document parses
// what the worker sends it.
void writeExtension(const fs::path& folder) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Contexts Check"},
                                           {"version", "1.0"},
                                           {"background", {{"service_worker", "worker.js"}}},
                                           {"action", {{"default_title", "Contexts Check's button"}}},
                                           {"side_panel", {{"default_path", "side.html"}}}}
                                          .dump());
  writeFile(folder / "worker.js", R"(
const steps = {
  async offscreen() {
    await chrome.offscreen.createDocument({url: '/offscreen.html', reasons: [chrome.offscreen.Reason.DOM_PARSER],
      justification: 'parses a snippet'});
    return chrome.runtime.sendMessage({target: 'offscreen', html: '<p>parsed <b>here</b></p>'});
  },
  again: () => chrome.offscreen.createDocument({url: 'offscreen.html', reasons: ['DOM_PARSER'], justification: 'again'}),
  has: () => chrome.offscreen.hasDocument(),
  contexts: () => chrome.runtime.getContexts({}),
  open: () => chrome.sidePanel.open({windowId: 1}),
  onPress: () => chrome.sidePanel.setPanelBehavior({openPanelOnActionClick: true}),
};
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || !steps[message.run]) return;
  Promise.resolve().then(() => steps[message.run]()).then(
    (value) => sendResponse({value: value === undefined ? null : value}),
    (e) => sendResponse({error: String(e && e.message || e)}));
  return true;
});
)");
  writeFile(folder / "offscreen.html",
            "<!doctype html><html><head><title>Offscreen</title></head><body><script src='offscreen.js'></script></body></html>");
  writeFile(folder / "offscreen.js", R"(
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || message.target !== 'offscreen') return;
  const parsed = new DOMParser().parseFromString(message.html, 'text/html');
  sendResponse({text: parsed.body.textContent, bold: parsed.querySelectorAll('b').length, at: location.pathname});
});
)");
  writeFile(folder / "side.html", "<!doctype html><html><head><title>Side Panel</title></head><body>side</body></html>");
  writeFile(folder / "page.html", "<!doctype html><html><head><title>Contexts Page</title></head><body>page</body></html>");
}

json extensions(LiveTolva& tolva) {
  json answer = tolva.ask({{"do", "extensions"}}, 20);
  return answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
}

// Each case a program and folders of its own.
std::string probe() {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return LiveTolva::probeFor(name.starts_with("TheWorker") ? "contexts-offscreen" : "contexts-panel");
}

struct ContextsLive : ::testing::Test {
  tolva::test::TempDir work;
  LiveTolva tolva{probe()};
  std::string id;
  std::string page;

  bool loaded() {
    return tolva.until([&] {
      json list = extensions(tolva);
      if (list.size() != 1 || list[0]["loaded"] != true) return false;
      id = list[0]["id"];
      return true;
    });
  }

  // The extension's page in a tab, from which the worker is asked.
  bool openPage() {
    json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
    if (!opened["id"].is_string()) return false;
    page = opened["id"];
    return tolva.ask({{"do", "wait"}, {"id", page}, {"seconds", 30}})["title"] == "Contexts Page";
  }

  bool install() {
    writeExtension(work / "contexts");
    if (!tolva.ready() || LiveTabs::first(tolva).empty()) return false;
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    if (tolva.ask({{"do", "ext-folder"}, {"path", (work / "contexts").string()}})["started"] != true) return false;
    return loaded() && openPage();
  }

  // The worker's answer to a step, asked by the page.
  json step(const std::string& name) {
    tolva.ask({{"do", "eval"}, {"id", page},
               {"js", "window.__answer = undefined; chrome.runtime.sendMessage({run: '" + name +
                          "'}, (r) => { window.__answer = JSON.stringify(r === undefined ? 'no answer' : r); }); 1"}});
    json found;
    tolva.until([&] {
      json seen = tolva.ask({{"do", "eval"}, {"id", page}, {"js", "window.__answer || ''"}});
      if (!seen["value"].is_string() || seen["value"] == "") return false;
      found = json::parse(seen["value"].get<std::string>(), nullptr, false);
      return true;
    });
    return found;
  }

  // The addresses of the tabs showing the side panel page.
  std::vector<std::string> panels() {
    std::vector<std::string> out;
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab.value("url", "").ends_with("/side.html")) out.push_back(tab["id"]);
    return out;
  }
};

}  // namespace

TEST_F(ContextsLive, TheWorkersOffscreenDocumentAnswersAndIsListedAndEndsWithTheExtension) {
  ASSERT_TRUE(install());
  const std::string base = "chrome-extension://" + id + "/";
  EXPECT_EQ(step("has"), json({{"value", false}}));
  EXPECT_EQ(step("offscreen"), json({{"value", {{"text", "parsed here"}, {"bold", 1}, {"at", "/offscreen.html"}}}}));
  EXPECT_EQ(step("again"), json({{"error", "Only a single offscreen document may be created."}}));

  const json contexts = step("contexts");
  ASSERT_TRUE(contexts["value"].is_array()) << contexts.dump();
  json listed = json::array();
  for (const auto& context : contexts["value"])
    listed.push_back({context["contextType"], context["documentUrl"], context["documentOrigin"]});
  EXPECT_EQ(listed, json::array({{"BACKGROUND", base + "worker.js", "chrome-extension://" + id},
                                 {"OFFSCREEN_DOCUMENT", base + "offscreen.html", "chrome-extension://" + id}}));

  // Switched off and on: the document did not outlive it.
  EXPECT_EQ(tolva.ask({{"do", "ext-enable"}, {"id", id}, {"on", false}})["enabled"], false);
  EXPECT_EQ(tolva.ask({{"do", "ext-enable"}, {"id", id}, {"on", true}})["enabled"], true);
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(openPage());
  EXPECT_EQ(step("has"), json({{"value", false}}));
  const json after = step("contexts");
  ASSERT_EQ(after["value"].size(), 1u) << after.dump();
  EXPECT_EQ(after["value"][0]["contextType"], "BACKGROUND");
  EXPECT_TRUE(tolva.run.alive());
}

TEST_F(ContextsLive, TheSidePanelOpensOnRequestAndOnAClickOfTheButtonAndClosesWithTheExtension) {
  ASSERT_TRUE(install());
  EXPECT_EQ(step("open"), json({{"value", nullptr}}));
  ASSERT_TRUE(tolva.until([&] { return panels().size() == 1; })) << LiveTabs::list(tolva).dump();
  const std::string first = panels()[0];
  // Its page may not have begun loading when the tab is listed, so the title is awaited, not one load.
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab.value("id", "") == first) return tab.value("title", "") == "Side Panel";
    return false;
  })) << LiveTabs::list(tolva).dump();
  json front;
  for (const auto& tab : LiveTabs::list(tolva))
    if (tab.value("active", false)) front = tab;
  EXPECT_EQ(front.value("id", ""), first) << "it opens selected";

  // A real click on its pinned button opens another once the extension asked for that.
  EXPECT_EQ(step("onPress"), json({{"value", nullptr}}));
  EXPECT_EQ(tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}})["pinned"], true);
  json button;
  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}}, 30);
    if (!seen.is_object() || !seen["extensionButtons"].is_array()) return false;
    for (const auto& shown : seen["extensionButtons"])
      if (shown["id"] == id && shown["frame"].is_array()) button = shown;
    return button.is_object();
  }));
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  ASSERT_TRUE(tolva.until([&] { return panels().size() == 2; })) << LiveTabs::list(tolva).dump();
  // The new one is in front.
  json active;
  for (const auto& tab : LiveTabs::list(tolva))
    if (tab.value("active", false)) active = tab;
  EXPECT_TRUE(active.value("url", "").ends_with("/side.html")) << active.dump();
  EXPECT_NE(active.value("id", ""), first);
  EXPECT_EQ(tolva.ask({{"do", "ext-popup"}, {"id", id}})["error"], "no popup open for that extension");

  // Switched off: its panels close, its other page is left to the person.
  EXPECT_EQ(tolva.ask({{"do", "ext-enable"}, {"id", id}, {"on", false}})["enabled"], false);
  EXPECT_TRUE(tolva.until([&] { return panels().empty(); })) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(tolva.run.alive());
}
