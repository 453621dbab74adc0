#pragma once
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

namespace tolva {

// A page shown over the window without being a tab: the window dims behind it, and beside it sit a
// Close button and an Open-as-a-tab button. A click on the dimmed area closes it.
class PeekLayer : public Gtk::Overlay {
 public:
  PeekLayer();
  ~PeekLayer() override;

  // The page widget to show, or none to put the layer away.
  void show(Gtk::Widget* page);
  bool shown() const { return get_visible(); }
  GtkWidget* page() const { return page_; }

  std::function<void()> onClose;
  std::function<void()> onPromote;

 private:
  Gtk::Box dim_;
  Gtk::Box row_;
  Gtk::Box frame_;
  Gtk::Box knobs_;
  Gtk::Button close_;
  Gtk::Button promote_;
  void follow(GtkWidget* page);
  GtkWidget* page_ = nullptr;  // weak: a page can go with its tab while shown
};

}  // namespace tolva
