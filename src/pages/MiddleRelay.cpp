/*
 * Checks link reports from one page at a time and passes the useful ones on as signals. Attaching
 * again drops the former connection first, so reports don't arrive twice. A report of the wrong
 * shape is dropped silently.
 */
#include "pages/MiddleRelay.h"

#include <glib.h>

#include "core/NavigationPolicy.h"
#include "pages/PageView.h"

namespace tolva {

void MiddleRelay::attach(PageView& page) {
  detach();
  connection_ = page.reported.connect(sigc::mem_fun(*this, &MiddleRelay::receive));
}

void MiddleRelay::receive(const PageReport& report) {
  const bool middle = report.handler == "brennoMiddle", follow = report.handler == "brennoFollow";
  if ((!middle && !follow) || !report.mainFrame || !report.body.is_object()) return;
  auto href = report.body.find("href");
  if (href == report.body.end() || !href->is_string()) return;
  const std::string& text = href->get_ref<const std::string&>();
  if (follow) {
    if (NavigationPolicy::restrictedPort(text)) refusedFollow.emit(text);
    return;
  }
  // Parsing needs an absolute address, so a relative one ends here.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return;
  // The scheme is copied because the parsed URI owns its text.
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  g_uri_unref(uri);
  for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
  if (scheme != "http" && scheme != "https") return;
  middleClick.emit(text);
}

}  // namespace tolva
