#pragma once
#include <string>
#include <vector>

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/stack.h>
#include <sigc++/connection.h>

namespace tolva {

class Browser;
class Preferences;
class SpacesModel;

// The current space's symbol; a click opens the space menu at the pointer. It shows the spaces model;
// the browser is for the menu, whose rows switch spaces.
class SpaceDot : public Gtk::Button {
 public:
  explicit SpaceDot(Browser& browser);
  ~SpaceDot() override;

  // "new" while the new-space card shows, else the space id, "-" and its symbol.
  static std::string shownKey(const SpacesModel& spaces);
  static std::string liveSymbol(const SpacesModel& spaces);
  static std::string tooltip(const SpacesModel& spaces, const Preferences& prefs);
  // The edge a new symbol comes in from (the old one leaves by the opposite one): along the list, in the
  // direction the space changed.
  enum class Edge { leading, trailing, top, bottom };
  static Edge pushFrom(bool sidebar, int step);

 private:
  void refresh();
  Browser& browser_;
  Gtk::Stack symbols_;  // the shown symbol, pushed aside by the next one
  std::string shown_;
  unsigned pushes_ = 0;
  Gtk::PopoverMenu menu_;
  double x_ = 13, y_ = 13;
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
