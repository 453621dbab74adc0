#include "app/RulesProcess.h"

#include <gio/gio.h>

#include <memory>

#include "TolvaPaths.h"
#include "core/Storage.h"

namespace tolva {

std::filesystem::path RulesProcess::program() {
  std::error_code ec;
  const auto exe = Storage::program();
  for (const auto& place : {exe.empty() ? std::filesystem::path() : exe.parent_path() / "tolva-rules",
                            std::filesystem::path(TOLVA_BINARY_DIR) / "tolva-rules"}) {
    if (!place.empty() && std::filesystem::is_regular_file(place, ec)) return place;
  }
  return {};
}

bool RulesProcess::compile(const std::filesystem::path& store, const std::string& id, const std::filesystem::path& list,
                           Done done) {
  const auto compiler = program();
  if (compiler.empty()) return false;
  const std::string args[] = {compiler.string(), store.string(), id, list.string()};
  const char* argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(), nullptr};
  GSubprocess* process = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
                                           nullptr);
  if (!process) return false;
  auto* waiting = new Done(std::move(done));
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* process = G_SUBPROCESS(source);
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        char* err = nullptr;
        g_subprocess_communicate_utf8_finish(process, result, nullptr, &err, nullptr);
        std::string reason = err ? err : "";
        g_free(err);
        const bool fine = g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
        const bool killed = g_subprocess_get_if_signaled(process);
        g_object_unref(process);
        if (fine) return (*done)(std::nullopt);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        if (reason.empty())
          reason = killed ? "The block list compiler stopped unexpectedly" : "Compiling the block list failed";
        (*done)(reason);
      },
      waiting);
  return true;
}

}  // namespace tolva
