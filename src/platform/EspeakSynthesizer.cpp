#include "platform/EspeakSynthesizer.h"

#include <gio/gio.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tolva {

namespace {

// The columns of `espeak-ng --voices`: Pty Language Age/Gender VoiceName File [Other Languages].
struct Listed {
  std::string language, name;
};

std::vector<Listed> listed(const std::string& listing) {
  std::vector<Listed> out;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string priority, language, gender, name;
    if (!(words >> priority >> language >> gender >> name) || priority == "Pty") continue;
    out.push_back({language, name});
  }
  return out;
}

std::string voiceListing(const std::string& program) {
  if (program.empty()) return {};
  const gchar* argv[] = {program.c_str(), "--voices", nullptr};
  gchar* out = nullptr;
  gint status = 0;
  std::string listing;
  if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                   nullptr, &status, nullptr) &&
      out)
    listing = out;
  g_free(out);
  return listing;
}

}  // namespace

std::string EspeakSynthesizer::installed() {
  gchar* path = g_find_program_in_path("espeak-ng");
  std::string found = path ? path : "";
  g_free(path);
  return found;
}

EspeakSynthesizer::EspeakSynthesizer(std::string program) : program_(std::move(program)) {}

EspeakSynthesizer::~EspeakSynthesizer() {
  *alive_ = false;
  stop();
}

std::vector<SpeechSynthesizer::Voice> EspeakSynthesizer::readVoiceList(const std::string& listing) {
  std::vector<Voice> out;
  for (const auto& voice : listed(listing)) out.push_back({voice.name, voice.language});
  return out;
}

int EspeakSynthesizer::wordsPerMinute(double rate) {
  if (!(rate > 0)) return 180;
  return static_cast<int>(std::lround(std::clamp(rate * 180.0, 80.0, 450.0)));
}

std::vector<SpeechSynthesizer::Voice> EspeakSynthesizer::voices() { return readVoiceList(voiceListing(program_)); }

void EspeakSynthesizer::useVoice(const std::string& name) {
  for (const auto& voice : listed(voiceListing(program_)))
    if (voice.name == name) language_ = voice.language;
}

void EspeakSynthesizer::useRate(double rate) { wordsPerMinute_ = wordsPerMinute(rate); }

void EspeakSynthesizer::speak(const std::string& text) {
  if (program_.empty() || text.empty()) return;
  waiting_.push_back(text);
  if (!child_) next();
}

void EspeakSynthesizer::next() {
  while (!child_ && !waiting_.empty()) {
    const std::string text = waiting_.front();
    waiting_.pop_front();
    // The text is one argument after "--": never read as an option, never through a shell.
    std::vector<std::string> args = {program_};
    if (!language_.empty()) args.insert(args.end(), {"-v", language_});
    if (wordsPerMinute_) args.insert(args.end(), {"-s", std::to_string(wordsPerMinute_)});
    args.insert(args.end(), {"--", text});
    std::vector<const gchar*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const auto quiet = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    child_ = g_subprocess_newv(argv.data(), quiet, nullptr);
    if (!child_) continue;
    struct Waiting {
      std::weak_ptr<bool> alive;
      EspeakSynthesizer* self;
    };
    g_subprocess_wait_async(
        child_, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
          g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
          if (!waiting->alive.expired()) waiting->self->ended(G_SUBPROCESS(source));
        },
        new Waiting{alive_, this});
  }
}

void EspeakSynthesizer::ended(GSubprocess* child) {
  // A child already stopped is no longer the current one.
  if (child != child_) return;
  g_clear_object(&child_);
  next();
}

void EspeakSynthesizer::stop() {
  waiting_.clear();
  if (!child_) return;
  g_subprocess_force_exit(child_);
  g_clear_object(&child_);
}

void EspeakSynthesizer::pause() {
  if (child_) g_subprocess_send_signal(child_, SIGSTOP);
}

void EspeakSynthesizer::resume() {
  if (child_) g_subprocess_send_signal(child_, SIGCONT);
}

}  // namespace tolva
