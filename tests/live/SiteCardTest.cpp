#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <array>
#include <string>
#include <vector>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestServer.h"
#include "core/Certificate.h"

using nlohmann::json;
using tolva::Certificate;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestServer;

namespace site_card_test {

json probe(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}, {"labels", true}}, 30); }

bool holds(const json& list, const std::string& text) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(), [&](const json& item) {
    return item.is_string() ? item.get<std::string>() == text : item.value("text", "") == text;
  });
}

// The card's texts once the probe reports them all.
bool cardShows(LiveTolva& tolva, const std::vector<std::string>& texts, json* seen) {
  return tolva.until([&] {
    *seen = probe(tolva);
    if (seen->value("siteCard", false) != true || !(*seen)["site"].is_object()) return false;
    for (const auto& text : texts)
      if (!holds((*seen)["site"]["labels"], text)) return false;
    return true;
  }, 10);
}

// Clicks the active tab's pill, as a person does to edit its address in place; the card comes up under it.
bool startEditing(LiveTolva& tolva, const std::string& title) {
  json frame, seen;
  // The pill grows into place as its title comes: it is clicked once two looks find it where it was.
  tolva.until([&] {
    seen = probe(tolva);
    json found;
    for (const auto& item : seen["list"])
      if (item["kind"] == "pill" && item.value("text", "").rfind(title, 0) == 0) found = item["frame"];
    const bool still = found.is_array() && found == frame;
    frame = found;
    return still;
  }, 20);
  if (!frame.is_array()) std::fprintf(stderr, "no pill “%s”: %s\n", title.c_str(), seen["list"].dump().c_str());
  return frame.is_array() && tolva.clickIn(frame);
}

// The keyboard stays in the address field while the card is up.
bool fieldHasKeys(const json& seen) {
  return seen["focus"].is_object() && holds(seen["focus"]["classes"], "tolva-inplace");
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> pixels;
};

Picture read(const std::string& path) {
  Picture out;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!image) return out;
  out.width = gdk_pixbuf_get_width(image);
  out.height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
  const guchar* data = gdk_pixbuf_read_pixels(image);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const guchar* p = data + y * stride + x * channels;
      out.pixels.push_back({p[0], p[1], p[2]});
    }
  g_object_unref(image);
  return out;
}

// How many pixels lie within `slack` of a colour in every channel.
int near(const Picture& picture, std::array<int, 3> colour, int slack) {
  return static_cast<int>(std::count_if(picture.pixels.begin(), picture.pixels.end(), [&](const auto& p) {
    return std::abs(p[0] - colour[0]) <= slack && std::abs(p[1] - colour[1]) <= slack && std::abs(p[2] - colour[2]) <= slack;
  }));
}

int distinctColours(const Picture& picture) {
  std::vector<std::array<int, 3>> seen;
  for (const auto& p : picture.pixels)
    if (std::find(seen.begin(), seen.end(), p) == seen.end() && seen.size() < 64) seen.push_back(p);
  return static_cast<int>(seen.size());
}

// A self-signed https page on this machine: the card, opened by clicking the tab, says the connection is
// not secure while the address field keeps the keys; the card's pictures show the connection page in the
// warning colour.
TEST(SiteCard, SelfSignedPageIsNotSecure) {
  TestServer server(TestServer::Mode::https);
  server.page("/", "<!doctype html><title>Bank</title><p>Welcome");
  auto certificate = Certificate::parse(server.certificate());
  ASSERT_TRUE(certificate);
  LiveTolva tolva(LiveTolva::probeFor("site-https"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Bank").empty());

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(startEditing(tolva, "Bank"));
  json seen;
  ASSERT_TRUE(cardShows(tolva, {"127.0.0.1", "Connection is not secure", "Copy Address", "Print…", "Zoom", "100%"},
                        &seen))
      << seen.dump();
  // The field takes the keys once it is shown (on an idle turn, which may come after the card).
  EXPECT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    return fieldHasKeys(seen) && seen.value("siteCard", false);
  }, 10)) << seen["focus"].dump();

  // What the card says rests on the engine's own record of the connection: the chain it got and the fault
  // it found with it (the row would be missing without a chain).
  // The card's pictures: the connection page in the warning colour, at least 264 wide.
  const std::string path = (tolva.run.home / "site.png").string();
  json saved = tolva.ask({{"do", "site"}, {"path", path}, {"security", true}});
  ASSERT_EQ(saved.value("saved", ""), path) << saved.dump();
  Picture deeper = read(path);
  EXPECT_GE(deeper.width, 264);
  EXPECT_GT(near(deeper, {0xb5, 0x54, 0x0a}, 40), 20) << "no text in the warning colour";
  EXPECT_EQ(near(deeper, {0x14, 0x7a, 0x3d}, 30), 0) << "the safe colour on an untrusted page";
  saved = tolva.ask({{"do", "site"}, {"path", path}});
  ASSERT_EQ(saved.value("saved", ""), path) << saved.dump();
  Picture main = read(path);
  EXPECT_GT(distinctColours(main), 3);
  EXPECT_GT(main.height, 5 * 24) << "header, verdict, two rows and the zoom row";
  EXPECT_EQ(tolva.crashLog(), "");
}

// The card stands on a ground of its own over the page, in either look and language: on the real screen, the page's red
// ground and its black text and inputs do not show through anywhere inside the card, its middle is the
// window's ground colour, and beside the card the page is still red.
TEST(SiteCard, TheCardHidesThePageBehindIt) {
  TestServer server;
  std::string page = "<!doctype html><title>Loud</title><style>body{background:#ff0000;margin:0;font:bold 14px sans-serif}"
                     "input{width:300px;height:14px}</style>";
  for (int i = 0; i < 40; ++i) page += "<div>TEXT THAT MUST NOT SHOW THROUGH <input value=field></div>";
  server.page("/", page);
  // The light look in English, the dark one in Russian.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark look" : "light look");
    LiveTolva tolva(LiveTolva::probeFor(dark ? "site-ground-dark" : "site-ground"), false);
    json settings = json::parse(std::ifstream(tolva.run.settingsFile()), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    settings["look"] = dark ? "dark" : "light";
    settings["tongue"] = dark ? "ru" : "en";
    std::ofstream(tolva.run.settingsFile()) << settings.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Loud").empty());
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(startEditing(tolva, "Loud"));
    json seen;
    ASSERT_TRUE(cardShows(tolva, {"127.0.0.1", "100%"}, &seen)) << seen.dump();
    EXPECT_GE(seen["site"]["rows"].size(), 4u) << "the verdict, Copy Address, Print… and the zoom steps";
    const json frame = seen["site"]["frame"];
    ASSERT_TRUE(frame.is_array() && frame.size() == 4) << seen["site"].dump();
    auto at = tolva.origin();
    ASSERT_TRUE(at);
    const int x = at->first + frame[0].get<int>(), y = at->second + frame[1].get<int>();
    const int width = frame[2].get<int>(), height = frame[3].get<int>();
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    // The card's own rectangle, its rounded corners left aside.
    std::optional<ScreenGrab> grab;
    ASSERT_TRUE(tolva.until([&] {
      grab = ScreenGrab::take(tolva.screen.name(), x + 8, y + 8, width - 16, height - 16);
      return grab && grab->count({255, 0, 0}, 60) == 0;
    }, 10)) << "the page shows through the card: " << (grab ? grab->count({255, 0, 0}, 60) : 0) << " red pixels";
    if (const char* folder = std::getenv("TOLVA_SHOTS"); folder && grab)
      grab->save(std::filesystem::path(folder) / (dark ? "looks-site-card-dark-ru-grab.png" : "looks-site-card-en-grab.png"));
    const std::array<std::uint8_t, 3> ground = dark ? std::array<std::uint8_t, 3>{26, 23, 22}
                                                    : std::array<std::uint8_t, 3>{252, 251, 250};
    EXPECT_GT(grab->count(ground, 6), grab->pixels.size() / 2) << "the card's middle is not the window's ground";
    // Beside the card the page is still there: the grab above looked at the right place.
    auto beside = ScreenGrab::take(tolva.screen.name(), x + width + 40, y + height / 2, 20, 20);
    ASSERT_TRUE(beside);
    EXPECT_GT(beside->count({255, 0, 0}, 60), 0u);
    tolva.shot(dark ? "looks-site-card-dark-ru" : "looks-site-card-en");
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

// A plain http page: the card says so; typing into the field closes it and the edit goes on.
TEST(SiteCard, PlainHttpPageIsNotSecureWithoutACertificate) {
  TestServer server;
  server.page("/", "<!doctype html><title>Plain</title><p>Hello");
  LiveTolva tolva(LiveTolva::probeFor("site-http"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Plain").empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(startEditing(tolva, "Plain"));
  json seen;
  ASSERT_TRUE(cardShows(tolva, {"127.0.0.1", "Connection is not secure"}, &seen)) << seen.dump();
  // The field takes the keys once it is shown (on an idle turn, which may come after the card).
  EXPECT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    return fieldHasKeys(seen) && seen.value("siteCard", false);
  }, 10)) << seen["focus"].dump();
  // Typing closes the card; the edit goes on with the keys in the field.
  ASSERT_TRUE(tolva.hands.type("x"));
  EXPECT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    return seen.value("siteCard", true) == false && seen["site"].is_null() && fieldHasKeys(seen);
  }, 10)) << seen.dump();
  EXPECT_EQ(tolva.crashLog(), "");
}

// The picture commands answer as scripts expect: refusals first, then pictures of the card and of the
// revealed folded list (red where the list leaves the frame).
TEST(SiteCard, PictureCommandsAnswer) {
  TestServer server;
  server.page("/", "<!doctype html><title>Plain</title><p>Hello");
  LiveTolva tolva(LiveTolva::probeFor("site-pictures"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  const std::string path = (tolva.run.home / "piece.png").string();

  struct Refusal {
    json request;
    std::string error;
  };
  const std::vector<Refusal> refusals = {
      {{{"do", "site"}}, "site needs a path"},
      {{{"do", "site"}, {"path", 3}}, "site needs a path"},
      {{{"do", "site"}, {"path", path}}, "no page on screen"},  // the first tab is blank
      {{{"do", "fold"}}, "fold needs a path"},
      {{{"do", "fold"}, {"path", path}}, "fold and peek first: ui folded on, ui peek on"},
  };
  for (const auto& r : refusals) EXPECT_EQ(tolva.ask(r.request).value("error", ""), r.error) << r.request.dump();
  EXPECT_FALSE(std::filesystem::exists(path));

  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/"), "Plain"));
  json saved = tolva.ask({{"do", "site"}, {"path", path}});
  ASSERT_EQ(saved.value("saved", ""), path) << saved.dump();
  Picture card = read(path);
  EXPECT_GE(card.width, 180);
  EXPECT_GT(distinctColours(card), 3);

  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"folded", true}, {"peek", true}}).value("ok", false), true);
  for (bool sidebar : {false, true}) {
    SCOPED_TRACE(sidebar ? "sidebar" : "strip");
    ASSERT_EQ(tolva.ask({{"do", "ui"}, {"sidebar", sidebar}, {"folded", true}, {"peek", true}}).value("ok", false),
              true);
    std::filesystem::remove(path);
    saved = tolva.ask({{"do", "fold"}, {"path", path}});
    ASSERT_EQ(saved.value("saved", ""), path) << saved.dump();
    Picture fold = read(path);
    EXPECT_EQ(fold.width, 1100);
    EXPECT_EQ(fold.height, sidebar ? 500 : 120);
    const int red = near(fold, {0xff, 0x3b, 0x30}, 8);
    EXPECT_GT(red, 0) << "the list covers the whole frame";
    EXPECT_LT(red, fold.width * fold.height) << "no list drawn";
  }
  EXPECT_EQ(tolva.crashLog(), "");
}

// The frame of the card's row (or zoom button) with this text, once the card draws it.
json rowFrame(LiveTolva& tolva, const std::string& text, json* seen) {
  json frame;
  tolva.until([&] {
    *seen = probe(tolva);
    if (!(*seen)["site"].is_object()) return false;
    for (const auto& row : (*seen)["site"]["rows"])
      if (row.value("text", "") == text && row["frame"].is_array()) {
        frame = row["frame"];
        return true;
      }
    return false;
  }, 10);
  return frame;
}

// Puts the pointer over a row as a person does, checks the toolkit takes it as over that row, then clicks.
bool clickRow(LiveTolva& tolva, const std::string& text) {
  json seen;
  json frame = rowFrame(tolva, text, &seen);
  if (!frame.is_array()) {
    std::fprintf(stderr, "no row “%s”: %s\n", text.c_str(), seen["site"].dump().c_str());
    return false;
  }
  auto at = tolva.origin();
  if (!at) return false;
  const int x = at->first + frame[0].get<int>() + frame[2].get<int>() / 2;
  const int y = at->second + frame[1].get<int>() + frame[3].get<int>() / 2;
  if (!tolva.hands.move(x, y)) return false;
  const bool over = tolva.until([&] {
    seen = probe(tolva);
    if (!seen["site"].is_object()) return false;
    for (const auto& row : seen["site"]["rows"])
      if (row.value("text", "") == text) return row.value("hovered", false);
    return false;
  }, 10);
  if (!over) {
    std::fprintf(stderr, "pointer not over “%s” at %d,%d: %s\n", text.c_str(), x, y, seen["site"].dump().c_str());
    return false;
  }
  return tolva.hands.click();
}

// The card's rows by real clicks: a zoom step changes the page's zoom, the verdict opens the connection
// page, and its certificate row opens the certificate view with the fields of the server's certificate.
TEST(SiteCard, RowsActOnRealClicks) {
  TestServer server(TestServer::Mode::https);
  server.page("/", "<!doctype html><title>Bank</title><p>Welcome");
  auto certificate = Certificate::parse(server.certificate());
  ASSERT_TRUE(certificate);
  LiveTolva tolva(LiveTolva::probeFor("site-clicks"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Bank").empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(startEditing(tolva, "Bank"));
  json seen;
  ASSERT_TRUE(cardShows(tolva, {"Connection is not secure", "100%"}, &seen)) << seen.dump();
  ASSERT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    return fieldHasKeys(seen) && seen.value("siteCard", false);
  }, 10)) << seen["focus"].dump();
  EXPECT_DOUBLE_EQ(seen.value("pageZoom", 0.0), 1.0);

  // A zoom step: the page grows, the card stays up with the new size and the edit goes on.
  ASSERT_TRUE(clickRow(tolva, "zoom-in"));
  EXPECT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    return seen.value("pageZoom", 0.0) > 1.05 && seen["site"].is_object() && holds(seen["site"]["labels"], "110%");
  }, 10)) << seen.dump();
  EXPECT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    return fieldHasKeys(seen) && seen.value("siteCard", false);
  }, 10)) << seen["focus"].dump();

  // The verdict opens the connection page with the certificate row.
  ASSERT_TRUE(clickRow(tolva, "Connection is not secure"));
  ASSERT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    if (!seen["site"].is_object()) return false;
    for (const auto& row : seen["site"]["rows"])
      if (row.value("text", "") == "Back") return true;
    return false;
  }, 10)) << seen.dump();
  std::string certificateRow;
  for (const auto& row : seen["site"]["rows"])
    if (row.value("text", "") != "Back") certificateRow = row.value("text", "");
  ASSERT_FALSE(certificateRow.empty()) << seen["site"].dump();

  // The certificate row opens the certificate view with the server's certificate in it.
  ASSERT_TRUE(clickRow(tolva, certificateRow));
  const std::vector<std::string> fields = {"Subject", "Issuer", "Valid from", "Valid until", "SHA-256 fingerprint",
                                           certificate->subject, certificate->sha256, certificate->serial,
                                           certificate->issuer + " (self-signed)",
                                           Certificate::utcText(certificate->notBefore),
                                           Certificate::utcText(certificate->notAfter)};
  EXPECT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    for (const auto& text : fields)
      if (!holds(seen["modalLabels"], text)) return false;
    return true;
  }, 10)) << seen["modalLabels"].dump();
  EXPECT_EQ(tolva.crashLog(), "");
}

// In the dark appearance the verdict takes the dark variant of its colour: the amber of an untrusted page
// is the bright one that reads on a dark card, not the light appearance's brown.
TEST(SiteCard, TheVerdictTakesTheDarkAppearancesColour) {
  TestServer server(TestServer::Mode::https);
  server.page("/", "<!doctype html><title>Bank</title><p>Welcome");
  LiveTolva tolva(LiveTolva::probeFor("site-dark"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Bank").empty());
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"look", "dark"}}).value("ok", false), true);
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(startEditing(tolva, "Bank"));
  json seen;
  ASSERT_TRUE(cardShows(tolva, {"Connection is not secure"}, &seen)) << seen.dump();
  tolva.shot("site-card-dark");
  const std::string path = (tolva.run.home / "site-dark.png").string();
  json saved = tolva.ask({{"do", "site"}, {"path", path}, {"security", true}});
  ASSERT_EQ(saved.value("saved", ""), path) << saved.dump();
  Picture deeper = read(path);
  EXPECT_GT(near(deeper, {0xfa, 0xbf, 0x24}, 40), 20) << "no text in the dark appearance's warning colour";
  EXPECT_EQ(near(deeper, {0xb5, 0x54, 0x0a}, 30), 0) << "the light appearance's warning colour on a dark card";
  EXPECT_EQ(tolva.crashLog(), "");
}

// With the tabs along the bottom the address field sits at the window's foot: the card comes up above it,
// its bottom kept inside the window, instead of hanging below the window where nobody sees it.
TEST(SiteCard, StaysInsideTheWindowUnderTabsAlongTheBottom) {
  TestServer server;
  server.page("/", "<!doctype html><title>Plain</title><p>Hello");
  LiveTolva tolva(LiveTolva::probeFor("site-bottom"), false);
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"chrome.bottom", true}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Plain").empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(startEditing(tolva, "Plain"));
  json seen;
  ASSERT_TRUE(cardShows(tolva, {"Connection is not secure", "Copy Address"}, &seen)) << seen.dump();
  tolva.shot("site-card-bottom");
  // The tab being edited, where its pill stood.
  json pill;
  for (const auto& item : seen["list"])
    if (item["kind"] == "pill" && item["frame"].is_array() && item["frame"][1].get<int>() > 0 &&
        (!pill.is_array() || item.value("text", "").rfind("Plain", 0) == 0))
      pill = item["frame"];
  // The main window is the largest one shown.
  json window;
  for (const auto& shown : seen["windows"])
    if (shown.value("visible", false) &&
        (!window.is_array() || shown["frame"][2].get<int>() * shown["frame"][3].get<int>() >
                                   window[2].get<int>() * window[3].get<int>()))
      window = shown["frame"];
  ASSERT_TRUE(window.is_array()) << seen["windows"].dump();
  const json card = seen["site"]["frame"];
  ASSERT_TRUE(card.is_array()) << seen["site"].dump();
  EXPECT_GE(card[0].get<int>(), 8) << card.dump();
  EXPECT_GE(card[1].get<int>(), 8) << card.dump();
  EXPECT_LE(card[0].get<int>() + card[2].get<int>(), window[2].get<int>() - 8) << card.dump() << window.dump();
  EXPECT_LE(card[1].get<int>() + card[3].get<int>(), window[3].get<int>() - 8) << card.dump() << window.dump();
  // Above the field, not over it: what is typed stays in view.
  ASSERT_TRUE(pill.is_array()) << seen["list"].dump();
  EXPECT_LE(card[1].get<int>() + card[3].get<int>(), pill[1].get<int>()) << card.dump() << pill.dump();
  // A row of it takes a real click there: Copy Address closes the card and puts the address on the clipboard.
  ASSERT_TRUE(clickRow(tolva, "Copy Address\nShift+Ctrl+C"));
  EXPECT_TRUE(tolva.until([&] { return tolva.told("Address copied"); }, 10));
  EXPECT_EQ(tolva.crashLog(), "");
}

// In Russian the card speaks Russian, its zoom row named for the page's scale: the same English word
// names the window's maximize button, whose translation ("Развернуть") means something else.
TEST(SiteCard, TheCardSpeaksRussianWithTheZoomRowNamedForThePagesScale) {
  TestServer server;
  server.page("/", "<!doctype html><title>Plain</title><p>Hello");
  LiveTolva tolva(LiveTolva::probeFor("site-ru"), false);
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", "ru"}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Plain").empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(startEditing(tolva, "Plain"));
  json seen;
  EXPECT_TRUE(cardShows(tolva, {"Соединение не защищено", "Скопировать адрес", "Масштаб", "100%"}, &seen))
      << seen["site"].dump();
  EXPECT_FALSE(holds(seen["site"]["labels"], "Развернуть")) << seen["site"].dump();
  tolva.shot("site-card-ru");
  EXPECT_EQ(tolva.crashLog(), "");
}

}  // namespace site_card_test
