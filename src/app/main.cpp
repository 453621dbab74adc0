#include <gtkmm.h>

#include <cstdlib>
#include <iostream>

#include "core/Storage.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "Tolva needs a graphical display, and none is set (DISPLAY or WAYLAND_DISPLAY).\n"
                 "To run it without one: xvfb-run -a " << argv[0] << "\n";
    return 1;
  }
  auto app = Gtk::Application::create(tolva::Storage::appId, Gio::Application::Flags::HANDLES_OPEN);
  app->signal_activate().connect([&app] {
    auto* window = new Gtk::ApplicationWindow(app);
    window->set_title("Tolva");
    window->set_default_size(1180, 780);
    window->set_size_request(640, 420);
    window->present();
  });
  app->signal_open().connect([&app](const Gio::Application::type_vec_files&, const Glib::ustring&) {
    app->activate();
  });
  return app->run(argc, argv);
}
