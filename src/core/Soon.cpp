/*
 * Queues the work as a one-shot idle source that owns a heap copy of the slot and deletes it when
 * the source is destroyed.
 */
#include "core/Soon.h"

#include <glib.h>

namespace tolva {

void Soon::run(sigc::slot<void()> work) {
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        (*static_cast<sigc::slot<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new sigc::slot<void()>(std::move(work)), [](gpointer data) { delete static_cast<sigc::slot<void()>*>(data); });
}

}  // namespace tolva
