#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::titledPage;

namespace page_wiring {

std::string article() {
  std::string body = "<!doctype html><title>Article</title><body><nav><a href='/'>Home</a></nav><article>";
  for (int i = 0; i < 6; ++i)
    body += "<p>Paragraph " + std::to_string(i) +
            " of a long story that a person wants to read without the page's furniture around it.</p>";
  return body + "</article><footer>Footer</footer></body>";
}

json evalIn(LiveTolva& tolva, const std::string& tab, const std::string& js) {
  return tolva.ask({{"do", "eval"}, {"id", tab}, {"js", js}}, 10)["value"];
}

}  // namespace page_wiring

using namespace page_wiring;

// Ctrl+Shift+R turns an article into Reading Mode and back; a page with nothing to read says so.
TEST(ReadingMode, TheKeysReadAnArticleAndAPlainPageSaysThereIsNothingToRead) {
  TestServer server;
  server.page("/article", article());
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("reading-mode"));
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::loadFirst(tolva, server.url("/article"), "Article");
  ASSERT_FALSE(tab.empty());
  ASSERT_TRUE(tolva.clickPage());
  const std::string inReader = "!!document.getElementById('brenno-reader')";
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+r"));
  EXPECT_TRUE(tolva.until([&] { return evalIn(tolva, tab, inReader) == true; }, 10));
  EXPECT_EQ(evalIn(tolva, tab, "document.querySelectorAll('nav, footer').length"), 0);
  // Again: the page comes back as it was.
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+r"));
  EXPECT_TRUE(tolva.until([&] { return evalIn(tolva, tab, "document.querySelectorAll('nav').length") == 1; }, 20));

  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/plain"), "Plain"));
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+r"));
  EXPECT_TRUE(tolva.until([&] { return tolva.told("Nothing to read on this page"); }, 10));
  EXPECT_EQ(evalIn(tolva, tab, inReader), false);
}

// A middle click on a link opens it in a tab right after this one, behind it; the person stays on the page.
TEST(MiddleClick, ALinkOpensInABackgroundTabAfterTheCurrentOne) {
  TestServer server;
  server.page("/start", "<!doctype html><title>Start</title><body style='margin:0'>"
                        "<a id=go href='/target' style='display:block;width:400px;height:200px'>Target</a>");
  server.page("/target", titledPage("Target"));
  LiveTolva tolva(LiveTolva::probeFor("middle-click"));
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::loadFirst(tolva, server.url("/start"), "Start");
  ASSERT_FALSE(tab.empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(LiveTabs::clickElement(tolva, tab, "go", 2));
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 2 && tabs[1].value("title", "") == "Target";
  }, 30)) << tabs.dump();
  EXPECT_EQ(tabs[0]["id"], tab);
  EXPECT_EQ(tabs[0]["active"], true);
  EXPECT_EQ(tabs[1]["active"], false);
  EXPECT_EQ(tabs[0]["url"], server.url("/start"));
  EXPECT_EQ(server.hits("/target"), 1);
}

// Zooming with the keys tells the new size once per change; going back to 100 % tells that too.
TEST(ZoomToast, EachChangeOfSizeIsToldAsAPercentage) {
  TestServer server;
  server.page("/page", titledPage("Page"));
  LiveTolva tolva(LiveTolva::probeFor("zoom-toast"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/page"), "Page").empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+equal"));
  EXPECT_TRUE(tolva.until([&] { return tolva.told("110%"); }, 10));
  ASSERT_TRUE(tolva.hands.key("ctrl+0"));
  EXPECT_TRUE(tolva.until([&] { return tolva.told("100%"); }, 10));
}

// Selected text in a page is searched with the person's engine from the page's menu, in a new tab.
TEST(SearchItem, SelectedTextIsSearchedFromThePagesMenuInANewTab) {
  TestServer server;
  std::string query;
  server.page("/words", "<!doctype html><title>Words</title><body style='margin:0'>"
                        "<p id=words style='font-size:40px;margin:0;padding:80px'>lantern harbour</p>");
  server.handle("/search", [&](const TestServer::Request& request) {
    query = request.query;
    return TestServer::Reply{200, "text/html; charset=utf-8", "<!doctype html><title>Results</title>"};
  });
  LiveTolva tolva(LiveTolva::probeFor("search-item"), false);
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  std::ofstream(tolva.run.settingsFile())
      << json({{"bench", true}, {"search.engine", "custom"}, {"search.custom", server.url("/search") + "?q=%s"}}).dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::loadFirst(tolva, server.url("/words"), "Words");
  ASSERT_FALSE(tab.empty());
  ASSERT_TRUE(tolva.clickPage());
  // Select the words, then right-click on them: the search item is the menu's last.
  ASSERT_EQ(evalIn(tolva, tab, "getSelection().selectAllChildren(document.getElementById('words')); "
                               "String(getSelection())"),
            "lantern harbour");
  ASSERT_TRUE(LiveTabs::clickElement(tolva, tab, "words", 3));
  ASSERT_TRUE(tolva.until([&] {
    if (!query.empty()) return true;
    tolva.hands.key("Up");
    tolva.hands.key("Return");
    return false;
  }));
  EXPECT_EQ(query, "q=lantern%20harbour");
  json tabs = LiveTabs::list(tolva);
  ASSERT_EQ(tabs.size(), 2u) << tabs.dump();
  EXPECT_EQ(tabs[1]["active"], true);
}

// A page file handed to Tolva from the command line opens in the running window.
TEST(LocalFiles, APageFileGivenOnTheCommandLineOpensInTheRunningWindow) {
  TestServer server;
  server.page("/first", titledPage("First"));
  LiveTolva tolva(LiveTolva::probeFor("local-file"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/first"), "First").empty());
  const auto file = tolva.run.home / "page.html";
  std::ofstream(file) << "<!doctype html><title>Local page</title><p>from a file";
  ASSERT_TRUE(tolva.run.handOver({file.string()}));
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    for (const auto& tab : tabs)
      if (tab.value("title", "") == "Local page") return true;
    return false;
  }, 30)) << tabs.dump();
  ASSERT_EQ(tabs.size(), 2u) << tabs.dump();
  EXPECT_EQ(tabs[1]["active"], true);
  EXPECT_EQ(tabs[1]["url"], "file://" + file.string());
}

// Whether the keyboard is in a menu that popped up over the page.
bool inMenu(LiveTolva& tolva) {
  const json focus = tolva.ask({{"do", "probe"}}, 30)["focus"];
  if (focus.is_object())
    for (const auto& name : focus["classes"])
      if (name == "menu") return true;
  return false;
}

// Copy Image from the page's menu over a picture puts it on the clipboard and says so.
TEST(ImageMenu, CopyImageSaysTheImageWasCopied) {
  TestServer server;
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 120, 120);
  gdk_pixbuf_fill(picture, 0x3366ccff);
  gchar* bytes = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(picture, &bytes, &size, "png", nullptr, nullptr);
  server.file("/picture.png", "image/png", std::string(bytes, size));
  g_free(bytes);
  g_object_unref(picture);
  server.page("/picture", "<!doctype html><title>Picture</title><body style='margin:0'>"
                          "<img id=picture src=/picture.png style='margin:60px;width:240px;height:240px'>");
  LiveTolva tolva(LiveTolva::probeFor("image-copy"));
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::loadFirst(tolva, server.url("/picture"), "Picture");
  ASSERT_FALSE(tab.empty());
  ASSERT_TRUE(tolva.until([&] { return evalIn(tolva, tab, "document.getElementById('picture').complete") == true; }, 20));
  ASSERT_TRUE(LiveTabs::clickElement(tolva, tab, "picture", 3));
  ASSERT_TRUE(tolva.until([&] { return inMenu(tolva); }, 10)) << tolva.ask({{"do", "probe"}}, 30)["focus"].dump();
  // From the end of the menu: Copy Image Address, Download Image, Copy Image.
  for (int up = 0; up < 3; ++up) ASSERT_TRUE(tolva.hands.key("Up"));
  ASSERT_TRUE(tolva.hands.key("Return"));
  EXPECT_TRUE(tolva.until([&] { return tolva.told("Image copied"); }, 10));
  EXPECT_FALSE(tolva.told("Couldn't copy that image"));
  EXPECT_EQ(LiveTabs::list(tolva).size(), 1u);
}
