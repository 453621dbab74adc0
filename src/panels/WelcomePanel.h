#pragma once
#include <array>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "browser/welcome/WelcomeFlow.h"
#include "controls/Spinner.h"

namespace tolva {

class Segmented;
class Switch;

// The welcome sequence over the whole window: one page of the flow at a time above a row of dots, "Back",
// "Skip" and the primary button. Every control calls the flow; the flow's changes redraw the controls in
// place (nothing is rebuilt under a click). Return acts as the primary button.
class WelcomePanel : public Gtk::Box {
 public:
  static constexpr int pageWidth = 520;     // the pages and the row of buttons under them
  static constexpr int taglineWidth = 420;  // the greeting's words, narrower and centred

  explicit WelcomePanel(WelcomeFlow& flow);
  ~WelcomePanel() override;

  // Puts the keyboard on the primary button.
  void focusPrimary();

 private:
  Gtk::Widget& greeting();
  Gtk::Widget& importPage();
  Gtk::Widget& layoutPage();
  Gtk::Widget& defaultPage();
  Gtk::Box& header(const std::string& title, const std::string& text);
  Gtk::Button& way(const std::string& title, bool sidebar);
  void refresh();
  void refreshSources();

  WelcomeFlow& flow_;
  Gtk::Stack stack_;
  Gtk::Box dots_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Button back_, skip_, primary_;
  // Import page.
  Gtk::Box nothingFound_{Gtk::Orientation::VERTICAL};
  Gtk::Box controls_{Gtk::Orientation::VERTICAL, 14};
  Gtk::Box sourceRow_{Gtk::Orientation::HORIZONTAL};
  std::vector<WelcomeImport::Source> shownSources_;
  bool sourcesDrawn_ = false;
  Segmented* sources_ = nullptr;  // the picker, with two browsers or more
  std::array<Switch*, 3> switches_{};
  Gtk::Button import_;
  Spinner ring_{10};
  Gtk::Label brought_;
  // Layout page.
  std::array<Gtk::Button*, 2> ways_{};
  Segmented* glyphs_ = nullptr;
  // Default-browser page.
  Gtk::Box isDefault_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Button makeDefault_;
  Gtk::Label askedNote_;
  bool refreshing_ = false;
  sigc::connection flowChanged_;
};

}  // namespace tolva
