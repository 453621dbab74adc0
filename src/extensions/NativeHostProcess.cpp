#include "extensions/NativeHostProcess.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tolva {

// What the child watch needs after the host object itself may be gone: the pid to reap and, while the
// object lives, the way back to it.
struct NativeHostProcess::State {
  NativeHostProcess* owner = nullptr;
  pid_t pid = 0;
  bool reaped = false;
};

namespace {

// Writing to a host that has ended must give EPIPE, not end the browser.
void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// In the child, before exec: the host starts with the signals' usual meaning.
void childSetup(gpointer) { ::signal(SIGPIPE, SIG_DFL); }

}  // namespace

NativeHostProcess::NativeHostProcess() { ignoreBrokenPipes(); }

NativeHostProcess::~NativeHostProcess() { stop(); }

std::optional<std::string> NativeHostProcess::start(const std::filesystem::path& program,
                                                    const std::filesystem::path& folder, const std::string& origin) {
  if (state_) return std::string("The host is already running.");
  const std::string programText = program.string();
  const std::string folderText = folder.string();
  gchar* argv[] = {const_cast<gchar*>(programText.c_str()), const_cast<gchar*>(origin.c_str()), nullptr};
  GPid pid = 0;
  gint in = -1, out = -1;
  GError* error = nullptr;
  // No shell, no search path, our descriptors closed in the child (GLib's default), stderr discarded.
  const auto flags = GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async_with_pipes(folderText.empty() ? nullptr : folderText.c_str(), argv, nullptr, flags, childSetup,
                                nullptr, &pid, &in, &out, nullptr, &error)) {
    std::string text = error ? error->message : "The host could not be started.";
    if (error) g_error_free(error);
    return text;
  }
  pid_ = pid;
  input_ = in;
  output_ = out;
  g_unix_set_fd_nonblocking(input_, TRUE, nullptr);
  g_unix_set_fd_nonblocking(output_, TRUE, nullptr);
  state_ = std::make_shared<State>();
  state_->owner = this;
  state_->pid = pid;
  readSource_ = g_unix_fd_add(output_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, this);
  auto* watched = new std::shared_ptr<State>(state_);
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      +[](GPid pid, gint, gpointer data) {
        auto& state = *static_cast<std::shared_ptr<State>*>(data);
        state->reaped = true;
        g_spawn_close_pid(pid);
        // Whatever the host wrote before it ended is read before its end is told.
        NativeHostProcess* owner = state->owner;
        if (!owner) return;
        if (owner->readSource_) owner->readAvailable();
        // A receiver may have stopped or dropped the host meanwhile.
        if (state->owner == owner) owner->finish();
      },
      watched, +[](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
  return std::nullopt;
}

std::optional<std::string> NativeHostProcess::send(const nlohmann::json& message) {
  std::string error;
  auto frame = NativeMessageFrames::encode(message, &error);
  if (!frame) return error;
  if (!state_ || input_ < 0) return std::string(exitedText);
  pending_ += *frame;
  if (!flush()) return std::string(exitedText);
  return std::nullopt;
}

bool NativeHostProcess::flush() {
  while (!pending_.empty()) {
    const ssize_t wrote = ::write(input_, pending_.data(), pending_.size());
    if (wrote > 0) {
      pending_.erase(0, size_t(wrote));
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!writeSource_) writeSource_ = g_unix_fd_add(input_, GIOCondition(G_IO_OUT | G_IO_ERR), writable, this);
      return true;
    }
    // EPIPE and the like: the host no longer reads.
    pending_.clear();
    return false;
  }
  if (writeSource_) {
    g_source_remove(writeSource_);
    writeSource_ = 0;
  }
  return true;
}

gboolean NativeHostProcess::writable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<NativeHostProcess*>(data);
  const bool more = self->flush() && !self->pending_.empty();
  if (!more) self->writeSource_ = 0;
  return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean NativeHostProcess::readable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<NativeHostProcess*>(data);
  if (self->readAvailable()) return G_SOURCE_CONTINUE;
  self->readSource_ = 0;
  self->finish();
  return G_SOURCE_REMOVE;
}

bool NativeHostProcess::readAvailable() {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    auto messages = frames_.feed(std::string_view(chunk, size_t(got)));
    // The receivers may stop or drop the host; then nothing here may be touched any more.
    std::shared_ptr<State> state = state_;
    for (const auto& message : messages) {
      received_.emit(message);
      if (state->owner != this) return true;
    }
    if (frames_.overflowed()) return false;
  }
}

void NativeHostProcess::finish() {
  if (!state_) return;
  release();
  exited_.emit();
}

void NativeHostProcess::stop() {
  if (!state_) return;
  release();
}

// Closes our ends and lets the host go; one that still runs is terminated, and killed if it lingers.
void NativeHostProcess::release() {
  auto state = std::move(state_);
  state->owner = nullptr;
  if (readSource_) g_source_remove(readSource_);
  if (writeSource_) g_source_remove(writeSource_);
  readSource_ = writeSource_ = 0;
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
  input_ = output_ = -1;
  pending_.clear();
  if (!state->reaped) {
    ::kill(state->pid, SIGTERM);
    auto* held = new std::shared_ptr<State>(state);
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, 2,
        +[](gpointer data) -> gboolean {
          auto& state = *static_cast<std::shared_ptr<State>*>(data);
          if (!state->reaped) ::kill(state->pid, SIGKILL);
          return G_SOURCE_REMOVE;
        },
        held, +[](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
  }
}

}  // namespace tolva
