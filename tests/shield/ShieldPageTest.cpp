// A real page on the local server: its ad script and image are blocked by converted filters, and load
// again once the site is paused.
#include <gtest/gtest.h>

#include <webkit/webkit.h>

#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "core/AtomicFile.h"
#include "core/Defaults.h"
#include "shield/FilterConverter.h"
#include "shield/ListAssembly.h"
#include "shield/Shield.h"

namespace tolva {
namespace {

// The title changes once, after both resources have settled, so one string carries both outcomes
// whichever finishes first. Until then it stays "loading", which lacks the "script:" prefix that
// the wait below looks for.
const char* pageHtml = R"html(<!doctype html><html><head><title>loading</title></head><body>
<script>
  var state = {script: "pending", image: "pending"};
  function report() {
    if (state.script !== "pending" && state.image !== "pending")
      document.title = "script:" + state.script + " image:" + state.image;
  }
</script>
<script src="/ads/track.js" onload="state.script='loaded';report()" onerror="state.script='blocked';report()"></script>
<img src="/banners/top.png" onload="state.image='loaded';report()" onerror="state.image='blocked';report()">
</body></html>)html";

// A 1×1 PNG.
const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                             0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                             0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                             0x9c, 0x63, 0xf8, 0xff, 0xff, 0x3f, 0x00, 0x05, 0xfe, 0x02, 0xfe, 0xa7, 0x35, 0x81,
                             0x84, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Spins the main loop for at most 30 seconds until this very address has finished loading and
// reported. The callers give each later load its own query ("?paused", "?off", "?on"), so a title
// left by the page before cannot pass for the new result. After a timeout the current title is
// returned, and the caller's comparison then shows how far the page got.
std::string titleAfterLoad(WebKitWebView* view, const std::string& url) {
  webkit_web_view_load_uri(view, url.c_str());
  test::TestLoop::runUntil(
      [&] {
        const char* title = webkit_web_view_get_title(view);
        const char* now = webkit_web_view_get_uri(view);
        return now && url == now && !webkit_web_view_is_loading(view) && title &&
               std::string(title).rfind("script:", 0) == 0;
      },
      30);
  const char* title = webkit_web_view_get_title(view);
  return title ? title : "";
}

TEST(ShieldPage, BlockedAdsLoadAgainWhenTheSiteIsPaused) {
  test::TestServer server;
  server.page("/", pageHtml);
  server.file("/ads/track.js", "text/javascript", "window.tracked = true;");
  // The explicit length matters: the image holds zero bytes, and a string built from the pointer
  // alone would end at the first of them.
  server.file("/banners/top.png", "image/png", std::string(reinterpret_cast<const char*>(png), sizeof png));

  // Real-style filter lines: a path filter for scripts and a host-anchored image filter.
  ListAssembly assembly({});
  // Of these four lines two count as blocks: the "!" line is a comment and "##.ad-box" hides
  // elements instead of stopping a request.
  assembly.addList("test", "! test list\n/ads/*$script\n||127.0.0.1^*/banners/$image\n##.ad-box\n");
  auto list = assembly.assemble();
  ASSERT_EQ(list.blocks, 2u);

  test::TempDir dir;
  Defaults defaults(dir / "defaults.json");
  std::filesystem::create_directories(dir / "Shield");
  AtomicFile::write(dir / "Shield" / "ublock.json", list.json);
  Shield shield(defaults, dir / "Shield", std::nullopt);
  bool compiled = false;
  // Connected before reload() so that the signal cannot be missed.
  shield.compiled.connect([&] { compiled = true; });
  shield.reload();
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return compiled; }, 60)) << shield.trouble().value_or("");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  // A new web view starts with a floating reference. Sinking it makes the test an owner, which the
  // unref at the end relies on.
  g_object_ref_sink(view);
  shield.install(manager);

  std::string url = server.url("/");
  shield.navigate(manager, url);
  EXPECT_EQ(titleAfterLoad(view, url), "script:blocked image:blocked");
  // An onerror event alone would also follow a failed request; zero hits shows that the request
  // never left the browser.
  EXPECT_EQ(server.hits("/ads/track.js"), 0);
  EXPECT_EQ(server.hits("/banners/top.png"), 0);

  shield.setPaused(Shield::hostKey(url), true);
  shield.navigate(manager, url);
  EXPECT_FALSE(shield.holdsList(manager));
  EXPECT_EQ(titleAfterLoad(view, url + "?paused"), "script:loaded image:loaded");
  // One hit in total: this load is the first whose script request reached the server.
  EXPECT_EQ(server.hits("/ads/track.js"), 1);

  // Blocking off everywhere, then on again: the switch reaches the page without a new navigation.
  shield.setPaused(Shield::hostKey(url), false);
  shield.navigate(manager, url);
  shield.setEnabled(false);
  EXPECT_EQ(titleAfterLoad(view, url + "?off"), "script:loaded image:loaded");
  shield.setEnabled(true);
  EXPECT_EQ(titleAfterLoad(view, url + "?on"), "script:blocked image:blocked");

  g_object_unref(view);
  g_object_unref(manager);
}

}  // namespace
}  // namespace tolva
