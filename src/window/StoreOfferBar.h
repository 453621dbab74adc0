#pragma once
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/spinner.h>

namespace tolva {

class StoreOfferModel;

// The floating bar over the page on a store item page: "Add this extension to Tolva" and "Add", or
// "Adding…" with a ring while that extension installs. It slides in from the bottom and out again.
class StoreOfferBar : public Gtk::Revealer {
 public:
  explicit StoreOfferBar(StoreOfferModel& model);

 private:
  void show();

  StoreOfferModel& model_;
  Gtk::Box capsule_{Gtk::Orientation::HORIZONTAL, 12};
  Gtk::Image icon_;
  Gtk::Label text_;
  Gtk::Spinner ring_;
  Gtk::Button add_;
};

}  // namespace tolva
