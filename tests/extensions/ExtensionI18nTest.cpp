/*
 * Loads a fixture extension in a chosen interface language and checks the answers to its i18n
 * calls. The contexts hold the loaded extension, and the API finds it by the sender's id, so a
 * test has to load before it calls. Pages get the same messages as templates and fill them on
 * their own, so both ways are checked for the same result.
 */
#include <gtest/gtest.h>

#include "ExtensionApiHarness.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionI18n.h"
#include "extensions/engine/ExtensionLocales.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::ask;

// The order of the members matters: contexts refers to delegate and clock, and api to contexts, so
// each is built after what it uses and destroyed before it.
class I18n : public ::testing::Test {
 protected:
  std::shared_ptr<ExtensionContext> load(const std::string& language) {
    auto loaded = contexts.load(test::apiFixture("local-0a0b0c0d", language));
    // The message is evaluated only when the check fails, so a loaded context is never asked for
    // an error.
    EXPECT_TRUE(loaded) << loaded.error().message;
    return loaded ? *loaded : nullptr;
  }
  // The sender carries the id that load gives the fixture; with another id the call would not
  // concern the loaded extension.
  std::shared_ptr<test::Answer> call(const std::string& method, json args = json::array()) {
    return ask(api, test::pageSender("local-0a0b0c0d"), "i18n", method, std::move(args));
  }

  ManualClock clock{1.8e9};
  test::AskingDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  // The accepted languages come from this function, apart from the interface language given to
  // load.
  ExtensionI18n api{contexts, [] { return std::vector<std::string>{"ru", "en-US"}; }};
};

TEST_F(I18n, MessagesFillNumberedAndNamedPlaceholders) {
  load("en");
  // Names ignore case. A single text counts as the first value and values not given become empty,
  // so "Tea" alone leaves "Tea and  cost $". Numbers are taken as well as texts. escapeLt changes
  // "<" only and leaves ">" as it is. An unknown name gives an empty text, not an error.
  struct Case {
    json args;
    const char* text;
  } cases[] = {
      {json::array({"plain"}), "Nothing to fill"},
      {json::array({"PLAIN"}), "Nothing to fill"},
      {json::array({"numbered", json::array({"Tea", "cake", "5"})}), "Tea and cake cost $5"},
      {json::array({"numbered", "Tea"}), "Tea and  cost $"},
      {json::array({"named", json::array({"Ann", 3})}), "Ann has 3 <b>new</b> messages"},
      {json::array({"named", json::array({"Ann", "3"}), {{"escapeLt", true}}}), "Ann has 3 &lt;b>new&lt;/b> messages"},
      {json::array({"fixed"}), "From the fixture"},
      {json::array({"missing"}), ""},
      {json::array({"@@extension_id"}), "local-0a0b0c0d"},
      {json::array({"@@ui_locale"}), "en"},
  };
  for (const auto& c : cases) {
    const auto answer = call("getMessage", c.args);
    EXPECT_FALSE(answer->error) << c.args.dump();
    EXPECT_EQ(answer->result, c.text) << c.args.dump();
  }
  // A name that is not a text is an error of the call, unlike a name that is merely unknown.
  EXPECT_NE(call("getMessage", json::array({5}))->error->find("No matching signature"), std::string::npos);
}

TEST_F(I18n, PagesGetTemplatesThatFillTheSameWay) {
  const auto context = load("ru");
  json data = json::object();
  ExtensionI18n::pageData(*context, data);
  EXPECT_EQ(data["i18n"]["uiLanguage"], "ru");
  const auto& messages = data["i18n"]["messages"];
  EXPECT_EQ(messages["plain"], "Нечего подставлять");       // the interface language first
  EXPECT_EQ(messages["englishonly"], "Only in English");     // then the default locale
  // Named placeholders are already turned into positions here, so a page needs only the list of
  // values to fill them.
  EXPECT_EQ(messages["named"], "$1 has $2 <b>new</b> messages");
  EXPECT_EQ(messages["@@extension_id"], "local-0a0b0c0d");
  // The third value, "1", lands behind a literal dollar sign. The resulting "$1" has to stay;
  // filling the text a second time would turn it into "a".
  EXPECT_EQ(ExtensionLocales::fill(messages["numbered"], {"a", "b", "1"}), "a and b cost $1");
  EXPECT_EQ(call("getMessage", json::array({"plain"}))->result, "Нечего подставлять");
}

TEST_F(I18n, LanguagesOfTheBrowserAndOfATextAreAnswered) {
  load("pt-BR");
  EXPECT_EQ(call("getUILanguage")->result, "pt-BR");
  // Still the fixture's list, although the interface language is pt-BR.
  EXPECT_EQ(call("getAcceptLanguages")->result, json::array({"ru", "en-US"}));
  struct Case {
    const char* text;
    json first;  // the first language, or null for none
    bool reliable;
  } cases[] = {
      {"こんにちは、世界", "ja", true},
      {"안녕하세요 세계", "ko", true},
      {"Καλημέρα κόσμε", "el", true},
      {"Сегодня хорошая погода, и мы пойдём гулять в парк вместе с друзьями.", "ru", true},
      {"Dies ist ein deutscher Satz über das Wetter in Berlin.", "de", true},
      {"12345", nullptr, false},
      {"", nullptr, false},
  };
  for (const auto& c : cases) {
    const auto answer = call("detectLanguage", json::array({c.text}))->result;
    // Digits and an empty text have no language: the list must then be empty, not hold a guess
    // marked unreliable.
    if (c.first.is_null())
      EXPECT_EQ(answer["languages"], json::array()) << c.text;
    else
      EXPECT_EQ(answer["languages"][0]["language"], c.first) << c.text;
    EXPECT_EQ(answer["isReliable"], c.reliable) << c.text;
  }
}

}  // namespace
}  // namespace tolva
