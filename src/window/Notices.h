#pragma once
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

namespace tolva {

// The column of short notices centred 30 points above the window's bottom edge, top to bottom: the
// toast, the camera prompt, the password offer, the extension-store offer and the hide-mode banner.
// The middle three are places their owners fill.
class Notices : public Gtk::Box {
 public:
  Notices();
  void setToast(const std::optional<std::string>& text);
  void setVeiling(bool veiling);

  Gtk::Box& prompt() { return prompt_; }
  Gtk::Box& offer() { return offer_; }
  Gtk::Box& storeOffer() { return store_; }
  bool toastShown() const { return toast_.get_reveal_child(); }
  std::string toastText() const { return toastLabel_.get_text(); }
  const Gtk::Widget& toastWidget() const { return toastLabel_; }
  bool bannerShown() const { return banner_.get_reveal_child(); }

 protected:
  // Only what the column holds takes clicks (the prompt's buttons); the page shows through the rest.
  bool contains_vfunc(double x, double y) const override;

 private:
  Gtk::Revealer toast_, banner_;
  Gtk::Label toastLabel_, bannerLabel_;
  Gtk::Box prompt_, offer_, store_;
};

}  // namespace tolva
