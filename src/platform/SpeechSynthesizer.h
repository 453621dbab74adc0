#pragma once
#include <string>
#include <vector>

namespace tolva {

// The desktop's speech: one synthesizer that every extension's chrome.tts shares. Voice and rate stay
// set for later utterances until changed again.
class SpeechSynthesizer {
 public:
  struct Voice {
    std::string name;      // what an extension names it by
    std::string language;  // as the synthesizer gives it ("en-US", "en_US", "en"); empty when unknown
  };

  virtual ~SpeechSynthesizer() = default;

  // The installed voices, in the synthesizer's order.
  virtual std::vector<Voice> voices() = 0;
  // One of voices()' names.
  virtual void useVoice(const std::string& name) = 0;
  // Chrome's rate: 1 is the voice's normal speed, 2 twice as fast.
  virtual void useRate(double rate) = 0;
  // Starts the text, after whatever is still being spoken.
  virtual void speak(const std::string& text) = 0;
  // Ends the current speech and drops what waits.
  virtual void stop() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual bool speaking() const = 0;
};

}  // namespace tolva
