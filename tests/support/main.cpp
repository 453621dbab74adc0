// Test main: every test process gets private XDG folders, so parallel test cases never share a support
// folder or defaults file, and nothing of the user's is touched.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
  if (!std::getenv("TOLVA_PROBE")) setenv("TOLVA_PROBE", "test", 1);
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
