#pragma once
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "TestLoop.h"

namespace tolva::test {

// A program of ours started in a test run of its own: private data, config and cache folders and its own
// probe name, optionally with the automation setting stored on; stopped with SIGTERM when it goes.
struct ProgramRun {
  TempDir home;
  std::string probe;
  GPid pid = 0;
  std::filesystem::path support;  // the program's support folder
  std::filesystem::path socket;   // the automation socket in it

  ProgramRun(const std::string& program, const std::string& probeName, bool benchOn) : probe(probeName) {
    for (const char* folder : {"data", "config", "cache"}) std::filesystem::create_directories(home / folder);
    if (benchOn) {
      std::filesystem::create_directories(home / "config" / "Tolva");
      std::ofstream(home / "config" / "Tolva" / ("app.tolva.browser.test." + probe + ".json")) << R"({"bench": true})";
    }
    support = home / "data" / ("Tolva (" + probe + ")");
    socket = support / "bench.sock";

    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    env = g_environ_setenv(env, "TOLVA_PROBE", probe.c_str(), TRUE);
    const gchar* argv[] = {program.c_str(), nullptr};
    GError* error = nullptr;
    EXPECT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &pid, &error))
        << (error ? error->message : "");
    if (error) g_error_free(error);
    g_strfreev(env);
  }
  ~ProgramRun() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      g_spawn_close_pid(pid);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
  // Waits for the automation socket; false when the program ended first or it never came.
  bool ready() {
    return TestLoop::runUntil([&] { return std::filesystem::exists(socket) || !alive(); }, 60) && alive();
  }
};

}  // namespace tolva::test
