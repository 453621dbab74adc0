/*
 * Creates modal windows and, on top of that, a complete yes-or-no question. make() gives a bare
 * window placed over a parent; show() fills it with a heading, an optional detail and two buttons.
 * Both buttons and the close request go through the finish lambda, which passes on the first
 * answer and then disposes of the window.
 */
#include "controls/QuestionWindow.h"

#include <gtkmm.h>

#include <memory>

namespace tolva {

Gtk::Window* QuestionWindow::make(Gtk::Window* parent, const std::string& title) {
  // A top-level window has no container to own it, so it is allocated plainly and lives until
  // someone deletes it.
  auto* window = new Gtk::Window();
  window->set_modal(true);
  if (!parent) {
    // Over the browser's window when one shows; else on its own.
    for (auto* shown : Gtk::Window::list_toplevels())
      if (dynamic_cast<Gtk::ApplicationWindow*>(shown) && shown->get_visible()) {
        parent = shown;
        break;
      }
  }
  if (parent) window->set_transient_for(*parent);
  window->set_resizable(false);
  window->set_title(title);
  return window;
}

void QuestionWindow::show(Gtk::Window* parent, const std::string& title, const std::string& detail,
                          const std::string& yes, const std::string& no, std::function<void(bool)> answer) {
  auto* window = make(parent, title);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  box->set_margin(18);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->add_css_class("title-4");
  heading->set_wrap(true);
  heading->set_max_width_chars(48);
  heading->set_xalign(0);
  box->append(*heading);
  if (!detail.empty()) {
    auto* text = Gtk::make_managed<Gtk::Label>(detail);
    text->set_wrap(true);
    text->set_max_width_chars(48);
    text->set_xalign(0);
    box->append(*text);
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_halign(Gtk::Align::END);
  auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
  auto finish = [window, pending](bool chosen) {
    if (!*pending) return;
    // Emptying the shared callback first means that a click or close arriving while the answer
    // runs has no effect.
    auto done = std::move(*pending);
    *pending = nullptr;
    // The answer runs while the question is still on screen; the window is hidden only after it
    // returns.
    done(chosen);
    window->hide();
    // The clicked button is still inside its signal here, so the window that owns it is deleted
    // later, from the idle queue.
    Glib::signal_idle().connect_once([window] { delete window; });
  };
  auto* noButton = Gtk::make_managed<Gtk::Button>(no);
  noButton->signal_clicked().connect([finish] { finish(false); });
  auto* yesButton = Gtk::make_managed<Gtk::Button>(yes);
  yesButton->add_css_class("suggested-action");
  yesButton->signal_clicked().connect([finish] { finish(true); });
  row->append(*noButton);
  row->append(*yesButton);
  box->append(*row);
  window->set_child(*box);
  // The yes button is the default, and holds the focus from the start: Return presses the focused button,
  // so a window that focused its first button (the no) would answer no to Return.
  window->set_default_widget(*yesButton);
  window->set_focus(*yesButton);
  window->signal_close_request().connect(
      [finish] {
        finish(false);
        // Keeps GTK from destroying the window itself, as finish has already scheduled the
        // deletion.
        return true;
      },
      false);
  window->present();
}

}  // namespace tolva
