/*
 * Lays a borrowed page over a dimmed background, with two buttons beside it. show() takes the page
 * from its current parent, puts it into frame_ and sets the layer's visibility by whether there is
 * a page. The dimmed box is the overlay's main child and the row lies on top, placed by the
 * position handler. The page is held weakly through follow(), so page_ turns null by itself when
 * the page is destroyed.
 */
#include "window/PeekLayer.h"

#include <gtkmm/gestureclick.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

namespace {

// Includes row_'s spacing of 10, so the two have to change together.
constexpr int knobColumn = 38;  // the buttons' width and the gap before them

}  // namespace

PeekLayer::PeekLayer() {
  set_visible(false);
  set_hexpand(true);
  set_vexpand(true);
  dim_.add_css_class("tolva-peek-dim");
  dim_.set_hexpand(true);
  dim_.set_vexpand(true);
  auto click = Gtk::GestureClick::create();
  click->set_button(1);
  click->signal_released().connect([this](int presses, double, double) {
    // A double click also releases with a count of 2; testing for 1 keeps onClose from running
    // twice.
    if (presses == 1 && onClose) onClose();
  });
  dim_.add_controller(click);
  set_child(dim_);

  frame_.add_css_class("tolva-peek-page");
  frame_.set_overflow(Gtk::Overflow::HIDDEN);
  frame_.set_hexpand(true);
  frame_.set_vexpand(true);
  auto knob = [](Gtk::Button& button, const char* icon, const std::string& help, std::function<void()>& act) {
    button.set_icon_name(icon);
    button.set_tooltip_text(help);
    button.add_css_class("tolva-knob");
    // Refers to the member itself, so a callback assigned after construction is the one that runs.
    button.signal_clicked().connect([&act] {
      if (act) act();
    });
  };
  knob(close_, "window-close-symbolic", tr("Close (esc)"), onClose);
  knob(promote_, "view-fullscreen-symbolic", tr("Open as a tab"), onPromote);
  knobs_.set_orientation(Gtk::Orientation::VERTICAL);
  knobs_.set_spacing(8);
  knobs_.set_valign(Gtk::Align::START);
  knobs_.append(close_);
  knobs_.append(promote_);
  row_.set_spacing(10);
  row_.append(frame_);
  row_.append(knobs_);
  add_overlay(row_);

  // The page takes 0.82 × 0.86 of the layer, centred; the buttons hang beside it, so the row is shifted.
  signal_get_child_position().connect(
      [this](Gtk::Widget* widget, Gdk::Rectangle& rect) {
        // A layer of 1000 × 800 gives a page 782 wide and 688 high at x 109, y 56; the row is 820
        // wide and ends at 929. Connected with false, this runs before GTK's default placement.
        if (widget != &row_) return false;
        int w = get_width(), h = get_height();
        int pageW = static_cast<int>(w * 0.82) - knobColumn, pageH = static_cast<int>(h * 0.86);
        rect.set_width(pageW + knobColumn);
        rect.set_height(pageH);
        rect.set_x((w - pageW) / 2);
        rect.set_y((h - pageH) / 2);
        return true;
      },
      false);
}

PeekLayer::~PeekLayer() { follow(nullptr); }

// The old registration must go before page_ changes, or the old page's end would null the pointer
// to the new one. The destructor passes null so that GObject keeps no address inside a destroyed
// layer.
void PeekLayer::follow(GtkWidget* page) {
  if (page_) g_object_remove_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
  page_ = page;
  if (page_) g_object_add_weak_pointer(G_OBJECT(page_), reinterpret_cast<gpointer*>(&page_));
}

void PeekLayer::show(Gtk::Widget* page) {
  GtkWidget* raw = page ? page->gobj() : nullptr;
  if (raw != page_) {
    // Done while page_ still names the old page. The parent is checked because another container
    // may have taken that page since.
    if (page_ && gtk_widget_get_parent(page_) == GTK_WIDGET(frame_.gobj())) frame_.remove(*Glib::wrap(page_));
    follow(raw);
    if (page) {
      if (auto* parent = page->get_parent()) {
        // A page widget has one parent; take it from wherever it was.
        if (auto* box = dynamic_cast<Gtk::Box*>(parent)) box->remove(*page);
        else page->unparent();
      }
      page->set_hexpand(true);
      page->set_vexpand(true);
      frame_.append(*page);
    }
  }
  // After a shown page has died, page_ is already null, so show(nullptr) skips the move and just
  // hides the layer.
  set_visible(page_ != nullptr);
}

}  // namespace tolva
