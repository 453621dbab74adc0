#pragma once
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "CompiledRules.h"
#include "TempDir.h"
#include "TestLoop.h"

namespace tolva::test {

// A program of ours started in a test run of its own: private data, config and cache folders and its own
// probe name, optionally with the automation setting stored on; stopped with SIGTERM when it goes.
// `display` names an X display of the test's own; empty keeps the one the test runs on.
struct ProgramRun {
  TempDir home;
  std::string program;
  std::string probe;
  std::string display;
  GPid pid = 0;
  std::filesystem::path support;  // the program's support folder
  std::filesystem::path socket;   // the automation socket in it
  int exitStatus = -1;            // the wait status once it ended
  // Variables set for the program on top of the test's own environment, from the next start.
  std::vector<std::pair<std::string, std::string>> environment;
  // A profile that has never been welcomed: the welcome sequence shows at start. Otherwise every start
  // finds the profile welcomed, so the sequence does not cover the window.
  bool newcomer = false;
  // The bundled block list is found compiled, as at any start after the first; a test of the compile
  // itself turns this off.
  bool rulesCompiled = true;

  ProgramRun(const std::string& programPath, const std::string& probeName, bool benchOn, bool startNow = true,
             const std::string& displayName = "")
      : program(programPath), probe(probeName), display(displayName) {
    for (const char* folder : {"data", "config", "cache"}) std::filesystem::create_directories(home / folder);
    if (benchOn) {
      std::filesystem::create_directories(home / "config" / "Tolva");
      std::ofstream(home / "config" / "Tolva" / ("app.tolva.browser.test." + probe + ".json")) << R"({"bench": true})";
    }
    support = home / "data" / ("Tolva (" + probe + ")");
    socket = support / "bench.sock";
    if (startNow) start();
  }
  ~ProgramRun() { stop(); }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Starts the program (again, after `stop`), with the same folders.
  void start() {
    if (!newcomer) markWelcomed();
    if (rulesCompiled) CompiledRules::layInto(support);
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    exitStatus = -1;
    gchar** env = programEnvironment();
    const gchar* argv[] = {program.c_str(), nullptr};
    GError* error = nullptr;
    EXPECT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &pid, &error))
        << (error ? error->message : "");
    if (error) g_error_free(error);
    g_strfreev(env);
  }
  // The test's environment with the program's folders, probe and display.
  gchar** programEnvironment() const {
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    env = g_environ_setenv(env, "TOLVA_PROBE", probe.c_str(), TRUE);
    if (!display.empty()) env = g_environ_setenv(env, "DISPLAY", display.c_str(), TRUE);
    for (const auto& [name, value] : environment) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    return env;
  }
  // Starts the program a second time with these arguments, as a file manager or a shell does, and waits
  // for it: it hands them to the running one and ends. False when it could not run or failed.
  bool handOver(const std::vector<std::string>& arguments) const {
    std::vector<const gchar*> argv{program.c_str()};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    gchar** env = programEnvironment();
    gint status = 0;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), env, G_SPAWN_DEFAULT, nullptr, nullptr,
                                  nullptr, nullptr, &status, nullptr);
    g_strfreev(env);
    return ran && g_spawn_check_wait_status(status, nullptr);
  }
  // The program's settings file.
  std::filesystem::path settingsFile() const {
    return home / "config" / "Tolva" / ("app.tolva.browser.test." + probe + ".json");
  }
  // Keeps what the test stored in the settings and adds that the profile has been welcomed.
  void markWelcomed() {
    std::filesystem::create_directories(settingsFile().parent_path());
    nlohmann::json settings = nlohmann::json::object();
    if (std::ifstream in(settingsFile()); in) settings = nlohmann::json::parse(in, nullptr, false);
    if (!settings.is_object()) return;  // the test's own file, on purpose
    if (settings.contains("welcomed")) return;
    settings["welcomed"] = true;
    std::ofstream(settingsFile()) << settings.dump();
  }
  // Ends it with SIGTERM (its normal quit path) and waits for it.
  void stop() {
    if (pid > 0) {
      if (alive()) ::kill(pid, SIGTERM);
      reap(true);
    }
  }

  bool alive() {
    reap(false);
    return pid > 0 && exitStatus == -1;
  }
  // True when it ended of a signal (a crash) rather than by quitting.
  bool crashed() {
    reap(false);
    return exitStatus != -1 && WIFSIGNALED(exitStatus);
  }
  // Waits for the automation socket; false when the program ended first or it never came.
  bool ready() {
    return TestLoop::runUntil([&] { return std::filesystem::exists(socket) || !alive(); }, 60) && alive();
  }

 private:
  void reap(bool block) {
    if (pid <= 0 || exitStatus != -1) return;
    int status = 0;
    if (::waitpid(pid, &status, block ? 0 : WNOHANG) == pid) {
      exitStatus = status;
      g_spawn_close_pid(pid);
    }
  }
};

}  // namespace tolva::test
