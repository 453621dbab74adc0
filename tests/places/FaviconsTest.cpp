/*
 * Exercises the path from a page's icon links to a shown and stored icon: links are parsed, scored
 * and ordered, fetched in turn from a local server, resampled to 64 pixels and kept under a key
 * built from the host. The first groups call static functions on plain values; the rest share a
 * fixture whose cache writes into a temporary directory. Fetches finish only as the test loop
 * turns and disk writes go through a shared queue, so the network tests run the loop until a
 * result shows, then flush the queue before looking at files.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "Fixtures.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "core/AtomicFile.h"
#include "core/ManualClock.h"
#include "core/WriteQueue.h"
#include "places/Favicons.h"

#include <gdkmm/texture.h>
#include <gtkmm/init.h>

using namespace tolva;
namespace fs = std::filesystem;

namespace {

// A real PNG of the given size with a pattern, so it is well over the smallest accepted body.
std::string png(int width, int height) {
  // Eight-bit RGB with alpha takes four bytes a pixel, which the x * 4 below relies on. Rows are
  // stepped by the rowstride because a row may be padded beyond width * 4.
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(p);
  int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guchar* px = pixels + y * stride + x * 4;
      px[0] = static_cast<guchar>(x * 7);
      px[1] = static_cast<guchar>(y * 11);
      px[2] = static_cast<guchar>((x * y) & 0xff);
      // Every source pixel is opaque, so a zero alpha found after resampling can only come from
      // the empty margin around the image.
      px[3] = 255;
    }
  return test::pngBytes(p);
}

// Reads the fourth byte of a pixel, so it holds only for an icon that has an alpha channel; with
// three channels the offset would land in the next pixel.
int alphaAt(const Favicons::Icon& icon, int x, int y) {
  const guchar* pixels = gdk_pixbuf_get_pixels(icon.get());
  return pixels[y * gdk_pixbuf_get_rowstride(icon.get()) + x * gdk_pixbuf_get_n_channels(icon.get()) + 3];
}

// Backdates a file by setting both its access and modification times, dropping any fraction of a
// second. A failed assertion here leaves only this helper, and the calling test goes on.
void setModified(const fs::path& file, double seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The defaults describe a bare link with no sizes, type or media, so a case spells out just the
// attributes it is about.
IconLink iconLink(std::string href, std::string rel = "icon", std::string sizes = "", std::string type = "",
              std::string media = "") {
  return {std::move(href), std::move(rel), std::move(sizes), std::move(type), std::move(media)};
}

}  // namespace

TEST(FaviconScore, CandidatesAreScoredBySizeKindAndAppearance) {
  struct Case {
    IconLink link;
    bool dark;
    // No value means the link is refused outright, which differs from a low score that still
    // leaves it as a last resort.
    std::optional<int> score;
  };
  const std::string d = "(prefers-color-scheme: dark)";
  const std::string l = "(prefers-color-scheme: light)";
  // A link whose media matches the current appearance gains 40: a 32x32 icon goes from 45 to 85
  // and an unsized one from 25 to 65. The opposite appearance refuses the link, while a media
  // query that names no scheme changes nothing. With several sizes the best one counts, so "16x16
  // 32x32" scores 45 like 32x32 alone, and a vector image gets 35 even when it claims 16x16.
  const Case cases[] = {
      {iconLink("https://s.example/i.png"), false, 25},
      {iconLink("https://s.example/i.png", "icon", "16x16 32x32"), false, 45},
      {iconLink("https://s.example/i.png", "icon", "16x16"), false, 10},
      {iconLink("https://s.example/i.png", "icon", "x16"), false, 10},
      {iconLink("https://s.example/i.png", "icon", "64x64"), false, 50},
      {iconLink("https://s.example/a.png", "apple-touch-icon"), false, 40},
      {iconLink("https://s.example/a.png", "apple-touch-icon", "180x180"), false, 42},
      {iconLink("https://s.example/b.png", "icon", "512x512"), false, 20},
      {iconLink("https://s.example/b.png", "icon", "huge 12x12"), false, 10},
      {iconLink("https://s.example/v", "icon", "any"), false, 35},
      {iconLink("https://s.example/v", "mask-icon", "", "image/svg+xml"), false, 35},
      {iconLink("https://s.example/LOGO.SVG", "icon", "16x16"), false, 35},
      {iconLink("https://s.example/d.png", "icon", "32x32", "", d), true, 85},
      {iconLink("https://s.example/d.png", "icon", "32x32", "", d), false, std::nullopt},
      {iconLink("https://s.example/l.png", "icon", "", "", l), false, 65},
      {iconLink("https://s.example/l.png", "icon", "", "", l), true, std::nullopt},
      {iconLink("https://s.example/n.png", "icon", "", "", "(prefers-color-scheme)"), true, 25},
      {iconLink("data:image/png;base64,AAAA"), false, std::nullopt},
      {iconLink("not a url"), false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Favicons::score(c.link, c.dark), c.score)
        << c.link.href << " sizes=" << c.link.sizes << " media=" << c.link.media << " dark=" << c.dark;
}

TEST(FaviconScore, CandidatesEndWithTheSiteIconOnThePagesOrigin) {
  std::vector<IconLink> links{
      iconLink("https://s.example/small.png", "icon", "16x16"),
      iconLink("https://s.example/touch.png", "apple-touch-icon"),
      iconLink("https://s.example/plain.png"),
      iconLink("https://s.example/other.png"),
      iconLink("data:image/png;base64,AAAA"),
      iconLink("https://s.example/touch.png", "icon", "32x32"),
  };
  // The touch icon is linked twice, scoring 40 and 45, but is listed once and leads either way.
  // The two unsized links tie at 25 and keep their page order, the 16x16 one follows with 10, and
  // the data link is dropped. The site icon comes last as the fallback.
  EXPECT_EQ(Favicons::candidates(links, "https://s.example/page", false),
            (std::vector<std::string>{"https://s.example/touch.png", "https://s.example/plain.png",
                                      "https://s.example/other.png", "https://s.example/small.png",
                                      "https://s.example/favicon.ico"}));
  // Without links only the fallback remains, and it must keep the scheme and port of the page, or
  // a server on another port would be asked.
  EXPECT_EQ(Favicons::candidates({}, "http://127.0.0.1:8080/app", false),
            (std::vector<std::string>{"http://127.0.0.1:8080/favicon.ico"}));
  // An IPv6 host needs its brackets kept for the address to stay valid.
  EXPECT_EQ(Favicons::candidates({}, "http://[::1]:3000/", false),
            (std::vector<std::string>{"http://[::1]:3000/favicon.ico"}));
  // A page that links the site icon itself must not have it tried twice.
  EXPECT_EQ(Favicons::candidates({iconLink("https://s.example/favicon.ico")}, "https://s.example/", false).size(), 1u);
}

TEST(FaviconKeys, OnlyPlainHostNamesBecomeFileNames) {
  // A key is a lower-case host name with at most one "@dark" suffix. It becomes part of a path
  // under the icon directory, so separators, empty labels and leading dots are refused, as they
  // could point elsewhere or hide the file.
  for (const char* key : {"example.com", "example.com@dark", "127.0.0.1", "xn--e1afmkfd.xn--p1ai", "a-b.c"})
    EXPECT_TRUE(Favicons::isValidKey(key)) << key;
  for (const char* key : {"", ".", "..", "../x", "a/b", "..@dark", "@dark", "Example.com", "a..b", ".hidden",
                          "::1", "a b", "x%2f..", "host@light", "host@dark@dark", "a\\b"})
    EXPECT_FALSE(Favicons::isValidKey(key)) << key;
  EXPECT_EQ(Favicons::hostOf("https://WWW.Example.com:8443/x"), "www.example.com");
  EXPECT_EQ(Favicons::hostOf("about:blank"), std::nullopt);
  EXPECT_EQ(Favicons::hostOf("file:///etc/hosts"), std::nullopt);
}

TEST(FaviconLinks, OnlyAListOfObjectsIsRead) {
  // The number and the string in the list are skipped without losing the object beside them, and
  // fields the object lacks come back empty.
  auto links = Favicons::parseLinks(R"([{"href":"https://a/i.png","rel":"icon","sizes":"16x16"}, 5, "x"])");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].sizes, "16x16");
  EXPECT_EQ(links[0].media, "");
  EXPECT_TRUE(Favicons::parseLinks("").empty());
  EXPECT_TRUE(Favicons::parseLinks(R"({"href":"x"})").empty());
}

TEST(FaviconImage, ResampledIntoACentredSquare) {
  // The 2:1 shape is kept: drawn at full width it covers 64x32, leaving (64 - 32) / 2 = 16 clear
  // rows above and below. Rows 4 and 60 fall in those margins and row 32 in the band.
  auto wide = Favicons::resample(png(32, 16));
  ASSERT_TRUE(wide);
  EXPECT_EQ(gdk_pixbuf_get_width(wide.get()), 64);
  EXPECT_EQ(gdk_pixbuf_get_height(wide.get()), 64);
  EXPECT_EQ(alphaAt(wide, 32, 4), 0);     // above the drawn band
  EXPECT_EQ(alphaAt(wide, 32, 32), 255);  // inside it
  EXPECT_EQ(alphaAt(wide, 32, 60), 0);
  auto large = Favicons::resample(png(600, 600));
  ASSERT_TRUE(large);
  EXPECT_EQ(gdk_pixbuf_get_width(large.get()), 64);
  // Bytes that can't be decoded give an empty icon, which callers test for before use.
  EXPECT_FALSE(Favicons::resample(std::string(200, 'x')));
  EXPECT_FALSE(Favicons::resample(""));
}

// The cache is built from the directory and the clock, so it must be declared after them; it is
// then also destroyed first. The clock starts at the real time in seconds, so files written during
// a test have modification times close to it.
class FaviconCache : public ::testing::Test {
 protected:
  test::TempDir dir;
  ManualClock clock{static_cast<double>(g_get_real_time()) / 1e6};
  Favicons icons{dir / "icons", clock};
};

TEST_F(FaviconCache, StoredIconsStayFreshForSevenDays) {
  // Written straight to disk rather than through accept(), so the answers depend on the file's own
  // modification time.
  ASSERT_TRUE(AtomicFile::write(dir / "icons" / "f.example.png", png(16, 16)));
  setModified(dir / "icons" / "f.example.png", clock.wallNow() - 6.9 * 86400);
  EXPECT_TRUE(icons.isFresh("f.example"));
  // Seven days are 604800 seconds; 6.9 days is 596160 and 7.1 is 613440, so the second that
  // setModified() may drop can't tip either case over the limit.
  setModified(dir / "icons" / "f.example.png", clock.wallNow() - 7.1 * 86400);
  EXPECT_FALSE(icons.isFresh("f.example"));
  EXPECT_FALSE(icons.isFresh("g.example"));
  EXPECT_TRUE(icons.image("f.example")) << "a stale icon still shows";
}

TEST_F(FaviconCache, AFileThatFailsToReadIsNotReadAgain) {
  ASSERT_TRUE(AtomicFile::write(dir / "icons" / "bad.example.png", "not a png at all"));
  EXPECT_FALSE(icons.image("bad.example"));
  // A good file now replaces the bad one, yet the answer stays empty because the first failure is
  // remembered. Only an accepted icon clears that.
  ASSERT_TRUE(AtomicFile::write(dir / "icons" / "bad.example.png", png(16, 16)));
  EXPECT_FALSE(icons.image("bad.example"));
  auto fresh = Favicons::resample(png(16, 16));
  icons.accept(fresh, "bad.example", "bad.example", true);
  EXPECT_EQ(icons.image("bad.example"), fresh);
}

TEST_F(FaviconCache, DarkAppearanceAsksForTheDarkVariantFirst) {
  auto light = Favicons::resample(png(16, 16));
  auto dark = Favicons::resample(png(20, 20));
  icons.accept(light, "h.example", "h.example", true);
  EXPECT_EQ(icons.iconFor("h.example"), light);
  icons.setDark(true);
  // No dark variant is known yet, so the plain icon stands in. Once one is accepted it wins, and
  // switching back shows the plain one again because the two are held under separate keys.
  EXPECT_EQ(icons.iconFor("h.example"), light);
  icons.accept(dark, "h.example", "h.example@dark", true);
  EXPECT_EQ(icons.iconFor("h.example"), dark);
  icons.setDark(false);
  EXPECT_EQ(icons.iconFor("h.example"), light);
}

TEST_F(FaviconCache, FetchesTheSiteIconFromALocalServer) {
  test::TestServer server;
  server.file("/favicon.ico", "image/png", png(32, 32));
  std::vector<std::string> arrivals;
  icons.arrived.connect([&](const std::string& host, const Favicons::Icon&) { arrivals.push_back(host); });
  Favicons::Icon shown;
  // With no link source, only the site icon is tried. The callback captures locals by reference,
  // so the loop must deliver it before the test ends.
  icons.update(server.url("/page"), false, nullptr, [&](const Favicons::Icon& icon) { shown = icon; });
  EXPECT_TRUE(icons.isBusy("127.0.0.1"));
  // A second page of the same host while the first fetch runs starts nothing.
  icons.update(server.url("/other"), false, nullptr, nullptr);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return shown != nullptr; }, 20));
  EXPECT_EQ(gdk_pixbuf_get_width(shown.get()), 64);
  // One arrival for two updates shows that the second joined or was dropped, and that the host is
  // announced without its port.
  EXPECT_EQ(arrivals, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(server.hits("/favicon.ico"), 1);
  EXPECT_FALSE(icons.isBusy("127.0.0.1"));
  // The icon is shown before its file is sure to exist; without this flush the check below would
  // race with the queued write.
  WriteQueue::shared().flush();
  EXPECT_TRUE(fs::exists(dir / "icons" / "127.0.0.1.png"));

  // Fresh now: shown at once from the cache, nothing fetched.
  Favicons::Icon again;
  icons.update(server.url("/page"), false, nullptr, [&](const Favicons::Icon& icon) { again = icon; });
  // The loop has not turned since the update, so the callback must have run before update()
  // returned.
  EXPECT_EQ(again, shown);
  EXPECT_EQ(server.hits("/favicon.ico"), 1);
}

TEST_F(FaviconCache, BadCandidatesAreSkippedAndAPrivatePageWritesNothing) {
  test::TestServer server;
  // Each bad candidate fails in its own way: no such path, a body too short, one too long, and one
  // of ordinary length that isn't an image.
  server.file("/tiny.png", "image/png", std::string(60, 'x'));
  server.file("/huge.png", "image/png", std::string(2000000, 'x'));
  server.file("/garbage.png", "image/png", std::string(500, 'g'));
  server.file("/good.png", "image/png", png(48, 48));
  // The links score alike, so they are tried in this order and the good one comes last, after each
  // bad one has had its turn.
  std::string json = "[";
  for (const char* name : {"missing", "tiny", "huge", "garbage", "good"})
    json += std::string(json.size() > 1 ? "," : "") + R"({"href":")" + server.url(std::string("/") + name + ".png") +
            R"(","rel":"icon","sizes":"","type":"","media":""})";
  json += "]";
  Favicons::Icon shown;
  // The link source is handed a function to call with the JSON and may answer whenever it likes;
  // here it answers at once.
  icons.update(server.url("/"), /*shy=*/true, [&](auto done) { done(json); },
               [&](const Favicons::Icon& icon) { shown = icon; });
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return shown != nullptr; }, 30));
  for (const char* path : {"/missing.png", "/tiny.png", "/huge.png", "/garbage.png", "/good.png"})
    EXPECT_EQ(server.hits(path), 1) << path;
  // The good candidate ended the search, so the fallback was not reached.
  EXPECT_EQ(server.hits("/favicon.ico"), 0);
  // Flushing first gives the absence check its meaning: a write still waiting in the queue would
  // otherwise go unseen. The icon itself stays available from memory.
  WriteQueue::shared().flush();
  EXPECT_FALSE(fs::exists(dir / "icons" / "127.0.0.1.png"));
  EXPECT_EQ(icons.image("127.0.0.1"), shown);
}

TEST_F(FaviconCache, AHostWithoutIconsIsNotAskedAgainUntilTheAppearanceChanges) {
  test::TestServer server;
  icons.update(server.url("/"), false, nullptr, nullptr);
  // There is no icon to wait for, so the loop runs until the host is marked as missing.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return icons.isMissing("127.0.0.1"); }, 20));
  EXPECT_EQ(server.hits("/favicon.ico"), 1);
  icons.update(server.url("/"), false, nullptr, nullptr);
  EXPECT_FALSE(icons.isBusy("127.0.0.1"));
  // The mark alone holds back a new fetch; clearing it lets the next update ask the server a
  // second time.
  icons.forgetMissing();
  icons.update(server.url("/"), false, nullptr, nullptr);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return icons.isMissing("127.0.0.1"); }, 20));
  EXPECT_EQ(server.hits("/favicon.ico"), 2);
}

TEST_F(FaviconCache, ADarkIconIsKeptUnderTheDarkKey) {
  test::TestServer server;
  server.file("/dark.png", "image/png", png(32, 32));
  server.file("/light.png", "image/png", png(32, 32));
  // The media values contain a parenthesis followed by a quote, which would end a plain raw string
  // early, hence the J delimiter.
  std::string json = R"([{"href":")" + server.url("/light.png") +
                     R"J(","rel":"icon","sizes":"","type":"","media":"(prefers-color-scheme: light)"},)J" +
                     R"({"href":")" + server.url("/dark.png") +
                     R"J(","rel":"icon","sizes":"","type":"","media":"(prefers-color-scheme: dark)"}])J";
  // The appearance must be set before the update, since it decides which link is refused: the
  // light one is not even requested.
  icons.setDark(true);
  Favicons::Icon shown;
  icons.update(server.url("/"), false, [&](auto done) { done(json); },
               [&](const Favicons::Icon& icon) { shown = icon; });
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return shown != nullptr; }, 20));
  EXPECT_EQ(server.hits("/dark.png"), 1);
  EXPECT_EQ(server.hits("/light.png"), 0);
  WriteQueue::shared().flush();
  EXPECT_TRUE(fs::exists(dir / "icons" / "127.0.0.1@dark.png"));
  EXPECT_FALSE(fs::exists(dir / "icons" / "127.0.0.1.png"));
}

TEST_F(FaviconCache, TexturesFollowTheStoredIcon) {
  // Registers gtkmm's wrapper types, which the texture needs because no application object has
  // done so here.
  Gtk::init_gtkmm_internals();
  EXPECT_FALSE(icons.texture("t.example"));
  auto first = Favicons::resample(png(16, 16));
  icons.accept(first, "t.example", "t.example", true);
  auto texture = icons.texture("t.example");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->get_width(), 64);
  // The same texture object comes back while the icon is unchanged, and accepting another icon
  // must replace it, or the old picture would stay on screen.
  EXPECT_EQ(icons.texture("t.example"), texture);
  icons.accept(Favicons::resample(png(8, 8)), "t.example", "t.example", true);
  EXPECT_NE(icons.texture("t.example"), texture);
}
