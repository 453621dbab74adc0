/*
 * Speaks text by way of libspeechd, loaded at run time. open() must come first: it checks the
 * library's function table, connects and hooks up the callbacks, and the other instance methods
 * then use table and connection without checking again. The callbacks run on the library's thread
 * and share one atomic flag with speak(), stop() and speaking(), so the flag describes the process
 * rather than a single object.
 */
#include "platform/SpeechDispatcherSynthesizer.h"

#include <glib.h>
#include <libspeechd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/SystemLibrary.h"

namespace tolva {

namespace {

// The library's callbacks carry no pointer of ours and run on its own thread; there is one synthesizer
// in the process.
std::atomic<bool> talking{false};

void begun(size_t, size_t, SPDNotificationType) { talking = true; }
void ended(size_t, size_t, SPDNotificationType) { talking = false; }

SPDConnection* link(void* connection) { return static_cast<SPDConnection*>(connection); }

// The dispatcher's client library, opened when speech is first asked for; the types are its header's.
struct Speechd {
  // Has to stay the first member: the function pointers below are initialised from it, in
  // declaration order.
  SystemLibrary library{"libspeechd.so.2"};
  TOLVA_LIBRARY_FUNCTION(spd_open2);
  TOLVA_LIBRARY_FUNCTION(spd_close);
  TOLVA_LIBRARY_FUNCTION(spd_set_notification_on);
  TOLVA_LIBRARY_FUNCTION(spd_list_synthesis_voices);
  TOLVA_LIBRARY_FUNCTION(free_spd_voices);
  TOLVA_LIBRARY_FUNCTION(spd_set_synthesis_voice);
  TOLVA_LIBRARY_FUNCTION(spd_set_voice_rate);
  TOLVA_LIBRARY_FUNCTION(spd_say);
  TOLVA_LIBRARY_FUNCTION(spd_cancel);
  TOLVA_LIBRARY_FUNCTION(spd_pause);
  TOLVA_LIBRARY_FUNCTION(spd_resume);
};

Speechd& speechd() {
  static Speechd library;
  return library;
}

}  // namespace

std::unique_ptr<SpeechDispatcherSynthesizer> SpeechDispatcherSynthesizer::open() {
  auto& spd = speechd();
  // Building the table has already looked up each function, so one missing symbol is enough to
  // give up here, before a null pointer could be called.
  if (!spd.library.usable()) {
    g_message("No speech-dispatcher client: %s", spd.library.problem().c_str());
    return nullptr;
  }
  char* error = nullptr;
  SPDConnection* connection = spd.spd_open2("tolva", "extensions", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  std::free(error);
  if (!connection) return nullptr;
  // Set before the notifications are turned on, so no event finds an empty callback. A cancelled
  // utterance counts as ended.
  connection->callback_begin = begun;
  connection->callback_end = ended;
  connection->callback_cancel = ended;
  spd.spd_set_notification_on(connection, SPD_BEGIN);
  spd.spd_set_notification_on(connection, SPD_END);
  spd.spd_set_notification_on(connection, SPD_CANCEL);
  return std::unique_ptr<SpeechDispatcherSynthesizer>(new SpeechDispatcherSynthesizer(connection));
}

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer() { speechd().spd_close(link(connection_)); }

int SpeechDispatcherSynthesizer::dispatcherRate(double rate) {
  // Written as a negation so that NaN also gets the normal rate, 0.
  if (!(rate > 0)) return 0;
  // Logarithmic, so equal ratios are equal steps: 2 gives 63, 0.5 gives -63, and 9 would give 200
  // but is held to 100.
  return static_cast<int>(std::lround(std::clamp(100.0 * std::log(rate) / std::log(3.0), -100.0, 100.0)));
}

std::vector<SpeechSynthesizer::Voice> SpeechDispatcherSynthesizer::voices() {
  std::vector<Voice> out;
  SPDVoice** list = speechd().spd_list_synthesis_voices(link(connection_));
  if (!list) return out;
  for (SPDVoice** voice = list; *voice; ++voice)
    if ((*voice)->name) out.push_back({(*voice)->name, (*voice)->language ? (*voice)->language : ""});
  // Names and languages are already copied into out's strings by now.
  speechd().free_spd_voices(list);
  return out;
}

void SpeechDispatcherSynthesizer::useVoice(const std::string& name) {
  speechd().spd_set_synthesis_voice(link(connection_), name.c_str());
}

void SpeechDispatcherSynthesizer::useRate(double rate) {
  speechd().spd_set_voice_rate(link(connection_), dispatcherRate(rate));
}

void SpeechDispatcherSynthesizer::speak(const std::string& text) {
  if (text.empty()) return;
  // Speaking starts a moment later on the dispatcher's side; asked at once, it is already speaking.
  if (speechd().spd_say(link(connection_), SPD_TEXT, text.c_str()) > 0) talking = true;
}

void SpeechDispatcherSynthesizer::stop() {
  speechd().spd_cancel(link(connection_));
  talking = false;
}

void SpeechDispatcherSynthesizer::pause() { speechd().spd_pause(link(connection_)); }

void SpeechDispatcherSynthesizer::resume() { speechd().spd_resume(link(connection_)); }

bool SpeechDispatcherSynthesizer::speaking() const { return talking; }

}  // namespace tolva
