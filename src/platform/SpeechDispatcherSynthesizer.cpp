#include "platform/SpeechDispatcherSynthesizer.h"

#include <libspeechd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace tolva {

namespace {

// The library's callbacks carry no pointer of ours and run on its own thread; there is one synthesizer
// in the process.
std::atomic<bool> talking{false};

void begun(size_t, size_t, SPDNotificationType) { talking = true; }
void ended(size_t, size_t, SPDNotificationType) { talking = false; }

SPDConnection* link(void* connection) { return static_cast<SPDConnection*>(connection); }

}  // namespace

std::unique_ptr<SpeechDispatcherSynthesizer> SpeechDispatcherSynthesizer::open() {
  char* error = nullptr;
  SPDConnection* connection = spd_open2("tolva", "extensions", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  std::free(error);
  if (!connection) return nullptr;
  connection->callback_begin = begun;
  connection->callback_end = ended;
  connection->callback_cancel = ended;
  spd_set_notification_on(connection, SPD_BEGIN);
  spd_set_notification_on(connection, SPD_END);
  spd_set_notification_on(connection, SPD_CANCEL);
  return std::unique_ptr<SpeechDispatcherSynthesizer>(new SpeechDispatcherSynthesizer(connection));
}

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer() { spd_close(link(connection_)); }

int SpeechDispatcherSynthesizer::dispatcherRate(double rate) {
  if (!(rate > 0)) return 0;
  return static_cast<int>(std::lround(std::clamp(100.0 * std::log(rate) / std::log(3.0), -100.0, 100.0)));
}

std::vector<SpeechSynthesizer::Voice> SpeechDispatcherSynthesizer::voices() {
  std::vector<Voice> out;
  SPDVoice** list = spd_list_synthesis_voices(link(connection_));
  if (!list) return out;
  for (SPDVoice** voice = list; *voice; ++voice)
    if ((*voice)->name) out.push_back({(*voice)->name, (*voice)->language ? (*voice)->language : ""});
  free_spd_voices(list);
  return out;
}

void SpeechDispatcherSynthesizer::useVoice(const std::string& name) {
  spd_set_synthesis_voice(link(connection_), name.c_str());
}

void SpeechDispatcherSynthesizer::useRate(double rate) { spd_set_voice_rate(link(connection_), dispatcherRate(rate)); }

void SpeechDispatcherSynthesizer::speak(const std::string& text) {
  if (text.empty()) return;
  // Speaking starts a moment later on the dispatcher's side; asked at once, it is already speaking.
  if (spd_say(link(connection_), SPD_TEXT, text.c_str()) > 0) talking = true;
}

void SpeechDispatcherSynthesizer::stop() {
  spd_cancel(link(connection_));
  talking = false;
}

void SpeechDispatcherSynthesizer::pause() { spd_pause(link(connection_)); }

void SpeechDispatcherSynthesizer::resume() { spd_resume(link(connection_)); }

bool SpeechDispatcherSynthesizer::speaking() const { return talking; }

}  // namespace tolva
