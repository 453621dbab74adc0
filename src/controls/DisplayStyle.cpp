/*
 * Loads a sheet into a fresh CSS provider and attaches it to the default display, at most once per
 * key. Both install overloads build a key and a loader, and once() does the rest.
 */
#include "controls/DisplayStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <functional>
#include <set>
#include <string>

namespace tolva {

namespace {

void once(const std::string& key, int above, const std::function<bool(Gtk::CssProvider&)>& load) {
  static std::set<std::string> installed;
  auto display = Gdk::Display::get_default();
  if (!display || installed.count(key)) return;
  // The key is recorded before the load, so a sheet that fails is not read again on later calls.
  installed.insert(key);
  auto provider = Gtk::CssProvider::create();
  if (!load(*provider)) return;
  // GTK lets the higher priority win, so a larger `above` overrides sheets installed with a
  // smaller one.
  Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + above);
}

}  // namespace

void DisplayStyle::install(const char* css, int above) {
  once("text:" + std::to_string(reinterpret_cast<uintptr_t>(css)), above, [css](Gtk::CssProvider& provider) {
    provider.load_from_data(css);
    return true;
  });
}

void DisplayStyle::install(const std::filesystem::path& file, int above) {
  once("file:" + file.string(), above, [&file](Gtk::CssProvider& provider) {
    try {
      provider.load_from_path(file.string());
      return true;
    } catch (const Glib::Error&) {
      return false;
    }
  });
}

}  // namespace tolva
