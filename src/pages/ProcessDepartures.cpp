/*
 * Holds views whose web process is still launching and lets each go on the first of three events:
 * the process names itself, it terminates, or the wait runs out. All three end in finish(), which
 * drops the entry, the handlers and the reference together. Only a process that named itself is
 * terminated, and only when no live page uses it.
 */
#include "pages/ProcessDepartures.h"

#include <webkit/webkit.h>

#include <map>

#include "pages/PageView.h"
#include "platform/ProcessMemory.h"

namespace tolva {

namespace {

struct Departure {
  unsigned timeout = 0;
};

// The map's address also serves as the data of both signal handlers, so finish() can disconnect
// them in one call.
std::map<WebKitWebView*, Departure>& departures() {
  static std::map<WebKitWebView*, Departure> all;
  return all;
}

// Whether a live page runs in that process: it stays for that page.
bool shared(const ProcessMemory::Identity& process) {
  for (PageView* page : PageView::livePages())
    if (page->process() == process && !page->processGone()) return true;
  return false;
}

// The entry goes and the handlers are disconnected before the terminate call, so a termination
// signal raised by that call can't bring the view back here. A view with no entry is left alone,
// which makes a second call harmless.
void finish(WebKitWebView* view, bool terminate) {
  auto& all = departures();
  auto found = all.find(view);
  if (found == all.end()) return;
  if (found->second.timeout) g_source_remove(found->second.timeout);
  all.erase(found);
  g_signal_handlers_disconnect_by_data(view, &all);
  // Once launched, the engine ends the process at once.
  if (terminate) webkit_web_view_terminate_web_process(view);
  // Drops the reference taken over in keep(); the view may be destroyed here, so nothing below
  // touches it.
  g_object_unref(view);
  ProcessDepartures::ended().emit();
}

}  // namespace

void ProcessDepartures::keep(WebKitWebView* view) {
  auto& all = departures();
  if (!view || all.count(view)) return;
  Departure& departure = all[view];
  // The program's own module says which process holds the page as soon as the page is made there.
  g_signal_connect(view, "user-message-received",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer) -> gboolean {
                     if (g_strcmp0(webkit_user_message_get_name(message), "tolva.process") != 0) return TRUE;
                     GVariant* params = webkit_user_message_get_parameters(message);
                     // g_variant_get needs exactly this type, a string and a 64-bit integer;
                     // anything else leaves the view waiting.
                     if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sx)"))) return TRUE;
                     const char* space = nullptr;
                     gint64 pid = 0;
                     g_variant_get(params, "(&sx)", &space, &pid);
                     finish(view, !shared(ProcessMemory::Identity{space, static_cast<long>(pid)}));
                     return TRUE;
                   }),
                   &all);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
                     finish(view, false);
                   }),
                   &all);
  departure.timeout = g_timeout_add_seconds(patience,
                                            +[](gpointer data) -> gboolean {
                                              auto* view = static_cast<WebKitWebView*>(data);
                                              // Returning G_SOURCE_REMOVE already ends this
                                              // source, so the id is cleared to keep finish() from
                                              // removing it too.
                                              departures()[view].timeout = 0;
                                              // Never heard of: it may be another page's process, which stays.
                                              finish(view, false);
                                              return G_SOURCE_REMOVE;
                                            },
                                            view);
}

std::size_t ProcessDepartures::count() { return departures().size(); }

sigc::signal<void()>& ProcessDepartures::ended() {
  static sigc::signal<void()> signal;
  return signal;
}

}  // namespace tolva
