#pragma once
#include <deque>
#include <memory>
#include <string>

#include "platform/SpeechSynthesizer.h"

typedef struct _GSubprocess GSubprocess;

namespace tolva {

// Speech without speech-dispatcher: each utterance is one run of the espeak-ng program, the next started
// when it ends. Without the program there are no voices and nothing is spoken.
class EspeakSynthesizer : public SpeechSynthesizer {
 public:
  // The espeak-ng program on the PATH; empty when there is none.
  static std::string installed();
  explicit EspeakSynthesizer(std::string program = installed());
  ~EspeakSynthesizer() override;

  // The voices of `espeak-ng --voices`: name and language columns.
  static std::vector<Voice> readVoiceList(const std::string& listing);
  // Chrome's rate in words per minute (1 is 180), within what espeak-ng takes.
  static int wordsPerMinute(double rate);

  std::vector<Voice> voices() override;
  void useVoice(const std::string& name) override;
  void useRate(double rate) override;
  void speak(const std::string& text) override;
  void stop() override;
  void pause() override;
  void resume() override;
  bool speaking() const override { return child_ != nullptr; }

 private:
  void next();
  void ended(GSubprocess* child);

  std::string program_;
  std::string language_;  // espeak-ng's -v: the chosen voice's language; empty for its default
  int wordsPerMinute_ = 0;  // 0 for espeak-ng's default
  std::deque<std::string> waiting_;
  GSubprocess* child_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
