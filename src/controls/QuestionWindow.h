#pragma once
#include <functional>
#include <string>

namespace Gtk {
class Window;
}

namespace tolva {

// A small modal yes-or-no window over the browser's window (GTK 4.8 has no alert dialog of its own). The
// yes button is the default; closing the window answers no. answer is called once. Without a parent it
// stands over the application's visible window.
class QuestionWindow {
 public:
  static void show(Gtk::Window* parent, const std::string& title, const std::string& detail, const std::string& yes,
                   const std::string& no, std::function<void(bool yes)> answer);
  // A new modal window of this kind, titled, over `parent` or else the browser's visible window; the
  // caller fills and presents it, and deletes it when done.
  static Gtk::Window* make(Gtk::Window* parent, const std::string& title);
};

}  // namespace tolva
