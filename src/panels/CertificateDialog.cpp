/*
 * Builds the whole window from the chain in the constructor, with one call of section() per
 * certificate, and keeps none of the data afterwards: the labels hold their own text. show() also
 * settles the window's lifetime, creating it on the heap and freeing it after the close request.
 * The Close button calls close(), so it takes the same path as closing the window from its title
 * bar.
 */
#include "panels/CertificateDialog.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

CertificateDialog::CertificateDialog(Gtk::Window* parent, std::vector<Certificate> chain) {
  add_css_class("certificate-dialog");
  // The empty test has to come first: front() on an empty chain is undefined.
  set_title(chain.empty() || chain.front().commonName.empty() ? tr("Certificate") : chain.front().commonName);
  if (parent) set_transient_for(*parent);
  set_modal(true);
  set_hide_on_close(false);
  set_default_size(560, 520);

  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_vexpand(true);
  scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  auto* sections = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
  sections->set_margin(18);
  if (chain.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>(tr("The certificate could not be read."));
    none->set_xalign(0);
    sections->append(*none);
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i) sections->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    section(*sections, chain[i], i == 0);
  }
  scroller->set_child(*sections);
  outer->append(*scroller);

  auto* done = Gtk::make_managed<Gtk::Button>(tr("Close"));
  done->add_css_class("certificate-close");
  done->set_halign(Gtk::Align::END);
  done->set_margin(12);
  done->signal_clicked().connect([this] { close(); });
  outer->append(*done);
  set_child(*outer);
  set_default_widget(*done);
}

void CertificateDialog::section(Gtk::Box& into, const Certificate& c, bool site) {
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_xalign(0);
  title->add_css_class("heading");
  title->set_text(c.commonName.empty() ? c.subject : c.commonName);
  into.append(*title);
  // The position decides before the flag does: a self-issued certificate at the head of the chain
  // is still named as the site's, and the issuer line is where its being self-signed is told.
  auto* kind = Gtk::make_managed<Gtk::Label>(site ? tr("The site's certificate")
                                                 : (c.selfIssued ? tr("Root certificate") : tr("Issuing certificate")));
  kind->set_xalign(0);
  kind->add_css_class("dim-label");
  into.append(*kind);

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_spacing(14);
  grid->set_row_spacing(6);
  int line = 0;
  // An empty value adds no row and leaves line alone, so the grid has no gaps. With the first four
  // fields filled they take rows 0 to 3; without alternative names the serial number then goes to
  // row 4, with them to row 5.
  auto field = [&](const std::string& name, const std::string& value) {
    if (value.empty()) return;
    auto* key = Gtk::make_managed<Gtk::Label>(name);
    key->set_xalign(1);
    key->set_yalign(0);
    key->add_css_class("dim-label");
    auto* text = Gtk::make_managed<Gtk::Label>(value);
    text->set_xalign(0);
    text->set_wrap(true);
    // Breaks inside a word where needed, since the scroller does not scroll sideways and a long
    // run without spaces would widen the window.
    text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text->set_selectable(true);
    text->set_focusable(false);
    text->set_hexpand(true);
    text->set_max_width_chars(48);
    text->add_css_class("certificate-field");
    grid->attach(*key, 0, line);
    grid->attach(*text, 1, line);
    ++line;
  };
  std::string names;
  for (const auto& name : c.alternativeNames) names += (names.empty() ? "" : "\n") + name;
  field(tr("Subject"), c.subject);
  field(tr("Issuer"), c.issuer + (c.selfIssued ? " " + tr("(self-signed)") : ""));
  field(tr("Valid from"), Certificate::utcText(c.notBefore));
  field(tr("Valid until"), Certificate::utcText(c.notAfter));
  field(tr("Alternative names"), names);
  field(tr("Serial number"), c.serial);
  field(tr("Version"), std::to_string(c.version));
  field(tr("Public key"), c.keyKind);
  field(tr("Signature"), c.signatureAlgorithm);
  field(tr("SHA-256 fingerprint"), c.sha256);
  field(tr("SHA-1 fingerprint"), c.sha1);
  into.append(*grid);
}

// The returned pointer is not the caller's to delete and is good only until the window has been
// closed.
CertificateDialog* CertificateDialog::show(Gtk::Window* parent, std::vector<Certificate> chain) {
  auto* dialog = new CertificateDialog(parent, std::move(chain));
  dialog->signal_close_request().connect(
      [dialog] {
        // Deleting at once would destroy the window while it is still emitting this signal, so
        // that waits for the idle loop. Returning false lets the normal closing go on.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
        return false;
      },
      false);
  dialog->present();
  return dialog;
}

}  // namespace tolva
