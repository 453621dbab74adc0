/*
 * Shows a small window that is built on the first show() and reused afterwards. Its button and its
 * close request both hide it and then report the cancellation, while a plain hide() from the owner
 * reports nothing.
 */
#include "controls/TouchNotice.h"

#include <gtkmm.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

TouchNotice::TouchNotice(std::function<void()> cancelled) : cancelled_(std::move(cancelled)) {}

// Defined here because deleting the window needs its full type, which the header only declares.
TouchNotice::~TouchNotice() = default;

bool TouchNotice::shown() const { return window_ && window_->get_visible(); }

void TouchNotice::show() {
  if (!window_) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_resizable(false);
    window_->set_title(tr("Security key"));
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    box->set_margin(18);
    auto* text = Gtk::make_managed<Gtk::Label>(tr("Touch your security key to go on."));
    text->set_xalign(0);
    box->append(*text);
    auto* cancel = Gtk::make_managed<Gtk::Button>(tr("Cancel"));
    cancel->set_halign(Gtk::Align::END);
    cancel->signal_clicked().connect([this] {
      // Hidden first, so shown() is already false when the callback runs.
      hide();
      if (cancelled_) cancelled_();
    });
    box->append(*cancel);
    window_->set_child(*box);
    window_->signal_close_request().connect(
        [this] {
          hide();
          if (cancelled_) cancelled_();
          // True prevents the default closing, which keeps the window for the next show().
          return true;
        },
        false);
  }
  // Looked up at every show, since the visible application window may have changed.
  for (auto* shown : Gtk::Window::list_toplevels())
    if (dynamic_cast<Gtk::ApplicationWindow*>(shown) && shown->get_visible()) {
      window_->set_transient_for(*shown);
      break;
    }
  window_->present();
}

void TouchNotice::hide() {
  if (window_) window_->set_visible(false);
}

}  // namespace tolva
