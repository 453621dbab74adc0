// Test main: every test process gets private XDG folders and a probe name of its own, so parallel test
// cases never share a support folder, a defaults file, an application id or an item of the one keyring
// the run shares (logins and the automation consent are kept under the probe name), and nothing of the
// user's is touched.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::filesystem::path privateRoot;

void makePrivateFolders() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolva-case.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return;
  privateRoot = pattern;
  for (const char* name : {"data", "config", "cache"}) std::filesystem::create_directories(privateRoot / name);
  setenv("XDG_DATA_HOME", (privateRoot / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (privateRoot / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (privateRoot / "cache").c_str(), 1);
  setenv("TOLVA_PROBE", ("test" + std::to_string(getpid())).c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  makePrivateFolders();
  ::testing::InitGoogleTest(&argc, argv);
  // Widgets and web views need the toolkit; pure tests run without a display too.
  if (!::testing::GTEST_FLAG(list_tests) && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))) gtk_init_check();
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  if (!privateRoot.empty()) std::filesystem::remove_all(privateRoot, ec);
  return result;
}
