// The video helpers on the real program with a real <video>: a sponsored segment is skipped at its
// start, a video-site ad is skipped and the person's sound and speed come back, and a playing video
// floats out into its panel and lands back in its page, still playing where it was.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"
#include "shield/SponsorSegments.h"

using nlohmann::json;
using tolva::SponsorSegments;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// Shared by the page's address and by the hash prefix the first test serves segments under, so
// both must come from this one id. If they differed, the page's request would miss the handler and
// the test would time out waiting for it.
const char* const videoID = "dQw4w9WgXcQ";
const std::string sitePage = std::string("http://www.youtube.com/watch?v=") + videoID;

// A one-minute silent WebM, inline so it plays and seeks without a server.
std::string clipSource() {
  std::ifstream in(std::string(TOLVA_TEST_FIXTURES) + "/video/clip.webm", std::ios::binary);
  // The extra parentheses around the first iterator make this a variable; without them C++ would
  // read the line as a function declaration. A fixture that can't be opened gives empty bytes,
  // which shows up later as a video whose readyState doesn't reach 1.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // GLib allocates the encoded text and the caller owns it, so it is copied into `out` before
  // g_free.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = std::string("data:video/webm;base64,") + encoded;
  g_free(encoded);
  return out;
}

// Starts the program with a loaded first tab, then shows `html` in it as a page of the video site.
std::string showOnVideoSite(LiveTolva& tolva, TestServer& server, const std::string& html) {
  server.page("/start", "<!doctype html><title>Start</title><p>start</p>");
  // An empty id means the first tab did not load; it is passed on so that callers stop at their
  // own ASSERT.
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/start"), "Start");
  if (id.empty()) return "";
  // The base gives the inline html the video site's address without any request to that site. The
  // answer is not looked at, so callers poll the page for what they need.
  tolva.ask({{"do", "html"}, {"id", id}, {"html", html}, {"base", sitePage}});
  return id;
}

// Evaluates `js` in the tab and returns its value, or a null json if no value came back. Null
// equals neither true nor false, so a missing answer keeps an `== true` wait polling and fails an
// EXPECT_EQ against false.
json pageValue(LiveTolva& tolva, const std::string& id, const std::string& js) {
  json answer = tolva.ask({{"do", "eval"}, {"id", id}, {"js", js}}, 10);
  return answer.is_object() && answer.contains("value") ? answer["value"] : json();
}

// A number the page answers, -1 without one.
double pageNumber(LiveTolva& tolva, const std::string& id, const std::string& js) {
  // -1 lies below any readyState or currentTime, so a wait such as `>= 1` goes on polling until
  // the page has a real number.
  json value = pageValue(tolva, id, js);
  return value.is_number() ? value.get<double>() : -1;
}

// Finds the panel among the probe's windows by title and visibility; a hidden one counts as
// absent. A probe without a window list gives nullopt too.
std::optional<json> floatPanel(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  if (!seen.is_object() || !seen["windows"].is_array()) return std::nullopt;
  for (const auto& window : seen["windows"])
    if (window.value("title", "") == "Floating video" && window.value("visible", false)) return window;
  return std::nullopt;
}

TEST(VideoHelpers, ASponsoredSegmentIsSkippedAtItsStart) {
  TestServer server;
  int asked = 0;
  std::string query;
  // The handler sits on the path of the hash prefix alone, and keeps the count and the query for
  // the checks below.
  server.handle("/api/skipSegments/" + SponsorSegments::hashPrefix(videoID), [&](const TestServer::Request& request) {
    ++asked;
    query = request.query;
    TestServer::Reply reply;
    reply.contentType = "application/json";
    // Several ids can share a prefix, so the reply also names another video. Applying that one's
    // segment would jump from 1 to 3, a time the loop at the end rejects; the right one jumps from
    // 2 to 40.
    reply.body = json::array({{{"videoID", "otherVideoX"}, {"segments", {{{"category", "sponsor"}, {"segment", {1, 3}}}}}},
                              {{"videoID", videoID}, {"segments", {{{"category", "sponsor"}, {"segment", {2.0, 40.0}}}}}}})
                     .dump();
    return reply;
  });

  LiveTolva tolva(LiveTolva::probeFor("sponsor"), false);
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  std::string origin = server.url("/");
  // Drops the trailing slash, leaving a bare origin. The settings must be on disk before start(),
  // which is why the program is started by hand here.
  origin.pop_back();
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {SponsorSegments::originKey, origin}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());

  // The page itself records the time at each timeupdate, so the test can later see what was played
  // between its own polls.
  const std::string html = "<!doctype html><title>Watch</title><body><video width=320 height=180 muted src=\"" +
                           clipSource() +
                           "\"></video><script>window.times = [];"
                           "document.querySelector('video').addEventListener('timeupdate', function (e) {"
                           " window.times.push(e.target.currentTime); });</script></body>";
  const std::string id = showOnVideoSite(tolva, server, html);
  ASSERT_FALSE(id.empty());
  // Playback starts only after the segments were asked for and the metadata is in (readyState 1);
  // otherwise the clip could run past second 2 before the program knew of the segment.
  ASSERT_TRUE(tolva.until([&] { return asked > 0; })) << "the page never asked for its segments";
  EXPECT_EQ(query.find(videoID), std::string::npos) << "only the hash prefix travels";
  ASSERT_TRUE(tolva.until([&] { return pageNumber(tolva, id, "document.querySelector('video').readyState") >= 1; }));
  // The trailing `true` makes the script's result a plain value instead of the promise play()
  // returns.
  pageValue(tolva, id, "document.querySelector('video').play(); true");

  ASSERT_TRUE(tolva.until([&] {
    return pageValue(tolva, id, "document.querySelector('video').currentTime >= 40") == true;
  })) << pageValue(tolva, id, "JSON.stringify(window.times)");
  // Playback went from the segment's start straight to its end: nothing in between was played.
  json times = pageValue(tolva, id, "window.times");
  ASSERT_TRUE(times.is_array());
  // The margins allow for timeupdate firing only a few times a second and for an inexact seek: 2.2
  // and 39.95 pass, 3.0 fails.
  for (const auto& t : times)
    EXPECT_FALSE(t.is_number() && t.get<double>() > 2.5 && t.get<double>() < 39.9) << times.dump();
  EXPECT_EQ(asked, 1);
}

TEST(VideoHelpers, AnAdIsSkippedAndTheVideosSoundAndSpeedComeBack) {
  TestServer server;
  LiveTolva tolva(LiveTolva::probeFor("tubeads"));
  ASSERT_TRUE(tolva.ready());
  // The video gets the person's sound and speed before it joins the player, so the skipper sees them.
  const std::string html =
      "<!doctype html><title>Watch</title><body>"
      "<div id=movie_player class='html5-video-player ad-showing'>"
      "<button class=ytp-ad-skip-button onclick='window.skips = (window.skips || 0) + 1'>Skip</button></div>"
      "<tp-yt-paper-dialog id=friendly>Welcome back</tp-yt-paper-dialog>"
      "<tp-yt-paper-dialog id=wall>Ad blockers violate our terms<button>Dismiss</button></tp-yt-paper-dialog>"
      "<script>var v = document.createElement('video'); v.className = 'html5-main-video'; v.width = 320;"
      " v.height = 180; v.muted = false; v.src = '" + clipSource() + "';"
      " v.addEventListener('loadedmetadata', function () { v.playbackRate = 1.5;"
      " document.getElementById('movie_player').prepend(v); }, {once: true}); v.load();</script></body>";
  const std::string id = showOnVideoSite(tolva, server, html);
  ASSERT_FALSE(id.empty());

  const std::string video = "document.querySelector('video')";
  // One script checks all three signs at the same moment: the skip button was clicked, the sound
  // is off, and the one-minute clip stands past second 59, near its end.
  ASSERT_TRUE(tolva.until([&] {
    return pageValue(tolva, id, "(window.skips || 0) > 0 && " + video + ".muted && " + video + ".currentTime > 59") == true;
  })) << pageValue(tolva, id, "JSON.stringify([window.skips, " + video + ".muted, " + video + ".currentTime])");
  // Both dialogs use the same element name, so these two checks together show that the wall is
  // picked out by more than its tag.
  EXPECT_EQ(pageValue(tolva, id, "!!document.getElementById('wall')"), false) << "the warning wall goes";
  EXPECT_EQ(pageValue(tolva, id, "!!document.getElementById('friendly')"), true) << "another dialog stays";

  // The ad is over: the person's own sound and speed come back.
  pageValue(tolva, id, "document.getElementById('movie_player').classList.remove('ad-showing'); true");
  // The page set 1.5 and left the sound on before the player held the video, so a reset to the
  // defaults would fail on the speed.
  EXPECT_TRUE(tolva.until([&] {
    return pageValue(tolva, id, "!" + video + ".muted && " + video + ".playbackRate === 1.5") == true;
  })) << pageValue(tolva, id, "JSON.stringify([" + video + ".muted, " + video + ".playbackRate])");
}

// The video site's scripts are put in its pages only: every other page loads without them.
TEST(VideoHelpers, TheVideoSitesScriptsStayOutOfOtherSitesPages) {
  TestServer server;
  LiveTolva tolva(LiveTolva::probeFor("videosites"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = showOnVideoSite(tolva, server, "<!doctype html><title>Watch</title><p>watch");
  ASSERT_FALSE(id.empty());
  // `typeof` yields "undefined" for a missing name instead of throwing, so the same question works
  // on both pages.
  EXPECT_TRUE(tolva.until([&] { return pageValue(tolva, id, "typeof window.__tolvaTubeAds") == "boolean"; }))
      << "the ad skipper is in the video site's page";
  server.page("/plain", "<!doctype html><title>Plain</title><p>plain");
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/plain")}});
  // The same tab is reused, so the new title must show first; an earlier eval could still be
  // answered by the video site's page.
  ASSERT_TRUE(tolva.until([&] { return pageValue(tolva, id, "document.title") == "Plain"; }));
  EXPECT_EQ(pageValue(tolva, id, "typeof window.__tolvaTubeAds"), "undefined") << "nor in another site's";
}

TEST(VideoHelpers, APlayingVideoFloatsIntoThePanelAndLandsBackWithItsTime) {
  TestServer server;
  LiveTolva tolva(LiveTolva::probeFor("float"));
  ASSERT_TRUE(tolva.ready());
  // `loop` keeps the clip from ending during the test, and `sameDocument` is a mark that a reload
  // would wipe out.
  const std::string html = "<!doctype html><title>Watch</title><body><p>Around the video</p>"
                           "<video width=320 height=180 muted loop src=\"" + clipSource() +
                           "\"></video><script>window.sameDocument = true;</script></body>";
  const std::string id = showOnVideoSite(tolva, server, html);
  ASSERT_FALSE(id.empty());
  const std::string video = "document.querySelector('video')";
  ASSERT_TRUE(tolva.until([&] { return pageNumber(tolva, id, video + ".readyState") >= 1; }));
  pageValue(tolva, id, video + ".play(); true");
  // Being past the first second makes the later time check meaningful: a video restarted from 0 on
  // landing could be told apart.
  ASSERT_TRUE(tolva.until([&] { return pageValue(tolva, id, video + ".currentTime > 1") == true; }));

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+p"));
  std::optional<json> panel;
  // Shown, then laid out at its first size.
  ASSERT_TRUE(tolva.until([&] {
    panel = floatPanel(tolva);
    return panel && (*panel)["frame"][2] != 0;
  })) << "no floating panel";
  // The size keeps the video's 320 by 180 shape: 440 * 180 / 320 = 247.5, expected as 247.
  EXPECT_EQ((*panel)["frame"][2], 440);
  EXPECT_EQ((*panel)["frame"][3], 247);
  EXPECT_EQ(pageValue(tolva, id, "document.documentElement.classList.contains('brenno-floating') && " + video +
                                     ".hasAttribute('data-brenno-float')"),
            true);
  const double before = pageNumber(tolva, id, video + ".currentTime");

  // Keys go to the window under the pointer: keep it on the main window, clear of the panel's corner.
  auto box = tolva.window();
  ASSERT_TRUE(box.has_value());
  ASSERT_TRUE(tolva.hands.move(box->x + box->width / 4, box->y + box->height / 2));
  // The chord that floated the video also lands it. The panel closing and the page losing its
  // class are waited for separately, since one may be seen before the other.
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+p"));
  ASSERT_TRUE(tolva.until([&] { return !floatPanel(tolva).has_value(); })) << "the panel stayed";
  ASSERT_TRUE(tolva.until([&] {
    return pageValue(tolva, id, "!document.documentElement.classList.contains('brenno-floating')") == true;
  }));
  EXPECT_EQ(pageValue(tolva, id, "window.sameDocument === true"), true) << "landed without a reload";
  EXPECT_TRUE(tolva.until([&] { return pageValue(tolva, id, "!" + video + ".paused") == true; }))
      << "still playing after landing";
  EXPECT_GE(pageNumber(tolva, id, video + ".currentTime"), before);
  // Landing must also take the mark off the video, not just the class off the root element.
  EXPECT_EQ(pageValue(tolva, id, "document.querySelectorAll('[data-brenno-float]').length"), 0);
  json seen = tolva.ask({{"do", "probe"}}, 30);
  // Wider than the panel's 440 means the page is laid out at the window's size again.
  EXPECT_TRUE(seen["pageFrame"].is_array() && seen["pageFrame"][2].get<int>() > 440) << "the page is back in the window";
}

}  // namespace
