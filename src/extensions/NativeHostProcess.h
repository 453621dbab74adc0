#pragma once
#include <glib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>

#include "extensions/NativeMessageFrames.h"

namespace tolva {

// One running native messaging host: a program started without a shell, with the extension's origin as
// its one argument, in its own folder, with no descriptors of ours but its standard input and output
// (standard error is discarded). Frames go in and come out on the main loop; writing never blocks.
// A host that sends a frame over the limit is stopped.
class NativeHostProcess {
 public:
  static constexpr const char* exitedText = "Native host has exited.";

  NativeHostProcess();
  ~NativeHostProcess();  // stops the host
  NativeHostProcess(const NativeHostProcess&) = delete;
  NativeHostProcess& operator=(const NativeHostProcess&) = delete;

  // The launch error, or nothing once it runs.
  std::optional<std::string> start(const std::filesystem::path& program, const std::filesystem::path& folder,
                                   const std::string& origin);
  // Queues the message's frame; the error when it cannot be sent (too long, the host gone).
  std::optional<std::string> send(const nlohmann::json& message);
  // Ends the host (terminated when still running); exited() is not announced for it.
  void stop();
  bool running() const { return state_ != nullptr; }
  pid_t pid() const { return pid_; }

  // Every message of the host, in order.
  sigc::signal<void(const nlohmann::json&)>& received() { return received_; }
  // Once: the host's output ended, it ended, or it was stopped for a frame over the limit.
  sigc::signal<void()>& exited() { return exited_; }

 private:
  struct State;
  static gboolean readable(gint fd, GIOCondition condition, gpointer self);
  static gboolean writable(gint fd, GIOCondition condition, gpointer self);
  bool readAvailable();  // false once the output ended or overflowed
  bool flush();          // false when the host can no longer be written to
  void finish();
  void release();

  std::shared_ptr<State> state_;
  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  guint readSource_ = 0;
  guint writeSource_ = 0;
  std::string pending_;
  NativeMessageFrames frames_;
  sigc::signal<void(const nlohmann::json&)> received_;
  sigc::signal<void()> exited_;
};

}  // namespace tolva
