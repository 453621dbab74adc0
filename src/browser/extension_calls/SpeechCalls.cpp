/*
 * Answers the tts calls of extensions by driving one synthesizer that is made on first need and
 * then shared. `call` matches the api name, gets the synthesizer from `speaker()` and replies at
 * once, without waiting for speech to end. For tts.speak the order matters: the old utterance is
 * stopped first, then voice and rate are set, and only then is the text spoken.
 */
#include "browser/extension_calls/SpeechCalls.h"

#include <algorithm>

#include "browser/extension_calls/BrowserCall.h"
#include "platform/SpeechSynthesizer.h"

using nlohmann::json;

namespace tolva {

SpeechCalls::SpeechCalls(std::function<std::unique_ptr<SpeechSynthesizer>()> make) : make_(std::move(make)) {}

// Defined here because the header only forward-declares SpeechSynthesizer, and the unique_ptr
// needs the full type to delete it.
SpeechCalls::~SpeechCalls() = default;

SpeechSynthesizer& SpeechCalls::speaker() {
  if (!speaker_) speaker_ = make_();
  return *speaker_;
}

void SpeechCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const json& args = call.args;
  if (call.api == "tts.speak") {
    const json options = args.size() >= 2 && args[1].is_object() ? args[1] : json::object();
    // Anything but a string is spoken as empty text, so such a call still stops what is being
    // said.
    const std::string text = call.first().is_string() ? call.first().get<std::string>() : "";
    SpeechSynthesizer& synthesizer = speaker();
    // Only the Boolean true queues: "yes" or 1 do not.
    if (options.value("enqueue", json()) != json(true)) synthesizer.stop();
    if (const auto name = options.find("voiceName"); name != options.end() && name->is_string()) {
      // Exactly, case and all; an unknown name keeps the voice there is.
      const std::string wanted = name->get<std::string>();
      const auto voices = synthesizer.voices();
      if (std::any_of(voices.begin(), voices.end(), [&](const auto& voice) { return voice.name == wanted; }))
        synthesizer.useVoice(wanted);
    }
    if (const auto rate = options.find("rate"); rate != options.end() && rate->is_number())
      synthesizer.useRate(rate->get<double>());
    synthesizer.speak(text);
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "tts.stop") {
    speaker().stop();
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "tts.pause") {
    speaker().pause();
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "tts.resume") {
    speaker().resume();
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "tts.isSpeaking") return reply(speaker().speaking(), std::nullopt);
  if (call.api == "tts.getVoices") {
    json voices = json::array();
    for (const auto& voice : speaker().voices()) {
      // Locale names use an underscore where extensions expect a hyphen: "en_US" is given as
      // "en-US".
      std::string lang = voice.language;
      std::replace(lang.begin(), lang.end(), '_', '-');
      voices.push_back({{"voiceName", voice.name},
                        {"lang", lang},
                        {"remote", false},
                        {"eventTypes", json::array({"start", "end"})}});
    }
    return reply(voices, std::nullopt);
  }
  reply(nullptr, call.api + " isn't available in Tolva");
}

}  // namespace tolva
