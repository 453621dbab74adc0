#include "platform/LanguageRecognizer.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>  // CLD2's header uses FILE without including it

#include <cld2/public/compact_lang_det.h>

#include "platform/SystemLibrary.h"

namespace tolva {

namespace language_recognizer {

// CLD2 is opened the first time a text is judged. Its functions are C++ ones, looked up by their
// mangled names; the types are the header's.
struct Cld2 {
  SystemLibrary library{"libcld2.so.0"};
  using Summary = CLD2::Language(const char*, int, bool, CLD2::Language*, int*, int*, bool*);
  using Code = const char*(CLD2::Language);
  Summary* summary = library.function<Summary>("_ZN4CLD224ExtDetectLanguageSummaryEPKcibPNS_8LanguageEPiS4_Pb");
  Code* code = library.function<Code>("_ZN4CLD212LanguageCodeENS_8LanguageE");

  Cld2() {
    if (!library.usable()) g_warning("Languages cannot be recognised: %s", library.problem().c_str());
  }

  static Cld2& get() {
    static Cld2 cld2;
    return cld2;
  }
};

}  // namespace language_recognizer

std::vector<LanguageRecognizer::Hypothesis> LanguageRecognizer::hypotheses(const std::string& text) {
  if (text.empty()) return {};
  auto& cld2 = language_recognizer::Cld2::get();
  // Without the library no language is decidable, which is the answer for such text too.
  if (!cld2.library.usable()) return {};
  // CLD2 trusts its input to be valid UTF-8: whatever an extension sends is made so first.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  const std::string clean = valid;
  g_free(valid);
  CLD2::Language languages[3];
  int percents[3] = {0, 0, 0};
  int textBytes = 0;
  bool reliable = false;
  cld2.summary(clean.data(), static_cast<int>(clean.size()), true, languages, percents, &textBytes,
               &reliable);
  std::vector<Hypothesis> out;
  for (int i = 0; i < 3; ++i) {
    if (languages[i] == CLD2::UNKNOWN_LANGUAGE || percents[i] <= 0) continue;
    const char* code = cld2.code(languages[i]);
    if (!code || !*code) continue;
    out.push_back({code, percents[i] / 100.0});
  }
  return out;
}

nlohmann::json LanguageRecognizer::answer(std::vector<Hypothesis> hypotheses) {
  std::stable_sort(hypotheses.begin(), hypotheses.end(),
                   [](const Hypothesis& a, const Hypothesis& b) { return a.probability > b.probability; });
  nlohmann::json languages = nlohmann::json::array();
  // The nudge keeps 0.29 at 29, which binary floating point would make 28.999….
  for (const auto& h : hypotheses)
    languages.push_back({{"language", h.language}, {"percentage", static_cast<int>(h.probability * 100 + 1e-9)}});
  const bool reliable = !hypotheses.empty() && hypotheses.front().probability > 0.6;
  return {{"isReliable", reliable}, {"languages", std::move(languages)}};
}

}  // namespace tolva
