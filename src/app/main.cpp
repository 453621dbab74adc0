#include <cstdlib>
#include <iostream>

#include "app/TolvaApp.h"
#include "core/Clock.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "Tolva needs a graphical display, and none is set (DISPLAY or WAYLAND_DISPLAY).\n"
                 "To run it without one: xvfb-run -a " << argv[0] << "\n";
    return 1;
  }
  auto app = tolva::TolvaApp::create(tolva::Clock::main());
  return app->run(argc, argv);
}
