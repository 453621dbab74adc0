#pragma once
#include <cstddef>

#include <sigc++/signal.h>

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

// A page that goes while the engine still launches its web process cannot take that process with it: the
// engine drops an end asked for during the launch, and the process comes up without a page, holding its
// memory and a display connection, uncounted by any bound and answering every change of the selection the
// window makes. Such a page's view is kept here, out of sight, until its process says it runs (or ends),
// and is then ended with it; until then it counts as a live process.
class ProcessDepartures {
 public:
  // Seconds a launch may take before the view is ended all the same.
  static constexpr unsigned patience = 60;

  // Takes over the view (and the reference the caller held).
  static void keep(WebKitWebView* view);
  // Views kept now: processes that are starting only to end.
  static std::size_t count();
  // One of them ended.
  static sigc::signal<void()>& ended();
};

}  // namespace tolva
