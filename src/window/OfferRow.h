#pragma once
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "places/Suggestion.h"

namespace tolva {

// One offer under the address field: a mark by kind (a dot for an open tab, a magnifier for a search), the
// key, and the title in a muted tone. The picked row and the row under the pointer get a background.
class OfferRow : public Gtk::Box {
 public:
  OfferRow(Suggestion offer, std::function<void(const Suggestion&)> open);

  const Suggestion& offer() const { return offer_; }
  // Shows another offer in this row, touching only what differs: a key mostly changes one row's words,
  // and a row built again costs the whole list a new layout.
  void setOffer(const Suggestion& offer);
  void setPicked(bool picked);
  bool picked() const { return picked_; }
  // What a click does: hands the offer over after the click, since opening it rebuilds the list.
  void click();

 private:
  void mark(Suggestion::Kind kind);

  Suggestion offer_;
  Gtk::Widget* mark_ = nullptr;  // the dot or the magnifier, by kind
  std::function<void(const Suggestion&)> open_;
  Gtk::Label key_;
  Gtk::Label title_;
  bool picked_ = false;
};

}  // namespace tolva
