#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

// Which language a text is in, as CLD2 judges it, and Chrome's answer to an extension that asks
// (i18n.detectLanguage).
class LanguageRecognizer {
 public:
  struct Hypothesis {
    std::string language;  // a language tag: "en", "ru", "zh-Hant"
    double probability = 0;  // 0…1
  };

  // At most three hypotheses, in the order CLD2 ranks them; none for empty or undecidable text.
  static std::vector<Hypothesis> hypotheses(const std::string& text);

  // {"isReliable", "languages": [{"language", "percentage"}]}: reliable only when the best probability
  // is above 0.6; highest first (equal ones keep their order); percentages truncated, not normalised.
  static nlohmann::json answer(std::vector<Hypothesis> hypotheses);

  static nlohmann::json detect(const std::string& text) { return answer(hypotheses(text)); }
};

}  // namespace tolva
