#pragma once
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/togglebutton.h>

namespace tolva {

class Browser;

// The small form that makes a space: its icon, its name, whether it shares sign-ins, Cancel and Create.
// Inline in the tab strip, a centred column in the sidebar.
class NewSpaceCard : public Gtk::Box {
 public:
  NewSpaceCard(Browser& browser, bool inline_);
  ~NewSpaceCard() override;

  // Makes the space from the form; false (nothing made) when the trimmed name is empty.
  static bool create(Browser& browser, const std::string& name, const std::string& icon, bool shared);
  // Slides back to the current space, ending the making of a space.
  static void cancel(Browser& browser);
  static std::string help(bool shared);

  void pickIcon(const std::string& icon);
  void create();

 private:
  Browser& browser_;
  bool inline_;
  std::string icon_;
  bool shared_ = true;
  Gtk::Button iconButton_;
  Gtk::Image iconImage_;
  Gtk::Popover picker_;
  Gtk::Entry name_;
  Gtk::ToggleButton signedIn_, signedOut_;
  Gtk::Label help_;
  Gtk::Button cancel_, create_;
  // The icon button lets go of the picker as it goes; a card being deleted has let go already, and its
  // picker is gone by the time its button is.
  sigc::connection pickerRelease_;
};

}  // namespace tolva
