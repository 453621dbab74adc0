// The desktop services under the extension namespaces that need no desktop: CLD2's language hypotheses
// and Chrome's answer built from them, espeak-ng's voice list, and Chrome's speech rate on each
// synthesizer's scale.
#include <gtest/gtest.h>

#include "platform/EspeakSynthesizer.h"
#include "platform/LanguageRecognizer.h"
#include "platform/SpeechDispatcherSynthesizer.h"

namespace tolva {
namespace {

using nlohmann::json;
using Hypotheses = std::vector<LanguageRecognizer::Hypothesis>;

TEST(LanguageAnswer, IsReliableAboveSixTenthsWithTruncatedPercentagesHighestFirst) {
  struct Case {
    Hypotheses hypotheses;
    json answer;
  } cases[] = {
      {{}, {{"isReliable", false}, {"languages", json::array()}}},
      {{{"en", 0.6}}, {{"isReliable", false}, {"languages", {{{"language", "en"}, {"percentage", 60}}}}}},
      {{{"en", 0.61}}, {{"isReliable", true}, {"languages", {{{"language", "en"}, {"percentage", 61}}}}}},
      {{{"ru", 0.999}}, {{"isReliable", true}, {"languages", {{{"language", "ru"}, {"percentage", 99}}}}}},
      {{{"de", 0.29}}, {{"isReliable", false}, {"languages", {{{"language", "de"}, {"percentage", 29}}}}}},
      // Highest first; equal ones keep their order; the sum need not be 100.
      {{{"fr", 0.2}, {"zh-Hant", 0.7}, {"it", 0.2}},
       {{"isReliable", true},
        {"languages",
         {{{"language", "zh-Hant"}, {"percentage", 70}}, {{"language", "fr"}, {"percentage", 20}},
          {{"language", "it"}, {"percentage", 20}}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageRecognizer::answer(c.hypotheses), c.answer) << c.answer.dump();
}

TEST(LanguageAnswer, TextsAreRecognisedByCld2) {
  struct Case {
    const char* text;
    const char* language;  // the best hypothesis; nullptr for none
  } cases[] = {
      {"Сегодня хорошая погода, и мы пойдём гулять в парк вместе с друзьями.", "ru"},
      {"The weather is fine today, and we are going for a walk in the park with friends.", "en"},
      {"Dies ist ein deutscher Satz über das Wetter in Berlin.", "de"},
      {"こんにちは、世界", "ja"},
      {"", nullptr},
      {"12345 67890", nullptr},
      // Not UTF-8: made so before CLD2 reads it, never read past.
      {"\xff\xfe\xfd", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = LanguageRecognizer::hypotheses(c.text);
    EXPECT_LE(found.size(), 3u);
    if (!c.language) {
      EXPECT_TRUE(found.empty()) << c.text;
      continue;
    }
    ASSERT_FALSE(found.empty()) << c.text;
    EXPECT_EQ(found[0].language, c.language) << c.text;
    EXPECT_GT(found[0].probability, 0.6) << c.text;
    EXPECT_LE(found[0].probability, 1.0) << c.text;
  }
}

TEST(SpeechVoices, EspeakVoiceListGivesNamesAndLanguages) {
  const std::string listing =
      "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
      " 5  af              --/M      Afrikaans          gmw/af               \n"
      " 2  en-us           --/M      English_(America)  gmw/en-US            (en 3)\n"
      " 5  pt-br           --/M      Portuguese_(Brazil) roa/pt-BR           (pt 5)\n"
      "\n"
      "broken\n";
  const auto voices = EspeakSynthesizer::readVoiceList(listing);
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[0].name, "Afrikaans");
  EXPECT_EQ(voices[0].language, "af");
  EXPECT_EQ(voices[1].name, "English_(America)");
  EXPECT_EQ(voices[1].language, "en-us");
  EXPECT_EQ(voices[2].name, "Portuguese_(Brazil)");
  EXPECT_TRUE(EspeakSynthesizer::readVoiceList("").empty());
  // Without the program there is nothing to list and nothing is spoken.
  EspeakSynthesizer none{std::string()};
  EXPECT_TRUE(none.voices().empty());
  none.speak("hello");
  EXPECT_FALSE(none.speaking());
}

TEST(SpeechRate, ChromesRateLandsOnEachSynthesizersScale) {
  struct Case {
    double rate;
    int dispatcher;  // speech-dispatcher: -100…100, 0 normal
    int wordsPerMinute;  // espeak-ng
  } cases[] = {
      {1.0, 0, 180},     {1.5, 37, 270},   {3.0, 100, 450},  {10.0, 100, 450},
      {1.0 / 3, -100, 80}, {0.5, -63, 90},  {0.1, -100, 80}, {0, 0, 180}, {-2, 0, 180},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpeechDispatcherSynthesizer::dispatcherRate(c.rate), c.dispatcher) << c.rate;
    EXPECT_EQ(EspeakSynthesizer::wordsPerMinute(c.rate), c.wordsPerMinute) << c.rate;
  }
}

}  // namespace
}  // namespace tolva
