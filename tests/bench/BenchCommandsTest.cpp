/*
 * Checks the bench's commands from two sides. The first test sends requests through a started
 * Bench and compares the sentences it refuses with. The others hand plain values straight to the
 * static readers that turn a request's fields into sizes, positions, key codes or addresses, and
 * need neither a host nor a window. What the first test sees depends on the TOLVA_PROBE variable
 * of the process, which UserRun takes away and puts back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "StageHost.h"
#include "TestLoop.h"
#include "bench/Bench.h"
#include "bench/BenchField.h"
#include "bench/BenchFilm.h"
#include "bench/BenchKeys.h"
#include "bench/BenchLittle.h"
#include "bench/BenchSpace.h"
#include "bench/BenchStrip.h"
#include "bench/BenchWindow.h"

using nlohmann::json;
using tolva::Bench;
using tolva::BenchField;
using tolva::BenchFilm;
using tolva::BenchKeys;
using tolva::BenchLittle;
using tolva::BenchSpace;
using tolva::BenchStrip;
using tolva::BenchWindow;
using tolva::test::StageHost;
using tolva::test::TestLoop;

namespace {

// Removes TOLVA_PROBE for as long as the object lives, so a Bench asked meanwhile sees no test
// run. The old value is copied into a string first, because the pointer getenv returns need not
// survive unsetenv. A variable that was unset or empty comes back as "test", so later tests in the
// same process count as a test run.
struct UserRun {
  std::string saved = std::getenv("TOLVA_PROBE") ? std::getenv("TOLVA_PROBE") : "";
  UserRun() { unsetenv("TOLVA_PROBE"); }
  ~UserRun() { setenv("TOLVA_PROBE", saved.empty() ? "test" : saved.c_str(), 1); }
};

// Sends one request and runs the main loop until a reply arrives or 30 seconds pass; a timeout
// gives a null json, which matches no expected reply. The list is shared with the callback by
// value, so a reply that comes after the timeout still writes into live memory.
json ask(Bench& bench, const json& request) {
  auto got = std::make_shared<std::vector<json>>();
  bench.handle(request, [got](const json& reply) { got->push_back(reply); });
  TestLoop::runUntil([&] { return !got->empty(); }, 30);
  return got->empty() ? json() : got->front();
}

}  // namespace

// Outside a test run the commands that would act on the user's window, keys or spaces refuse with their
// own sentence; the rest act and never answer that they are missing from the build.
TEST(BenchCommands, RefuseOutsideATestRunOnlyWhereTheyWouldTouchTheUsersBrowser) {
  StageHost host;
  Bench bench;
  ASSERT_TRUE(bench.start(host)) << bench.problem();
  UserRun user;
  // Each request carries only its name, so these sentences also show that the test-run check comes
  // before any check of arguments.
  const std::pair<const char*, const char*> gated[] = {
      {"keyeq", "keyeq only works on a --test run"},
      {"field", "field only works on a --test run — it would type into your browser"},
      {"window", "window only works on a --test run"},
      {"pages", "pages only works on a --test run"},
      {"space", "space only works on a --test run"},
      {"film", "film only works on a --test run"},
  };
  for (const auto& [name, refusal] : gated) EXPECT_EQ(ask(bench, {{"do", name}}), json({{"error", refusal}})) << name;
  // With their arguments left out, these commands get as far as complaining about them, which
  // proves they passed the test-run check without moving a tab or writing a picture.
  const std::pair<const char*, const char*> open[] = {
      {"place", "place needs a tab id and an index"},
      {"strip", "strip needs a path"},
      {"column", "column needs a path"},
      {"little", "little needs a url, keep or close"},
  };
  for (const auto& [name, refusal] : open) EXPECT_EQ(ask(bench, {{"do", name}}), json({{"error", refusal}})) << name;
}

TEST(BenchCommands, ReadsAKeyEquivalent) {
  struct Case {
    json request;
    bool read;
    bool shift;
  };
  // The code must be a whole number that fits 16 bits, so 65536 is one too many, and a missing,
  // fractional or text code gives no result at all. Modifiers never cause a refusal here; a list
  // with a wrong entry merely counts as empty.
  const Case cases[] = {
      {{{"chars", "f"}, {"code", 3}}, true, false},
      {{{"chars", "f"}, {"code", 3}, {"mods", {"opt", "ctrl"}}}, true, false},  // Command alone
      {{{"chars", "F"}, {"code", 3}, {"mods", {"shift"}}}, true, true},
      {{{"chars", "f"}, {"code", 3}, {"mods", {"shift", 1}}}, true, false},  // not all texts: none count
      {{{"chars", "f"}}, false, false},
      {{{"chars", "f"}, {"code", 12.5}}, false, false},
      {{{"chars", "f"}, {"code", "3"}}, false, false},
      {{{"chars", "f"}, {"code", 65536}}, false, false},
      {{{"chars", 7}, {"code", 3}}, false, false},
  };
  for (const auto& c : cases) {
    auto read = BenchKeys::readEquivalent(c.request);
    EXPECT_EQ(read.has_value(), c.read) << c.request.dump();
    if (read) {
      EXPECT_EQ(read->shift, c.shift) << c.request.dump();
    }
  }
}

TEST(BenchCommands, CutsTheFieldsTextIntoWhatIsTyped) {
  using Parts = std::vector<std::string>;
  // The flag chooses between typing character by character and handing over the whole text as one
  // part.
  EXPECT_EQ(BenchField::parts("ab", true), (Parts{"a", "b"}));
  EXPECT_EQ(BenchField::parts("ab", false), (Parts{"ab"}));
  // A family emoji of several code points is one character, typed at once.
  EXPECT_EQ(BenchField::parts("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", true).size(), 1u);
}

TEST(BenchCommands, FindsATabByItsShortIDExactly) {
  const std::vector<std::string> ids = {"0a1b2c3d-0000-4000-8000-000000000001", "ffeeddcc-0000-4000-8000-000000000002"};
  EXPECT_EQ(BenchWindow::tabByShortID("ffeeddcc", ids), ids[1]);
  EXPECT_EQ(BenchWindow::tabByShortID("0a1b2c3d", ids), ids[0]);
  EXPECT_FALSE(BenchWindow::tabByShortID("FFEEDDCC", ids));  // no case folding
  EXPECT_FALSE(BenchWindow::tabByShortID("ffeeddc", ids));   // no prefixes
  EXPECT_FALSE(BenchWindow::tabByShortID("ffeeddcc-", ids));
}

TEST(BenchCommands, TellsWhetherAWindowLiesOnAScreen) {
  const std::vector<BenchWindow::Box> screens = {{0, 0, 1280, 800}, {1280, 0, 1024, 768}};
  // A window counts as soon as it shares some area with one screen; it need not fit inside. At x
  // -399 with width 400 its right edge is at 1, while at -400 it ends at 0 and shares nothing.
  EXPECT_TRUE(BenchWindow::onAScreen({100, 100, 400, 300}, screens));
  EXPECT_TRUE(BenchWindow::onAScreen({2000, 700, 400, 300}, screens));   // the second screen
  EXPECT_TRUE(BenchWindow::onAScreen({-399, -299, 400, 300}, screens));  // one pixel in
  EXPECT_FALSE(BenchWindow::onAScreen({-400, 0, 400, 300}, screens));    // touching the edge
  EXPECT_FALSE(BenchWindow::onAScreen({-20000, -20000, 1280, 800}, screens));
  EXPECT_FALSE(BenchWindow::onAScreen({0, 0, 100, 100}, {}));
  EXPECT_EQ(BenchWindow::kindsList({"GtkWindow"}), "[\"GtkWindow\"]");
  EXPECT_EQ(BenchWindow::kindsList({"A", "B"}), "[\"A\", \"B\"]");
}

TEST(BenchCommands, ReadsTheFilmsFramesAndInterval) {
  // Whole numbers are held between 1 and 60, so 0 and -4 give 1 and 100 gives 60. A missing value,
  // a fraction or a text gives the default of 14.
  const std::pair<json, int> frames[] = {{json(), 14}, {json(0), 1}, {json(100), 60}, {json(5), 5},
                                         {json(2.5), 14}, {json("3"), 14}, {json(-4), 1}};
  for (const auto& [value, expected] : frames) {
    json request = {{"do", "film"}};
    // A null in the table stands for a request without the key.
    if (!value.is_null()) request["frames"] = value;
    EXPECT_EQ(BenchFilm::frames(request), expected) << request.dump();
  }
  // The interval takes fractions and is held between 0.01 and 0.5; a missing value or a text gives
  // 0.03.
  const std::pair<json, double> every[] = {{json(), 0.03}, {json(0), 0.01}, {json(2), 0.5}, {json(0.1), 0.1},
                                           {json("0.2"), 0.03}};
  for (const auto& [value, expected] : every) {
    json request = {{"do", "film"}};
    if (!value.is_null()) request["every"] = value;
    EXPECT_DOUBLE_EQ(BenchFilm::every(request), expected) << request.dump();
  }
  // The frame number is padded to two digits, so the files sort in the order they were taken.
  EXPECT_EQ(BenchFilm::frameFile("/tmp/f", 0), "/tmp/f-00.png");
  EXPECT_EQ(BenchFilm::frameFile("/tmp/f", 12), "/tmp/f-12.png");
}

TEST(BenchCommands, ReadsThePictureSizes) {
  // A missing size or one given as text takes the fallback passed in. Numbers are held between 1
  // and 32767, so even 1e12 cannot overflow the int.
  EXPECT_EQ(BenchStrip::size({}, "width", 1100), 1100);
  EXPECT_EQ(BenchStrip::size({{"width", 500}}, "width", 1100), 500);
  EXPECT_EQ(BenchStrip::size({{"width", "500"}}, "width", 1100), 1100);
  EXPECT_EQ(BenchStrip::size({{"width", 0}}, "width", 1100), 1);
  EXPECT_EQ(BenchStrip::size({{"width", 1e12}}, "width", 1100), 32767);
}

TEST(BenchCommands, ReadsASpaceIndex) {
  // Scripts count spaces from 1 and the result counts from 0, so index 3 becomes 2.
  EXPECT_EQ(BenchSpace::position({{"index", 1}}), 0);
  EXPECT_EQ(BenchSpace::position({{"index", 3}}), 2);
  EXPECT_EQ(BenchSpace::position({{"index", 0}}), -1);  // out of range later, not refused here
  EXPECT_FALSE(BenchSpace::position({{"index", 1.5}}));
  EXPECT_FALSE(BenchSpace::position({{"index", "1"}}));
  EXPECT_FALSE(BenchSpace::position({}));
  EXPECT_FALSE(BenchSpace::position({{"index", INT64_MIN}}));  // 1 cannot be taken
}

TEST(BenchCommands, ParsesLittleWindowAddressesAndHosts) {
  EXPECT_EQ(BenchLittle::absolute("http://example.com/a?b"), "http://example.com/a?b");
  EXPECT_FALSE(BenchLittle::absolute(""));
  EXPECT_FALSE(BenchLittle::absolute("not a url"));
  // The host comes without its port, and a punycode name stays in its encoded form. A data address
  // parses but has no host, so it gives nothing.
  EXPECT_EQ(BenchLittle::hostOf("http://127.0.0.1:8080/x"), "127.0.0.1");
  EXPECT_EQ(BenchLittle::hostOf("http://xn--bcher-kva.example/"), "xn--bcher-kva.example");
  EXPECT_FALSE(BenchLittle::hostOf("data:text/html,hi"));
  EXPECT_FALSE(BenchLittle::hostOf(""));
}
