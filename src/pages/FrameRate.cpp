/*
 * Turns the engine's near-60 feature off on page settings while the fast-pages switch is on, and
 * on again when it goes off. Settings pass through prepare, which records them in a shared set;
 * apply walks the live pages or that set when the switch flips. The feature itself is looked up
 * once and cached.
 */
#include "pages/FrameRate.h"

#include <webkit/webkit.h>

#include <cstring>
#include <set>
#include <string>

#include "core/Preferences.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {

namespace {

WebKitFeature* lookup() {
  static WebKitFeature* found = [] {
    WebKitFeatureList* list = webkit_settings_get_all_features();
    WebKitFeature* hit = nullptr;
    for (gsize i = 0; list && i < webkit_feature_list_get_length(list); ++i) {
      WebKitFeature* one = webkit_feature_list_get(list, i);
      const char* id = webkit_feature_get_identifier(one);
      // This engine names its features without the trailing "Enabled" of the preference key.
      if (id && (std::strcmp(id, FrameRate::feature) == 0 || std::string(id) + "Enabled" == FrameRate::feature)) {
        // The list is released below, so the feature kept for later calls needs its own reference.
        hit = webkit_feature_ref(one);
        break;
      }
    }
    if (list) webkit_feature_list_unref(list);
    return hit;
  }();
  return found;
}

// The settings the feature was turned off on, held weakly: a page's settings may go before the switch does.
std::set<WebKitSettings*>& changed() {
  static std::set<WebKitSettings*> all;
  return all;
}

// The object is going away, so its address serves only as a key.
void gone(gpointer, GObject* object) { changed().erase(reinterpret_cast<WebKitSettings*>(object)); }

}  // namespace

bool FrameRate::available() { return lookup() != nullptr; }

bool FrameRate::nearSixty(WebKitSettings* settings) {
  WebKitFeature* f = lookup();
  return !f || webkit_settings_get_feature_enabled(settings, f);
}

void FrameRate::prepare(WebKitSettings* settings) {
  WebKitFeature* f = lookup();
  if (!settings || !f || !fastPagesOn()) return;
  webkit_settings_set_feature_enabled(settings, f, FALSE);
  // Only a first insertion adds a weak reference, so preparing the same settings twice leaves one
  // to remove.
  if (changed().insert(settings).second) g_object_weak_ref(G_OBJECT(settings), gone, nullptr);
}

void FrameRate::apply(bool previous) {
  const bool on = fastPagesOn();
  if (on == previous) return;
  WebKitFeature* f = lookup();
  if (!f) return;
  if (on) {
    for (PageView* page : PageView::livePages())
      if (const auto& setup = page->configuration()) prepare(setup->settings());
    return;
  }
  for (WebKitSettings* settings : changed()) {
    webkit_settings_set_feature_enabled(settings, f, TRUE);
    // Removed along with the entry, so switching on again does not stack a second notification.
    g_object_weak_unref(G_OBJECT(settings), gone, nullptr);
  }
  changed().clear();
}

}  // namespace tolva
