#pragma once
#include <glibmm/refptr.h>
#include <sigc++/signal.h>

#include "core/Look.h"

namespace Gtk {
class CssProvider;
}
namespace Gio::DBus {
class Proxy;
}

namespace tolva {

// Puts the look into force: one style sheet generated from the palette for the display, and GTK's dark
// preference set from the chosen look and, for "system", from the desktop portal's colour scheme. The
// composition root owns the one the program shows.
class Appearance {
 public:
  Appearance() = default;
  Appearance(const Appearance&) = delete;
  Appearance& operator=(const Appearance&) = delete;

  // Installs the provider on the default display and starts following the portal. Idempotent.
  void install();
  // Called by the look setting after it stored the new value; a repeat of the same look changes nothing.
  void apply(Look look);

  bool dark() const { return dark_; }
  Look look() const { return look_; }
  bool systemDark() const { return systemDark_; }
  // For tests and the portal: the system's preference changed.
  void setSystemDark(bool dark);

  sigc::signal<void(bool dark)> changed;

 private:
  void refresh();
  void followPortal();

  Glib::RefPtr<Gtk::CssProvider> provider_;
  Glib::RefPtr<Gio::DBus::Proxy> portal_;
  bool installed_ = false;
  bool dark_ = false;
  bool systemDark_ = false;
  bool haveDark_ = false;
  Look look_ = Look::system;
};

}  // namespace tolva
