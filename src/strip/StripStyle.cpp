#include "strip/StripStyle.h"
#include "TolvaPaths.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <filesystem>

#include "core/ProgramFiles.h"

namespace tolva {

void StripStyle::install() {
  static bool done = false;
  if (done) return;
  auto display = Gdk::Display::get_default();
  if (!display) return;
  done = true;
  auto provider = Gtk::CssProvider::create();
  std::filesystem::path file = ProgramFiles::resources() / "strip" / "strip.css";
  try {
    provider->load_from_path(file.string());
  } catch (const Glib::Error&) {
    return;  // unstyled but working
  }
  Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace tolva
