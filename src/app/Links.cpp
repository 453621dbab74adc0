/*
 * Checks the links handed to the program and opens them, or keeps them until there is a window to
 * open them in. Before install, receive queues links and asks for a window; install then sends the
 * queue through flush, and later links go straight to the target. The target's callbacks are
 * optional, so each is tested before it is called.
 */
#include "app/Links.h"

#include <glib.h>

#include "core/Clock.h"
#include "core/WriteQueue.h"

namespace tolva {

Links::Links(Clock& clock) : clock_(clock) {}

bool Links::accepts(const std::string& uri) {
  // Null when the text has no scheme, as with a bare path; otherwise a copy to free.
  char* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  std::string lower = scheme;
  g_free(scheme);
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  // Files handed over ("Open with", a path on the command line) open as pages too.
  if (lower == "file") {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return false;
    bool hasPath = g_uri_get_path(parsed) && *g_uri_get_path(parsed);
    g_uri_unref(parsed);
    return hasPath;
  }
  if (lower != "http" && lower != "https") return false;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  bool hasHost = g_uri_get_host(parsed) && *g_uri_get_host(parsed);
  g_uri_unref(parsed);
  return hasHost;
}

void Links::receive(const std::string& uri) {
  if (!accepts(uri)) return;
  if (installed_) {
    if (target_.littleLinks && target_.littleLinks() && target_.openLittle) {
      target_.openLittle(uri);
      return;
    }
    if (target_.openExternal) target_.openExternal(uri);
    if (target_.present) target_.present();
    return;
  }
  pending_.push_back(uri);
  // Asked once only: with three links before install, needWindow runs for the first.
  if (!askedWindow_ && needWindow) {
    askedWindow_ = true;
    needWindow();
  }
}

void Links::install(Target target) {
  target_ = std::move(target);
  installed_ = true;
  std::vector<std::string> links = std::move(pending_);
  pending_.clear();
  if (!links.empty()) {
    timers_.push_back(clock_.after(0, [this, links = std::move(links)] { flush(links); }));
  }
}

void Links::flush(std::vector<std::string> links) {
  // front() is valid because install schedules a flush only for a non-empty list.
  if (target_.openExternal) target_.openExternal(links.front());
  if (target_.present) target_.present();
  for (size_t k = 1; k < links.size(); ++k) {
    // The link at index 2 waits twice the spacing, so the background tabs open one after another.
    timers_.push_back(clock_.after(spacing * static_cast<double>(k), [this, uri = links[k]] {
      if (target_.openInBackground) target_.openInBackground(uri);
    }));
  }
}

void Links::terminate() {
  if (installed_ && target_.remember) target_.remember();
  for (auto& flush : quitters_) flush();
  // Comes last so that writes queued by the steps above go out too.
  WriteQueue::shared().flush();
}

}  // namespace tolva
