#pragma once
#include <memory>

#include "platform/SpeechSynthesizer.h"

namespace tolva {

// Speech through speech-dispatcher (started on demand when it is installed but not running).
class SpeechDispatcherSynthesizer : public SpeechSynthesizer {
 public:
  // None when no dispatcher answers.
  static std::unique_ptr<SpeechDispatcherSynthesizer> open();
  ~SpeechDispatcherSynthesizer() override;

  // Chrome's rate on the dispatcher's scale: 1 is 0, three times slower or faster the ends -100 and 100.
  static int dispatcherRate(double rate);

  std::vector<Voice> voices() override;
  void useVoice(const std::string& name) override;
  void useRate(double rate) override;
  void speak(const std::string& text) override;
  void stop() override;
  void pause() override;
  void resume() override;
  bool speaking() const override;

 private:
  explicit SpeechDispatcherSynthesizer(void* connection) : connection_(connection) {}
  void* connection_;  // the library's SPDConnection, an unnamed struct that cannot be declared ahead
};

}  // namespace tolva
