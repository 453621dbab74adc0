/*
 * Runs the block-list compiler as a child process and reports the outcome through a callback.
 * compile spawns it, enters it in a shared set and returns at once; the completion callback later
 * takes it out of the set, reads its exit status and stderr, and tells done. endAll marks and
 * kills whatever is still in the set, so a completion that follows only cleans up. Completions
 * arrive through the GLib main loop, not inside compile.
 */
#include "app/RulesProcess.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <memory>
#include <set>

#include "core/Storage.h"

namespace tolva {

namespace rulesprocess {
// The compiles running now: ended when the program quits.
std::set<GSubprocess*>& running() {
  static std::set<GSubprocess*> processes;
  return processes;
}

// In the compiler, before it runs: it ends with the program, also when the program is killed, and it
// yields the processor to the pages and the window (a first start compiles while the first page loads).
void prepareCompiler(gpointer) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  setpriority(PRIO_PROCESS, 0, 10);
}

struct Waiting {
  RulesProcess::Done done;
  bool ended = false;  // cut off by endAll: nobody is told
};
}  // namespace rulesprocess

using rulesprocess::running;
using rulesprocess::Waiting;

std::filesystem::path RulesProcess::program() { return Storage::helper("tolva-rules"); }

bool RulesProcess::compile(const std::filesystem::path& store, const std::string& id, const std::filesystem::path& list,
                           Done done) {
  const auto compiler = program();
  if (compiler.empty()) return false;
  // argv only borrows these strings, so they have to live until the spawn has returned.
  const std::string args[] = {compiler.string(), store.string(), id, list.string()};
  const char* argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(), nullptr};
  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  g_subprocess_launcher_set_child_setup(launcher, rulesprocess::prepareCompiler, nullptr, nullptr);
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
  g_object_unref(launcher);
  if (!process) return false;
  running().insert(process);
  // Owned by the completion callback, which frees it; the process carries a plain pointer for
  // endAll to find. The callback leaves the set before freeing, so endAll never meets a dead one.
  auto* waiting = new Waiting{std::move(done)};
  g_object_set_data(G_OBJECT(process), "tolva-waiting", waiting);
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* process = G_SUBPROCESS(source);
        std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
        running().erase(process);
        char* err = nullptr;
        g_subprocess_communicate_utf8_finish(process, result, nullptr, &err, nullptr);
        std::string reason = err ? err : "";
        g_free(err);
        const bool fine = g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
        const bool killed = g_subprocess_get_if_signaled(process);
        // Gives up the reference the spawn returned, so the exit status has to be read before
        // this.
        g_object_unref(process);
        if (waiting->ended) return;
        Done& done = waiting->done;
        if (fine) return done(std::nullopt);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        if (reason.empty())
          reason = killed ? "The block list compiler stopped unexpectedly" : "Compiling the block list failed";
        done(reason);
      },
      waiting);
  return true;
}

void RulesProcess::endAll() {
  for (GSubprocess* process : running()) {
    if (auto* waiting = static_cast<Waiting*>(g_object_get_data(G_OBJECT(process), "tolva-waiting")))
      waiting->ended = true;
    g_subprocess_force_exit(process);
  }
  // A completion that still arrives erases a process no longer in the set, which does nothing.
  running().clear();
}

}  // namespace tolva
