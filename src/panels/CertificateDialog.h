#pragma once
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "core/Certificate.h"

namespace tolva {

// The fields of a server's certificate chain in a window of its own over the browser's window: one
// section per certificate, the site's own first, each with its names, validity, alternative names, key
// and fingerprints. Everything in it can be selected and copied; it changes nothing.
class CertificateDialog : public Gtk::Window {
 public:
  CertificateDialog(Gtk::Window* parent, std::vector<Certificate> chain);

  // Shows the chain over the parent; the window frees itself when closed.
  static CertificateDialog* show(Gtk::Window* parent, std::vector<Certificate> chain);

 private:
  void section(Gtk::Box& into, const Certificate& certificate, bool site);
};

}  // namespace tolva
