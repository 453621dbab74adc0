#pragma once
#include <functional>
#include <memory>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

class SpeechSynthesizer;

// chrome.tts on the desktop's one speech synthesizer, shared by every extension: a new utterance stops
// whatever is being said unless it asks to be queued; voice and rate stay for later utterances. No
// speech events come back.
class SpeechCalls : public BrowserCallGroup {
 public:
  // `make` gives the synthesizer on the first call that needs it; it is kept from then on.
  explicit SpeechCalls(std::function<std::unique_ptr<SpeechSynthesizer>()> make);
  ~SpeechCalls() override;

  void call(const BrowserCall& call, ExtensionReply reply) override;

 private:
  SpeechSynthesizer& speaker();

  std::function<std::unique_ptr<SpeechSynthesizer>()> make_;
  std::unique_ptr<SpeechSynthesizer> speaker_;
};

}  // namespace tolva
