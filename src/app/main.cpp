#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/Appearance.h"
#include "app/BrowserBinding.h"
#include "app/TolvaApp.h"
#include "core/Browser.h"
#include "core/Clock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Tongue.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "Tolva needs a graphical display, and none is set (DISPLAY or WAYLAND_DISPLAY).\n"
                 "To run it without one: xvfb-run -a " << argv[0] << "\n";
    return 1;
  }
  tolva::Tongue::restore();
  tolva::Tongue::awaitPredecessor();
  tolva::PreferenceHooks::shared().applyLook = [](tolva::Look look) { tolva::Appearance::shared().apply(look); };

  auto app = tolva::TolvaApp::create(tolva::Clock::main());
  std::unique_ptr<tolva::Browser> browser;
  std::unique_ptr<tolva::BrowserBinding> binding;
  // Only the first instance builds the browser; a second one hands its links over and ends.
  app->signal_startup().connect([&] {
    browser = std::make_unique<tolva::Browser>(tolva::Browser::PageMaker{}, tolva::BrowserServices{});
    binding = std::make_unique<tolva::BrowserBinding>(*browser, tolva::Preferences::shared(), *app);
    browser->restoreSession();
  });
  int status = app->run(argc, argv);
  binding.reset();
  browser.reset();
  return status;
}
