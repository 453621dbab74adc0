#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "TempDir.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"

using namespace tolva;

namespace {

// Each case starts from the system's language and leaves it so.
class TongueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    InterfaceLanguage::setChosenCode(std::nullopt);
    InterfaceLanguage::applyCode(std::nullopt);
  }
  void choose(const std::optional<std::string>& code) {
    InterfaceLanguage::setChosenCode(code);
    InterfaceLanguage::applyCode(code);
  }
};

}  // namespace

TEST(InterfaceLanguage, Choices) {
  ASSERT_EQ(InterfaceLanguage::all().size(), 3u);
  const char* raws[] = {"system", "en", "ru"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(InterfaceLanguage::rawValue(InterfaceLanguage::all()[i]), raws[i]);
    EXPECT_EQ(InterfaceLanguage::fromRaw(raws[i]), InterfaceLanguage::all()[i]);
  }
  for (const char* other : {"fr", "RU", "En", "", "russian"}) EXPECT_FALSE(InterfaceLanguage::fromRaw(other)) << other;
  EXPECT_EQ(InterfaceLanguage::codeOf(InterfaceLanguage::Choice::system), std::nullopt);
  EXPECT_EQ(InterfaceLanguage::codeOf(InterfaceLanguage::Choice::ru), "ru");
}

TEST_F(TongueTest, RestoreReadsTheStoredChoice) {
  test::TempDir dir;
  Defaults store(dir / "defaults.json");
  struct Case {
    nlohmann::json stored;  // null: absent
    std::optional<std::string> code;
  } cases[] = {{"ru", "ru"}, {"en", "en"}, {"system", std::nullopt}, {"fr", std::nullopt},
               {"RU", std::nullopt}, {true, std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& c : cases) {
    store.remove("tongue");
    if (!c.stored.is_null()) store.set("tongue", c.stored);
    InterfaceLanguage::restore(store);
    EXPECT_EQ(InterfaceLanguage::chosenCode(), c.code) << c.stored;
    const char* language = std::getenv("LANGUAGE");
    if (c.code) {
      ASSERT_NE(language, nullptr);
      EXPECT_EQ(std::string(language), *c.code) << "the toolkit's own texts follow the choice";
    }
  }
}

TEST_F(TongueTest, FollowingTheSystemGivesBackTheUsersLanguageList) {
  const char* before = std::getenv("LANGUAGE");
  std::optional<std::string> original = before ? std::optional<std::string>(before) : std::nullopt;
  choose("ru");
  choose(std::nullopt);
  const char* after = std::getenv("LANGUAGE");
  EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, original);
}

TEST_F(TongueTest, TextsFollowTheChosenLanguage) {
  choose("ru");
  EXPECT_EQ(tr("File"), "Файл");
  EXPECT_EQ(tr("Close All Windows"), "Закрыть все окна");
  EXPECT_EQ(InterfaceLanguage::locale(), "ru");
  choose("en");
  EXPECT_EQ(tr("File"), "File");
  EXPECT_EQ(InterfaceLanguage::locale(), "en");
  choose("ru");
  EXPECT_EQ(tr("File"), "Файл") << "switching back needs no restart";
}

TEST_F(TongueTest, RussianIsFoundUnderThePlainCLocale) {
  // The toolkit's setlocale() leaves messages at "C" when the session sets no locale.
  std::setlocale(LC_MESSAGES, "C");
  choose("ru");
  EXPECT_EQ(tr("Edit"), "Правка");
  std::setlocale(LC_MESSAGES, "C");
  EXPECT_EQ(tr("Help"), "Справка");
}

TEST_F(TongueTest, MissingTextsShowTheEnglish) {
  for (std::optional<std::string> code : {std::optional<std::string>("ru"), std::optional<std::string>("en"),
                                          std::optional<std::string>("de"), std::optional<std::string>()}) {
    choose(code);
    EXPECT_EQ(tr("Nothing translates this text"), "Nothing translates this text") << code.value_or("system");
    EXPECT_EQ(tr("%@ of %@ left", {"3", "7"}), "3 of 7 left");
    EXPECT_EQ(tr(""), "") << "an empty key is no catalogue header";
  }
  choose("de");
  EXPECT_EQ(tr("File"), "File") << "a language without a catalogue falls back to English";
}

TEST(InterfaceLanguage, FormatMarkers) {
  EXPECT_EQ(tr("%2$@ before %1$@", {"a", "b"}), "b before a");
  EXPECT_EQ(tr("%d%% done, %s", {"40", "ok"}), "40% done, ok");
  EXPECT_EQ(tr("%@ and %@", {"only"}), "only and ");
}

TEST_F(TongueTest, MenuTitlesMapToKeys) {
  struct Case {
    const char* title;
    bool topLevel;
    const char* key;  // nullptr: left alone
  } cases[] = {
      {"File", true, "File"},           {"Файл", true, "File"},          {"Правка", true, "Edit"},
      {"Вид", true, "View"},            {"Окно", true, "Window"},        {"Справка", true, "Help"},
      {"Help", true, "Help"},           {"Tabs", true, nullptr},         {"Close", true, nullptr},
      {"Закрыть", false, "Close"},      {"Close All", false, "Close All"}, {"Закрыть все", false, "Close All"},
      {"Закрыть окно", false, "Close Window"}, {"Закрыть все окна", false, "Close All Windows"},
      {"File", false, nullptr},         {"close", false, nullptr},       {"Tabs", false, nullptr},
  };
  for (const auto& c : cases) {
    auto key = InterfaceLanguage::menuKey(c.title, c.topLevel);
    if (c.key) {
      EXPECT_EQ(key, c.key) << c.title;
    } else {
      EXPECT_FALSE(key) << c.title;
    }
  }
  choose("en");
  EXPECT_EQ(InterfaceLanguage::retitled("Файл", true), "File");
  EXPECT_EQ(InterfaceLanguage::retitled("Закрыть все", false), "Close All");
  choose("ru");
  EXPECT_EQ(InterfaceLanguage::retitled("File", true), "Файл");
  EXPECT_EQ(InterfaceLanguage::retitled("Close All", false), "Закрыть все");
  EXPECT_EQ(InterfaceLanguage::retitled("Tabs", true), "Tabs");

  // Every key has its Russian title, and that title leads back to the key.
  for (const auto& c : cases) {
    if (!c.key) continue;
    std::string russian = tr(c.key);
    EXPECT_NE(russian, c.key) << "no Russian entry for " << c.key;
    EXPECT_EQ(InterfaceLanguage::menuKey(russian, c.topLevel), c.key);
  }
}

TEST(InterfaceLanguage, APredecessorThatIsGoneIsNotAwaited) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  setenv("TOLVA_RELAUNCH_AFTER", std::to_string(child).c_str(), 1);
  InterfaceLanguage::awaitPredecessor();
  EXPECT_EQ(std::getenv("TOLVA_RELAUNCH_AFTER"), nullptr) << "handed on to nobody";
}
