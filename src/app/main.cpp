#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/Program.h"
#include "app/TolvaApp.h"
#include "app/WindowRenderer.h"
#include "core/AtomicFile.h"
#include "core/MainClock.h"
#include "core/FileModes.h"
#include "core/HeapRest.h"
#include "core/Storage.h"
#include "pages/WebProcessGraphics.h"
#include "platform/SoftwareGL.h"
#include "updater/InstalledCopy.h"

int main(int argc, char** argv) {
  tolva::HeapRest::configure();
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "Tolva needs a graphical display, and none is set (DISPLAY or WAYLAND_DISPLAY).\n"
                 "To run it without one: xvfb-run -a " << argv[0] << "\n";
    return 1;
  }
  // Before anything is written or any of WebKit's processes starts: they inherit it.
  tolva::FileModes::keepPrivate();
  tolva::Program::prepare();
  // Before GTK opens the display: there it would load GL only to pick a visual.
  const char* named = std::getenv("GSK_RENDERER");
  if (tolva::WindowRenderer::withoutGL(named ? named : "", tolva::SoftwareGL::here()))
    tolva::WebProcessGraphics::prepareProcesses();

  // The program's clock, made first and gone last: the application and every part of the program run on it.
  tolva::MainClock clock;
  auto app = tolva::TolvaApp::create(clock);
  std::unique_ptr<tolva::Program> program;
  // Only the first instance builds the browser; a second one hands its links over and ends.
  app->signal_startup().connect([&] {
    tolva::WindowRenderer::choose();
    // Set while no other thread reads the environment: the web processes started later inherit it.
    tolva::WebProcessGraphics::prepareProcesses();
    // The one instance owns the support folder now: what a killed run left half-written goes before any
    // store is read or written.
    tolva::AtomicFile::sweepTemps(tolva::Storage::supportFolder());
    program = std::make_unique<tolva::Program>(*app, clock);
  });
  int status = app->run(argc, argv);
  const std::filesystem::path installFolder = program ? program->installFolder() : std::filesystem::path();
  program.reset();
  // An old copy an update left beside the install folder goes once this run has let go of what it held in it.
  if (!installFolder.empty()) tolva::InstalledCopy::at(installFolder).removeLeftoverOldCopy();
  return status;
}
