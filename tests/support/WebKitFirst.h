#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tolva::test {

// WebKit has to be the first to start the JavaScript engine in a process: a context made before it leaves the
// engine without what WebKit's script messages need, and no later page's message reaches the program (the
// next test of the same process waits for it in vain). A test's own context calls this first; without a
// display there is no web view to make, and no WebKit test to spoil.
inline void webKitFirst() {
  static const bool made = [] {
    if (!gtk_is_initialized()) return false;
    g_object_unref(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr)));
    return true;
  }();
  (void)made;
}

}  // namespace tolva::test
