/*
 * Builds a modal window with a hidden-text entry and reports the outcome through one callback.
 * Cancel, Continue, Return in the entry and the window's close request all lead to the finish
 * lambda, which answers, hides the window and has it deleted. The child widgets are managed, so
 * they go with the window.
 */
#include "controls/PinQuestion.h"

#include <gtkmm.h>

#include <memory>

#include "controls/QuestionWindow.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

void PinQuestion::show(Gtk::Window* parent, const std::string& site,
                       std::function<void(std::optional<std::string>)> answer) {
  auto* window = QuestionWindow::make(parent, tr("Security key PIN"));
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  box->set_margin(18);
  auto* heading = Gtk::make_managed<Gtk::Label>(tr("Enter your security key’s PIN"));
  heading->add_css_class("title-4");
  heading->set_xalign(0);
  box->append(*heading);
  if (!site.empty()) {
    auto* text = Gtk::make_managed<Gtk::Label>(site);
    text->set_xalign(0);
    text->set_wrap(true);
    text->set_max_width_chars(48);
    box->append(*text);
  }
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_visibility(false);
  entry->set_input_purpose(Gtk::InputPurpose::PIN);
  entry->set_name("pin");
  box->append(*entry);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_halign(Gtk::Align::END);
  // The handlers hold copies of finish, so the callback sits behind a shared pointer: the first
  // copy to run empties it for all of them.
  auto pending = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(answer));
  auto finish = [window, pending](std::optional<std::string> pin) {
    if (!*pending) return;
    // Taken out and cleared before anything else happens, so a second signal during the hiding or
    // the answer finds nothing to call.
    auto done = std::move(*pending);
    *pending = nullptr;
    window->hide();
    // finish runs inside a signal handler of this window or its children, so deletion waits until
    // the main loop is idle.
    Glib::signal_idle().connect_once([window] { delete window; });
    done(std::move(pin));
  };
  auto* cancel = Gtk::make_managed<Gtk::Button>(tr("Cancel"));
  cancel->signal_clicked().connect([finish] { finish(std::nullopt); });
  auto* go = Gtk::make_managed<Gtk::Button>(tr("Continue"));
  go->add_css_class("suggested-action");
  go->signal_clicked().connect([finish, entry] { finish(std::string(entry->get_text())); });
  entry->signal_activate().connect([finish, entry] { finish(std::string(entry->get_text())); });
  row->append(*cancel);
  row->append(*go);
  box->append(*row);
  window->set_child(*box);
  window->set_default_widget(*go);
  window->signal_close_request().connect(
      [finish] {
        // True stops GTK's own close handling, since finish has already arranged the window's end.
        finish(std::nullopt);
        return true;
      },
      false);
  window->present();
  entry->grab_focus();
}

}  // namespace tolva
