#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// The welcome sequence on the real program: a fresh profile shows it, real clicks and keys walk it, and
// what it stores holds over a restart.
namespace {

json probe(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}}, 30); }

// A profile never welcomed, started.
void startNewcomer(LiveTolva& tolva) {
  tolva.run.newcomer = true;
  tolva.start();
}

json settings(LiveTolva& tolva) {
  std::ifstream in(tolva.run.settingsFile());
  json stored = json::parse(in, nullptr, false);
  return stored.is_object() ? stored : json::object();
}

// The welcome panel as the probe reads it off the window, once it shows `page` at rest.
json onPage(LiveTolva& tolva, int page) {
  json panel;
  tolva.until([&] {
    json seen = probe(tolva);
    panel = seen.is_object() ? seen["welcomePanel"] : json();
    return panel.is_object() && panel["shown"] == true && panel["page"] == page && panel["moving"] == false;
  });
  return panel;
}

// A button, or a segment of a choice, by its text.
json button(const json& panel, const std::string& text) {
  if (!panel.is_object()) return json();
  for (const char* kind : {"buttons", "choices"})
    if (panel[kind].is_array())
      for (const auto& b : panel[kind])
        if (b.value("text", "") == text) return b["frame"];
  return json();
}

bool hasText(const json& panel, const std::string& text) {
  if (panel.is_object() && panel["texts"].is_array())
    for (const auto& t : panel["texts"])
      if (t == text) return true;
  return false;
}

// Whether the tab list shows the tab titled "A" as an item of this kind ("pill" in the strip, "row" in
// the sidebar).
bool listShows(LiveTolva& tolva, const std::string& kind) {
  json list;
  const bool shown = tolva.until([&] {
    list = probe(tolva)["list"];
    for (const auto& item : list)
      if (item["kind"] == kind) {
        // The title is the item's last line (a mark may come first).
        const std::string text = item.value("text", "");
        if (text == "A" || (text.size() > 2 && text.compare(text.size() - 2, 2, "\nA") == 0)) return true;
      }
    return false;
  });
  if (!shown) ADD_FAILURE() << list.dump();
  return shown;
}

bool gone(LiveTolva& tolva) {
  return tolva.until([&] {
    json seen = probe(tolva);
    return seen.is_object() && seen["welcome"] == false && seen["welcomePanel"]["shown"] == false;
  });
}

// Clicks a button of the panel by its text, as a person does.
bool click(LiveTolva& tolva, const json& panel, const std::string& text) {
  json frame = button(panel, text);
  return !frame.is_null() && tolva.clickIn(frame);
}

}  // namespace

TEST(Welcome, AFreshProfileIsWelcomedAndSkipEndsItForGood) {
  LiveTolva tolva(LiveTolva::probeFor("welcome-skip"), false);
  startNewcomer(tolva);
  ASSERT_TRUE(tolva.ready());
  json panel = onPage(tolva, 0);
  ASSERT_EQ(panel["shown"], true) << panel.dump();
  EXPECT_TRUE(hasText(panel, "Tolva"));
  // The first page: "Skip" and "Next", no "Back".
  EXPECT_FALSE(button(panel, "Skip").is_null());
  EXPECT_FALSE(button(panel, "Next").is_null());
  EXPECT_TRUE(button(panel, "Back").is_null());

  ASSERT_TRUE(click(tolva, panel, "Skip"));
  ASSERT_TRUE(gone(tolva));
  EXPECT_EQ(settings(tolva)["welcomed"], true);
  // Nothing was chosen on the way.
  EXPECT_FALSE(settings(tolva).contains("sidebar"));

  tolva.run.stop();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return probe(tolva)["windows"].size() > 0; }));
  json seen = probe(tolva);
  EXPECT_EQ(seen["welcome"], false);
  EXPECT_EQ(seen["welcomePanel"]["shown"], false);
  EXPECT_EQ(tolva.crashLog(), "");
}

TEST(Welcome, TheWholeWayByHandStoresTheChoices) {
  TestServer server;
  server.page("/A", "<!doctype html><title>A</title><p>A");
  LiveTolva tolva(LiveTolva::probeFor("welcome-path"), false);
  std::filesystem::create_directories(tolva.run.support);
  json tabs = json::array({json{{"url", server.url("/A")}, {"title", "A"}}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  startNewcomer(tolva);
  ASSERT_TRUE(tolva.ready());
  json panel = onPage(tolva, 0);
  EXPECT_TRUE(listShows(tolva, "pill"));
  ASSERT_TRUE(click(tolva, panel, "Next"));

  // No other browser is read yet: the import page says so and offers nothing to start.
  panel = onPage(tolva, 1);
  ASSERT_EQ(panel["page"], 1) << panel.dump();
  EXPECT_TRUE(hasText(panel, "No Chrome-family browser found — skip ahead.")) << panel.dump();
  EXPECT_TRUE(button(panel, "Import").is_null());
  EXPECT_FALSE(button(panel, "Back").is_null());
  ASSERT_TRUE(click(tolva, panel, "Next"));

  panel = onPage(tolva, 2);
  ASSERT_EQ(panel["page"], 2) << panel.dump();
  ASSERT_TRUE(click(tolva, panel, "Down the side"));
  // Stored at once, and the window behind switches to the sidebar.
  ASSERT_TRUE(tolva.until([&] { return settings(tolva)["sidebar"] == true; })) << settings(tolva).dump();
  EXPECT_TRUE(listShows(tolva, "row"));
  ASSERT_TRUE(click(tolva, onPage(tolva, 2), "Site icons"));
  ASSERT_TRUE(tolva.until([&] { return settings(tolva)["glyph"] == "icons"; })) << settings(tolva).dump();
  EXPECT_EQ(settings(tolva).value("welcomed", false), false) << "welcomed only at the end";

  // Return is the primary button.
  ASSERT_TRUE(tolva.hands.key("Return"));
  panel = onPage(tolva, 3);
  ASSERT_EQ(panel["page"], 3) << panel.dump();
  EXPECT_TRUE(button(panel, "Skip").is_null());
  EXPECT_FALSE(button(panel, "Open Tolva").is_null());
  EXPECT_TRUE(hasText(panel, "HANDY LATER"));
  // The desktop's defaults live in the test's own folders.
  ASSERT_TRUE(click(tolva, panel, "Use as default browser"));
  EXPECT_TRUE(tolva.until([&] {
    json now = probe(tolva)["welcomePanel"];
    return hasText(now, "Tolva is already the default") && button(now, "Use as default browser").is_null();
  })) << probe(tolva)["welcomePanel"].dump();
  std::ifstream mimeapps(tolva.run.home / "config" / "mimeapps.list");
  std::string lists((std::istreambuf_iterator<char>(mimeapps)), std::istreambuf_iterator<char>());
  EXPECT_NE(lists.find("x-scheme-handler/https=tolva.desktop"), std::string::npos) << lists;

  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(gone(tolva));
  EXPECT_EQ(settings(tolva)["welcomed"], true);

  // Over a restart: no welcome, and the side layout stays.
  tolva.run.stop();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  EXPECT_TRUE(listShows(tolva, "row"));
  EXPECT_EQ(probe(tolva)["welcome"], false);
  EXPECT_EQ(tolva.crashLog(), "");
}

namespace {

// Pixels of a box of the picture that stand out from the colour at `reference`.
long standingOut(GdkPixbuf* picture, const json& box, int refX, int refY) {
  if (!picture || !box.is_array() || box.size() != 4) return -1;
  const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const guchar* ref = pixels + refY * stride + refX * channels;
  long count = 0;
  const int x0 = box[0], y0 = box[1], w = box[2], h = box[3];
  for (int y = std::max(0, y0); y < std::min(y0 + h, gdk_pixbuf_get_height(picture)); ++y)
    for (int x = std::max(0, x0); x < std::min(x0 + w, gdk_pixbuf_get_width(picture)); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (std::abs(p[0] - ref[0]) + std::abs(p[1] - ref[1]) + std::abs(p[2] - ref[2]) > 90) ++count;
    }
  return count;
}

}  // namespace

TEST(Welcome, PictureShowsTheSequenceCoveringTheWindow) {
  LiveTolva tolva(LiveTolva::probeFor("welcome-picture"), false);
  startNewcomer(tolva);
  ASSERT_TRUE(tolva.ready());
  json panel = onPage(tolva, 0);
  ASSERT_EQ(panel["shown"], true);
  // The tab list behind it, where the probe finds its items.
  json seen = probe(tolva);
  json behind;
  for (const auto& item : seen["list"])
    if (item["kind"] == "pill" || item["kind"] == "button") behind = item["frame"];
  ASSERT_TRUE(behind.is_array()) << seen["list"].dump();

  const std::string covered = (tolva.run.support / "welcome.png").string();
  json drawn = tolva.ask({{"do", "picture"}, {"path", covered}, {"settle", 0.5}});
  ASSERT_FALSE(drawn.contains("error")) << drawn.dump();
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(covered.c_str(), nullptr);
  ASSERT_TRUE(picture);
  const json frame = panel["frame"];
  const int refX = frame[0].get<int>() + 8, refY = frame[1].get<int>() + frame[3].get<int>() / 2;
  // The primary button is a filled capsule: most of it stands out from the panel's ground.
  const json next = button(panel, "Next");
  const long filled = standingOut(picture, next, refX, refY);
  EXPECT_GT(filled, next[2].get<long>() * next[3].get<long>() / 3) << next.dump();
  // The tab list is under the panel: nothing of it shows.
  EXPECT_EQ(standingOut(picture, behind, refX, refY), 0) << behind.dump();
  g_object_unref(picture);

  // Once skipped, the same place shows the tab list.
  ASSERT_TRUE(click(tolva, panel, "Skip"));
  ASSERT_TRUE(gone(tolva));
  const std::string open = (tolva.run.support / "after.png").string();
  drawn = tolva.ask({{"do", "picture"}, {"path", open}, {"settle", 0.5}});
  ASSERT_FALSE(drawn.contains("error")) << drawn.dump();
  picture = gdk_pixbuf_new_from_file(open.c_str(), nullptr);
  ASSERT_TRUE(picture);
  EXPECT_GT(standingOut(picture, behind, refX, refY), 0);
  g_object_unref(picture);
}

TEST(Welcome, SpeaksTheInterfaceLanguage) {
  LiveTolva tolva(LiveTolva::probeFor("welcome-ru"), false);
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  std::ofstream(tolva.run.settingsFile()) << R"({"bench": true, "tongue": "ru"})";
  startNewcomer(tolva);
  ASSERT_TRUE(tolva.ready());
  json panel = onPage(tolva, 0);
  ASSERT_EQ(panel["shown"], true) << panel.dump();
  EXPECT_FALSE(button(panel, "Пропустить").is_null()) << panel.dump();
  ASSERT_TRUE(click(tolva, panel, "Далее"));
  panel = onPage(tolva, 1);
  EXPECT_TRUE(hasText(panel, "Перенесите то, что у вас уже есть.")) << panel.dump();
  ASSERT_TRUE(click(tolva, panel, "Далее"));
  panel = onPage(tolva, 2);
  EXPECT_FALSE(button(panel, "Сбоку").is_null()) << panel.dump();
  ASSERT_TRUE(tolva.hands.key("Return"));
  panel = onPage(tolva, 3);
  EXPECT_TRUE(hasText(panel, "ПРИГОДИТСЯ ПОЗЖЕ")) << panel.dump();
  // The key caps stay as they are.
  EXPECT_TRUE(hasText(panel, "Ctrl+Shift+S")) << panel.dump();
  EXPECT_FALSE(button(panel, "Открыть Tolva").is_null()) << panel.dump();
  // Quitting with the panel up ends cleanly, and the next start welcomes again.
  tolva.run.stop();
  EXPECT_FALSE(tolva.run.crashed());
  EXPECT_EQ(tolva.crashLog(), "");
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  EXPECT_EQ(onPage(tolva, 0)["shown"], true);
}

namespace {

// The texts of the page shown, each with where it is drawn: labels of the window under the panel's top
// edge (the menu bar above it has texts of its own) whose text the page holds.
json pageTexts(LiveTolva& tolva, const json& panel) {
  json drawn = tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30)["labelFrames"], out = json::array();
  for (const auto& label : drawn)
    if (hasText(panel, label.value("text", "")) && label["frame"].is_array() &&
        label["frame"][1].get<int>() >= panel["frame"][1].get<int>())
      out.push_back(label);
  return out;
}

}  // namespace

// Every page keeps to one column as wide as the row of buttons under it, in both languages: the greeting's
// words read in lines, not in a narrow column, and the pages after it start at the same edge.
TEST(Welcome, EveryPageKeepsToTheColumnOfTheButtons) {
  for (const char* interfaceLanguage : {"en", "ru"}) {
    SCOPED_TRACE(interfaceLanguage);
    LiveTolva tolva(LiveTolva::probeFor(std::string("welcome-column-") + interfaceLanguage), false);
    std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", interfaceLanguage}}.dump();
    startNewcomer(tolva);
    ASSERT_TRUE(tolva.ready());
    std::optional<int> start;
    for (int page = 0; page < 4; ++page) {
      SCOPED_TRACE(page);
      if (page > 0) ASSERT_TRUE(tolva.hands.key("Return"));
      const json panel = onPage(tolva, page);
      ASSERT_EQ(panel["page"], page) << panel.dump();
      tolva.shot("looks-welcome-page" + std::to_string(page) + "-" + interfaceLanguage);
      const int middle = panel["frame"][0].get<int>() + panel["frame"][2].get<int>() / 2;
      const int left = middle - 260, right = middle + 260;
      const json texts = pageTexts(tolva, panel);
      ASSERT_FALSE(texts.empty()) << panel.dump();
      int widest = 0, leftmost = right;
      for (const auto& text : texts) {
        const json& f = text["frame"];
        EXPECT_GE(f[0].get<int>(), left - 1) << text.dump();
        EXPECT_LE(f[0].get<int>() + f[2].get<int>(), right + 1) << text.dump();
        widest = std::max(widest, f[2].get<int>());
        leftmost = std::min(leftmost, f[0].get<int>());
      }
      if (page == 0) {
        EXPECT_GE(widest, 400) << texts.dump();
      } else {
        if (!start) start = leftmost;
        EXPECT_EQ(leftmost, *start) << texts.dump();
      }
    }
  }
}
