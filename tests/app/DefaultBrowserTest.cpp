#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestLoop.h"
#include "app/DefaultBrowser.h"

namespace tolva {
namespace {

std::string execLine(const std::string& entry) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return "";
}

// The executable goes into the Exec line as one quoted argument, whatever its characters.
TEST(DefaultBrowser, ExecLineQuotesTheProgramPath) {
  struct Case {
    const char* path;
    std::optional<std::string> exec;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/tolva", R"("/usr/bin/tolva" %U)"},
      {"/opt/my tolva/tolva", R"("/opt/my tolva/tolva" %U)"},
      {"/opt/100%/tolva", R"("/opt/100%%/tolva" %U)"},
      {"/opt/$HOME/`x`/tolva", R"("/opt/\\$HOME/\\`x\\`/tolva" %U)"},
      {"/opt/a\"b/tolva", R"("/opt/a\\"b/tolva" %U)"},
      {"/opt/a\\b/tolva", R"("/opt/a\\\\b/tolva" %U)"},
      {"tolva", std::nullopt},
      {"", std::nullopt},
      {"/opt/a\nExec=/bin/sh", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto entry = DefaultBrowser::desktopEntry(c.path);
    ASSERT_EQ(entry.has_value(), c.exec.has_value());
    if (entry) {
      EXPECT_EQ(execLine(*entry), *c.exec);
      EXPECT_NE(entry->find("MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"), std::string::npos);
    }
  }
}

// In the test's own XDG folders: our desktop file is written where the desktop finds it, and asking makes
// us the default for web links and pages.
TEST(DefaultBrowser, BecomesTheDefaultForWebLinks) {
  const std::filesystem::path data = g_get_user_data_dir(), config = g_get_user_config_dir();
  // The test main gives every test process folders of its own.
  ASSERT_EQ(data.string(), g_getenv("XDG_DATA_HOME"));
  DefaultBrowser::ensureDesktopEntry();
  const auto file = data / "applications" / DefaultBrowser::desktopFile;
  ASSERT_TRUE(std::filesystem::exists(file));

  DefaultBrowser desktop;
  EXPECT_FALSE(desktop.isDefault());
  std::optional<bool> answer;
  desktop.makeDefault([&](bool ok) { answer = ok; });
  EXPECT_FALSE(answer) << "answers on the main loop, not inside the call";
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return answer.has_value(); }, 30));
  EXPECT_TRUE(*answer);
  EXPECT_TRUE(desktop.isDefault());
  std::ifstream in(config / "mimeapps.list");
  std::stringstream lists;
  lists << in.rdbuf();
  for (const auto& type : DefaultBrowser::contentTypes())
    EXPECT_NE(lists.str().find(type + "=tolva.desktop"), std::string::npos) << lists.str();

  // Written once: a second look leaves the file alone.
  std::ofstream(file, std::ios::app) << "# kept\n";
  DefaultBrowser::ensureDesktopEntry();
  std::ifstream again(file);
  std::stringstream text;
  text << again.rdbuf();
  EXPECT_NE(text.str().find("# kept"), std::string::npos);
}

}  // namespace
}  // namespace tolva
