/*
 * Covers the two commands that send keys, press and key. The first tests call the static readers
 * of BenchKeys, which check a request, read its modifier words, give a character its key code and
 * cut a text into characters. The last one goes through a started Bench and checks which refusal
 * wins when several would apply. The test run is recognised by TOLVA_PROBE, so that test hides the
 * variable for its first two requests only.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "StageHost.h"
#include "TestLoop.h"
#include "bench/Bench.h"
#include "bench/BenchKeys.h"

using nlohmann::json;
using tolva::Bench;
using tolva::BenchKeys;
using tolva::test::StageHost;
using tolva::test::TestLoop;

namespace bench_keys_test {

// Hides TOLVA_PROBE until the end of the enclosing scope. The destructor sets it again, to "test"
// if it was unset or empty before, so whatever runs afterwards is in a test run.
struct UserRun {
  std::string saved = std::getenv("TOLVA_PROBE") ? std::getenv("TOLVA_PROBE") : "";
  UserRun() { unsetenv("TOLVA_PROBE"); }
  ~UserRun() { setenv("TOLVA_PROBE", saved.empty() ? "test" : saved.c_str(), 1); }
};

// Turns the callback into a return value by running the main loop for up to 30 seconds. No reply
// gives a null json. The callback holds its own share of the list and may therefore fire after
// this function has returned.
json ask(Bench& bench, const json& request) {
  auto got = std::make_shared<std::vector<json>>();
  bench.handle(request, [got](const json& reply) { got->push_back(reply); });
  TestLoop::runUntil([&] { return !got->empty(); }, 30);
  return got->empty() ? json() : got->front();
}

TEST(BenchKeys, ReadsAPressOrRefusesItInTheOrderOfItsKeys) {
  const std::string refusal = "press needs a key code and the characters it types";
  struct Case {
    json request;
    std::string error;  // empty: accepted
  };
  // One sentence covers each bad code and each bad text. Codes from 0 to 65535 are accepted, both
  // ends included, and empty characters are allowed as long as they are a text. Modifiers of the
  // wrong type do not refuse the press.
  const Case cases[] = {
      {{{"do", "press"}}, refusal},
      {{{"do", "press"}, {"code", 12.5}, {"chars", "q"}}, refusal},
      {{{"do", "press"}, {"code", "12"}, {"chars", "q"}}, refusal},
      {{{"do", "press"}, {"code", -1}, {"chars", "q"}}, refusal},
      {{{"do", "press"}, {"code", 65536}, {"chars", "q"}}, refusal},
      {{{"do", "press"}, {"code", 12}}, refusal},
      {{{"do", "press"}, {"code", 12}, {"chars", 5}}, refusal},
      {{{"do", "press"}, {"code", 65535}, {"chars", ""}}, ""},
      {{{"do", "press"}, {"code", 0}, {"chars", "a"}, {"mods", "cmd"}}, ""},
  };
  for (const auto& c : cases) {
    // The result holds either the press or the sentence to refuse with, so a refused case must
    // hold the text and not merely lack a press.
    auto read = BenchKeys::readPress(c.request);
    if (c.error.empty()) EXPECT_TRUE(std::holds_alternative<BenchKeys::Press>(read)) << c.request.dump();
    else if (auto* said = std::get_if<std::string>(&read)) EXPECT_EQ(*said, c.error) << c.request.dump();
    else ADD_FAILURE() << "accepted " << c.request.dump();
  }
}

TEST(BenchKeys, ReadsTheModifierWords) {
  struct Case {
    json mods;
    bool command, shift, control, option, repeat;
  };
  // An unknown word such as "hyper" is skipped and the others still count, whereas one entry that
  // is not a text empties the whole list.
  const Case cases[] = {
      {json::array({"cmd", "repeat"}), true, false, false, false, true},
      {json::array({"shift", "ctrl", "opt", "hyper"}), false, true, true, true, false},
      {json::array({"cmd", 3}), false, false, false, false, false},  // not an array of texts: none
      {json("cmd"), false, false, false, false, false},
  };
  for (const auto& c : cases) {
    auto read = BenchKeys::readPress({{"code", 17}, {"chars", "t"}, {"mods", c.mods}});
    ASSERT_TRUE(std::holds_alternative<BenchKeys::Press>(read));
    const auto press = std::get<BenchKeys::Press>(read);
    EXPECT_EQ(press.command, c.command) << c.mods.dump();
    EXPECT_EQ(press.shift, c.shift) << c.mods.dump();
    EXPECT_EQ(press.control, c.control) << c.mods.dump();
    EXPECT_EQ(press.option, c.option) << c.mods.dump();
    EXPECT_EQ(press.repeat, c.repeat) << c.mods.dump();
  }
}

TEST(BenchKeys, GivesEachCharacterItsKeyCode) {
  // Upper and lower case share a code. The digit and the accented letters here all get 49, the
  // same code as the space.
  const std::pair<const char*, int> cases[] = {{"A", 0}, {"b", 11}, {"Z", 6}, {"q", 12}, {"m", 46}, {"1", 49},
                                               {" ", 49}, {"é", 49}, {"É", 49}, {"ß", 49}};
  for (const auto& [character, code] : cases) EXPECT_EQ(BenchKeys::keyCodeFor(character), code) << character;
}

TEST(BenchKeys, CutsATextIntoTheCharactersAReaderSees) {
  struct Case {
    std::string text;
    std::vector<std::string> characters;
  };
  const Case cases[] = {
      {"", {}},
      {"AbZ", {"A", "b", "Z"}},
      {"e\u0301!", {"e\u0301", "!"}},                                     // a letter with its combining mark
      {"\U0001F469\u200D\U0001F4BB x", {"\U0001F469\u200D\U0001F4BB", " ", "x"}},  // one emoji of three code points
  };
  for (const auto& c : cases) EXPECT_EQ(BenchKeys::characters(c.text), c.characters) << c.text;
}

TEST(BenchKeys, RefusesOutsideATestRunAndKeyWithoutATabOrText) {
  StageHost host;
  Bench bench;
  ASSERT_TRUE(bench.start(host)) << bench.problem();
  {
    // Lives only in this block, so the requests after it run with the variable set again.
    UserRun user;
    EXPECT_EQ(ask(bench, {{"do", "press"}, {"code", 1}, {"chars", "s"}}),
              json({{"error", "press only works on a --test run — it would press keys in your browser"}}));
    // No tab "x" exists, yet the answer is about the test run: that check comes before the tab is
    // looked up.
    EXPECT_EQ(ask(bench, {{"do", "key"}, {"id", "x"}, {"text", "s"}}),
              json({{"error", "key only works on a --test run — it would type into your page"}}));
  }
  EXPECT_EQ(ask(bench, {{"do", "press"}, {"code", 12.5}, {"chars", "q"}}),
            json({{"error", "press needs a key code and the characters it types"}}));
  EXPECT_EQ(ask(bench, {{"do", "key"}, {"id", "nowhere"}, {"text", "s"}}),
            json({{"error", "no tab “nowhere” — see tabs"}}));
  const std::string id = host.addUserTab("about:blank", false);
  // Four characters of a real id do not find its tab. The text is missing too, but the tab is
  // checked first and names the error.
  EXPECT_EQ(ask(bench, {{"do", "key"}, {"id", id.substr(0, 4)}}),
            json({{"error", "no tab “" + id.substr(0, 4) + "” — see tabs"}}));
  // With no window and no current tab the press still answers, naming no tab.
  EXPECT_EQ(ask(bench, {{"do", "press"}, {"code", 1}, {"chars", "s"}})["active"].is_string(), true);
}

}  // namespace bench_keys_test
