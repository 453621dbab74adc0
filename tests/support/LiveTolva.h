#pragma once
#include "TolvaPaths.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BenchClient.h"
#include "Hands.h"
#include "OwnDisplay.h"
#include "ProgramRun.h"
#include "ScreenGrab.h"
#include "TestLoop.h"

namespace tolva::test {

// The real `tolva` as a person uses it: on a virtual display of its own, with private folders, the
// automation socket on (to read back what happened) and real keyboard and mouse input through XTest.
struct LiveTolva {
  OwnDisplay screen;
  ProgramRun run;
  Hands hands;

  // `startNow` false lets a test lay files into the support folder (a session to restore) first.
  explicit LiveTolva(const std::string& probe, bool startNow = true)
      : run(TOLVA_TOLVA_EXE, probe, true, false, screen.name()), hands(screen.name()) {
    if (startNow) start();
  }

  // A probe name of this test process's own, so runs side by side keep their folders and keyring items apart.
  static std::string probeFor(const std::string& what) { return what + std::to_string(::getpid()); }

  void start() { run.start(); }
  // Whether the program came up and opened its automation socket; when not, says why on the test's output.
  bool ready() {
    if (screen.name().empty()) {
      std::fprintf(stderr, "no display of its own\n");
      return false;
    }
    if (run.ready()) return true;
    const int status = run.exitStatus;
    std::fprintf(stderr, "tolva not ready: %s %d; crash log: %s\n",
                 status == -1 ? "still running, no socket" : WIFSIGNALED(status) ? "killed by signal" : "exited with",
                 status == -1 ? 0 : WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), crashLog().c_str());
    return false;
  }
  // A machine running many tests at once can be slow to answer: every wait here lasts at least a minute,
  // and ends as soon as its answer or condition comes.
  static constexpr double patience = 60;

  nlohmann::json ask(const nlohmann::json& request, double seconds = patience) {
    return BenchClient::ask(run.socket, request, std::max(seconds, patience));
  }
  // The automation's state report, or an empty object without an answer.
  nlohmann::json probe() {
    nlohmann::json seen = ask({{"do", "probe"}}, 30);
    return seen.is_object() ? seen : nlohmann::json::object();
  }
  // With TOLVA_SHOTS naming a folder, the window as a person sees it (popups included) saved there under
  // the name, for a person to look at; nothing otherwise.
  void shot(const std::string& name) {
    const char* folder = std::getenv("TOLVA_SHOTS");
    auto box = window();
    if (!folder || !box) return;
    TestLoop::spin(0.4);
    if (auto grab = ScreenGrab::take(screen.name(), box->x, box->y, box->width, box->height))
      grab->save(std::filesystem::path(folder) / (name + ".png"));
  }
  // What the crash log holds (empty when nothing crashed).
  std::string crashLog() const {
    std::ifstream in(run.support / "crash.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The main window's place on the screen.
  std::optional<Hands::Box> window() { return hands.window("."); }
  // Puts the main window in the screen's top-left corner, where the pointer can be pushed against the
  // window's edges; true once it stands there.
  bool toCorner() {
    if (!hands.run({"search", "--onlyvisible", "--name", ".", "windowmove", "%1", "0", "0"})) return false;
    return until([&] {
      auto box = window();
      return box && box->x == 0 && box->y == 0;
    }, 10);
  }

  // Where the main window's own coordinates (the probe's frames) start on the screen: the probe's record of
  // the drawn window.
  std::optional<std::pair<int, int>> origin() {
    const nlohmann::json seen = ask({{"do", "probe"}}, 30);
    if (!seen.is_object() || !seen["windows"].is_array()) return std::nullopt;
    for (const auto& shown : seen["windows"])
      if (shown.value("kind", "") == "GtkApplicationWindow" && shown["frame"].is_array() && shown["frame"].size() == 4)
        return std::pair{shown["frame"][0].get<int>(), shown["frame"][1].get<int>()};
    return std::nullopt;
  }

  // Clicks a point of a frame the probe reported (x, y, width, height in window coordinates): a fraction
  // of the way across and down.
  bool clickIn(const nlohmann::json& frame, double across = 0.5, double down = 0.5, int button = 1) {
    auto at = origin();
    if (!at || !frame.is_array() || frame.size() != 4) return false;
    return hands.clickAt(at->first + frame[0].get<int>() + static_cast<int>(frame[2].get<int>() * across),
                         at->second + frame[1].get<int>() + static_cast<int>(frame[3].get<int>() * down), button);
  }

  // Clicks into the shown page, as a person does once it is there: laid out at its size, with the address
  // capsule (which sits over the middle of a new tab while it is edited) gone; low in the page, clear of it.
  bool clickPage() {
    nlohmann::json frame;
    const bool shown = until([&] {
      nlohmann::json seen = ask({{"do", "probe"}}, 30);
      if (!seen.is_object() || !seen["address"].is_object() || seen["address"]["shown"] != false) return false;
      frame = seen["pageFrame"];
      return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0 && frame[3].get<int>() > 0;
    }, 30);
    return shown && clickIn(frame, 0.5, 0.875);
  }

  // Whether the toast has told this text since the start (the newest twenty texts are kept).
  bool told(const std::string& text) {
    nlohmann::json seen = ask({{"do", "probe"}}, 30);
    if (!seen.is_object() || !seen["announced"].is_array()) return false;
    for (const auto& said : seen["announced"])
      if (said == text) return true;
    return false;
  }

  // Waits for a condition on the automation's answers, spinning the test's own loop between tries.
  bool until(const std::function<bool()>& done, double seconds = patience) {
    return TestLoop::runUntil([&] {
      if (done()) return true;
      TestLoop::spin(0.1);
      return false;
    }, std::max(seconds, patience));
  }
};

}  // namespace tolva::test
