/*
 * Builds the command line and environment for another run of the program and spawns it. The
 * arguments are read back from the kernel's record of this process, and its process id is put in
 * the environment for the new run.
 */
#include "updater/ProgramRelaunch.h"

#include <glib.h>
#include <unistd.h>

#include <fstream>

#include "core/Storage.h"

namespace tolva {

std::vector<std::string> ProgramRelaunch::arguments(const std::filesystem::path& folder,
                                                    const std::filesystem::path& program,
                                                    const std::vector<std::string>& own) {
  std::vector<std::string> out{(folder / program.filename()).string()};
  // own[0] is the name this run was started under, replaced by the path above.
  for (size_t i = 1; i < own.size(); ++i) out.push_back(own[i]);
  return out;
}

bool ProgramRelaunch::start(const std::filesystem::path& folder) {
  const auto program = Storage::program();
  if (program.empty() || folder.empty()) return false;
  std::vector<std::string> own;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  for (std::string arg; std::getline(in, arg, '\0');) own.push_back(arg);
  auto args = arguments(folder, program, own);
  std::vector<gchar*> argv;
  // argv points into the strings of args, which must stay unchanged until the spawn call returns.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, waitVariable, std::to_string(::getpid()).c_str(), TRUE);
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  g_strfreev(envp);
  if (error) g_error_free(error);
  return started;
}

}  // namespace tolva
