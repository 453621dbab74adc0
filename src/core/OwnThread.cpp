/*
 * Runs work on a detached thread, then queues done for the default main context.
 */
#include "core/OwnThread.h"

#include <thread>

#include <glib.h>

namespace tolva {

void OwnThread::run(std::function<void()> work, std::function<void()> done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    work();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          // One call is enough; removing the source runs the destroy callback, which frees the
          // heap copy.
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(done)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }).detach();
}

}  // namespace tolva
