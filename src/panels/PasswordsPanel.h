#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>

#include "controls/Pill.h"
#include "controls/Spinner.h"
#include "passwords/Passwords.h"
#include "passwords/Reveal.h"

namespace Gtk {
class FileChooserNative;
}

namespace tolva {

class BrowserImport;
class Favicons;

// The passwords panel: search, one row per site, accounts with Show, Copy and Remove, the add form and
// the import section at its foot (other browsers of this machine, a CSV file). The list follows the model; the widget holds only view state.
class PasswordsPanel : public Gtk::Box {
 public:
  // `import` brings in other browsers; none: only the CSV file is offered.
  // `icons` gives the sites' tiles their icons; none: their letters.
  PasswordsPanel(Passwords& model, Reveal::Ask askOwner, std::function<void()> close,
                 BrowserImport* import = nullptr, Favicons* icons = nullptr);
  ~PasswordsPanel() override;

  void toggle(const std::string& host);  // opens one site row, closing any other
  const std::optional<std::string>& open() const { return open_; }

  static std::string bullets(const std::string& password);  // one per character, 6 to 12
  static std::string siteNote(const SiteRow& row, bool open);
  static std::string emptyText(bool anySaved);
  static std::string countText(std::size_t saved);
  static bool canSave(const std::string& site, const std::string& password);
  static std::string readingText(const std::string& browser);
  // The name the CSV chooser gives the files it offers, where GTK shows it.
  static std::string csvFilesText();
  // The import section's note: a browser's own key is asked for only where a browser is offered.
  static std::string importNote(bool browsersOffered);

 private:
  void rebuild();
  void setAdding(bool on);
  void save();
  void chooseCsv();
  void rebuildImport();
  Gtk::Widget* account(const Login& login);

  Passwords& model_;
  Reveal::Ask askOwner_;
  std::function<void()> close_;
  std::optional<std::string> open_;
  bool adding_ = false;

  Gtk::SearchEntry searchText_;
  Pill addButton_;
  Gtk::Box form_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Entry site_, user_;
  Gtk::PasswordEntry password_;
  Pill saveButton_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::Orientation::VERTICAL};
  Gtk::Label empty_;
  Gtk::Label count_;
  BrowserImport* import_ = nullptr;
  Favicons* icons_ = nullptr;
  Gtk::Box sourcesBox_{Gtk::Orientation::HORIZONTAL, 8};
  std::vector<std::pair<std::string, Pill*>> sourceButtons_;
  std::string pressed_;  // the browser whose button started the last import
  Pill csvButton_;
  Spinner ring_{10};
  Gtk::Label note_;
  std::vector<std::unique_ptr<Reveal>> reveals_;
  Glib::RefPtr<Gtk::FileChooserNative> chooser_;
  std::vector<sigc::connection> connections_;
};

}  // namespace tolva
