// The questions asked on an extension's behalf, answered the way a person answers them: with Return, which
// takes the question's first button ("Add Extension", "Keep It"). The question stands over the main window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::titledPage;
using tolva::test::writeFile;

namespace extension_questions_test {

namespace fs = std::filesystem;

json extensions(LiveTolva& tolva) {
  json answer = tolva.ask({{"do", "extensions"}}, 20);
  return answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
}

// The visible window whose title is `title`, as the automation reports it.
std::optional<json> windowTitled(LiveTolva& tolva, const std::string& title) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  if (!seen.is_object() || !seen["windows"].is_array()) return std::nullopt;
  for (const auto& window : seen["windows"])
    if (window.value("visible", false) && window.value("title", "") == title) return window;
  return std::nullopt;
}

// The question on screen, standing over the main window and holding the keyboard; none when it never came.
std::optional<json> questionOnScreen(LiveTolva& tolva, const std::string& title) {
  std::optional<json> shown;
  tolva.until([&] {
    shown = windowTitled(tolva, title);
    return shown && tolva.ask({{"do", "probe"}}, 30).value("key", "").find(title) != std::string::npos;
  });
  return shown;
}

// A tolva in the language given, with the automation on.
void startIn(LiveTolva& tolva, const std::string& tongue) {
  fs::create_directories(tolva.run.home / "config" / "Tolva");
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"tongue", tongue}}.dump();
  tolva.start();
}

// The stored new-tab answer about the extension; none while there is none.
std::optional<bool> newTabAnswer(LiveTolva& tolva, const std::string& id) {
  std::ifstream in(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"));
  const json stored = json::parse(in, nullptr, false);
  const std::string key = "extensions.newtab." + id;
  if (!stored.is_object() || !stored.contains(key) || !stored[key].is_boolean()) return std::nullopt;
  return stored[key].get<bool>();
}

struct Language {
  std::string tongue;
  std::string addTitle;
  std::string newTabTitle;
  friend void PrintTo(const Language& language, std::ostream* out) { *out << language.tongue; }
};

class ExtensionQuestionsLive : public ::testing::TestWithParam<Language> {};

// A folder added with nothing answered beforehand: its question comes over the main window, Return adds the
// extension; and its new-tab page is asked about at the next Ctrl+T, where Return keeps it.
TEST_P(ExtensionQuestionsLive, ReturnTakesTheFirstButtonOfEveryQuestion) {
  const Language language = GetParam();
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  tolva::test::TempDir work;
  const fs::path source = work / "tabby";
  writeFile(source / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Tabby"},
                                           {"version", "1.0"},
                                           {"permissions", json::array({"tabs", "history"})},
                                           {"chrome_url_overrides", {{"newtab", "tab.html"}}}}
                                          .dump());
  writeFile(source / "tab.html", "<!doctype html><title>Tabby Tab</title><p>tab");
  LiveTolva tolva(LiveTolva::probeFor("extension-questions-" + language.tongue), false);
  startIn(tolva, language.tongue);
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());

  // Nothing answered beforehand: the question is put to the person.
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "ask"}})["answer"], "ask");
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", source.string()}})["started"], true);
  auto question = questionOnScreen(tolva, language.addTitle);
  ASSERT_TRUE(question) << tolva.probe()["windows"].dump();
  // It belongs to the main window.
  EXPECT_EQ((*question)["over"], "GtkApplicationWindow") << question->dump();
  if (language.tongue == "en") tolva.shot("extui-question-add");
  else tolva.shot("extui-question-add-" + language.tongue);
  ASSERT_TRUE(tolva.hands.key("Return"));
  std::string id;
  EXPECT_TRUE(tolva.until([&] {
    const json list = extensions(tolva);
    if (list.size() != 1 || list[0]["loaded"] != true) return false;
    id = list[0]["id"];
    return true;
  })) << extensions(tolva).dump();
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(tolva.until([&] { return !windowTitled(tolva, language.addTitle); }));

  // The first new tab asks whether the extension's page may take new tabs over: Return keeps it.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  question = questionOnScreen(tolva, language.newTabTitle);
  ASSERT_TRUE(question) << tolva.probe()["windows"].dump();
  EXPECT_EQ((*question)["over"], "GtkApplicationWindow") << question->dump();
  if (language.tongue == "en") tolva.shot("extui-question-newtab");
  else tolva.shot("extui-question-newtab-" + language.tongue);
  ASSERT_TRUE(tolva.hands.key("Return"));
  const std::string page = "chrome-extension://" + id + "/tab.html";
  EXPECT_TRUE(tolva.until([&] {
    const json tabs = LiveTabs::list(tolva);
    return tabs.size() == 2 && tabs.back()["url"] == page && tabs.back()["title"] == "Tabby Tab";
  })) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(tolva.until([&] { return newTabAnswer(tolva, id) == std::optional<bool>(true); }));
  EXPECT_TRUE(tolva.run.alive());
}

INSTANTIATE_TEST_SUITE_P(Languages, ExtensionQuestionsLive,
                         ::testing::Values(Language{"en", "Add “Tabby” to Tolva?", "Show “Tabby” in new tabs?"},
                                           Language{"ru", "Добавить «Tabby» в Tolva?", "Показывать «Tabby» в новых вкладках?"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return info.param.tongue == "en" ? "English" : "Russian"; });

}  // namespace extension_questions_test
