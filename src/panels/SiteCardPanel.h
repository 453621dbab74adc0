#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "core/Certificate.h"

namespace tolva {

class Browser;
class SiteCardView;
class Tab;

// Shows the site card under a tab's address field while the person edits that address in place: from
// the start of the edit until the text first changes or the edit ends. The card is drawn in the window's
// own surface, over its page area, under the field wherever the tab list draws it: a separate popup surface
// loses presses to the window under it on X11 once the pointer has moved there. Nothing in the card takes
// the keyboard, so the field keeps it.
class SiteCardPanel : public Gtk::Box {
 public:
  static constexpr double retry = 0.03;  // seconds between looks for the field
  static constexpr int attempts = 16;

  SiteCardPanel(Browser& browser, Gtk::Window& window);
  ~SiteCardPanel() override;

  bool shown() const { return view_ != nullptr; }
  // Whether a site card is drawn in the window now.
  static bool shownIn(Gtk::Widget& window);
  void close();

 private:
  void changed();
  void tryOpen(const std::string& tab, int attempt);
  Gtk::Widget* field() const;
  void open(std::shared_ptr<Tab> tab, Gtk::Widget& field);
  void place();
  bool follow();

  Browser& browser_;
  Gtk::Window& window_;
  SiteCardView* view_ = nullptr;
  Gtk::Widget* field_ = nullptr;
  std::optional<std::string> shownDraft_;
  sigc::connection attempt_;
  sigc::connection fieldGone_;
  guint tick_ = 0;
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
