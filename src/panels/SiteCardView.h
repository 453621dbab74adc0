#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "browser/SiteCard.h"

namespace tolva {

// The site card as drawn: the host, the verdict row and the menu rows with the zoom steps, or the
// connection page with the verdict's detail and the certificate row. It shows the model it owns and
// hands every click to it; nothing in it takes the keyboard, so the address field keeps it.
class SiteCardView : public Gtk::Box {
 public:
  explicit SiteCardView(std::unique_ptr<SiteCard> card);
  ~SiteCardView() override;

  SiteCard& card() { return *card_; }
  // The style the card's rows need; installed once per display.
  static void installStyle();

 private:
  void rebuild();
  void mainPage();
  void connectionPage();
  Gtk::Widget& header(const std::string& text);
  Gtk::Widget& row(const std::string& title, const std::string& keys, bool submenu, std::function<void()> act,
                   const std::string& symbol = "", bool warns = false);
  Gtk::Widget& separator();
  Gtk::Widget& zoomRow();

  std::unique_ptr<SiteCard> card_;
  Gtk::Label* percent_ = nullptr;
  bool shownDeeper_ = false;
  bool built_ = false;
  sigc::connection changed_;
};

}  // namespace tolva
