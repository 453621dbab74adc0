// Encodes and writes the session of a space with 500 tabs, then restores it, and reports the times, the
// file size and how many pages the restore built. Runs in a private support folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/Browser.h"
#include "core/ManualClock.h"
#include "core/Session.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"
#include "pages/Page.h"
#include "pages/Tab.h"

using namespace tolva;
using Clocked = std::chrono::steady_clock;

namespace {

// Measures saving and restoring a session stage by stage, with stub pages that hold an address and
// count their own construction. Main fills a Browser with tabs, then times building the shape,
// encoding it, saving at once, saving through the queue and draining that queue. It then destroys
// the browser and lets a second one restore from the file left behind. The queue must be flushed
// before the file is measured or read back. The counter lives in main and is shared by reference,
// so it outlives both browsers.
class CountedPage : public Page {
 public:
  // Counts constructions and never subtracts, so the figure is pages ever built since the last
  // reset, not pages alive.
  explicit CountedPage(int& built) { ++built; }
  void load(const std::string& u) override { url_ = u; }
  void reload() override {}
  void stop() override {}
  void goBack() override {}
  void goForward() override {}
  std::string url() const override { return url_; }
  std::string title() const override { return {}; }
  double progress() const override { return 0; }
  bool loading() const override { return false; }
  bool canGoBack() const override { return false; }
  bool canGoForward() const override { return false; }

 private:
  std::string url_;
};

// Converts to fractional milliseconds, so spans shorter than one millisecond do not become zero.
double millis(Clocked::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 500;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
  std::string root = (std::filesystem::temp_directory_path() / "tolva-bench.XXXXXX").string();
  // mkdtemp writes the unique name over the six X characters in root itself, so root holds the
  // real folder from here on.
  if (!mkdtemp(root.data())) return 1;
  // The variables must be set before the first Browser is made, so that the session is kept in the
  // temporary folder and not among the user's files.
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  setenv("TOLVA_PROBE", "bench", 1);

  ManualClock clock;
  int built = 0;
  auto maker = [&built](Tab&) -> std::unique_ptr<Page> { return std::make_unique<CountedPage>(built); };
  auto browser = std::make_unique<Browser>(maker, BrowserServices{}, clock);
  for (int i = 0; i < count; ++i) {
    auto tab = browser->makeTab(Privacy::normal, Purpose::browsing);
    browser->watch(*tab);
    std::string n = std::to_string(i);
    // Every seventh tab also gets a name of its own: with 500 tabs these are 0, 7, up to 497, so
    // 72 of them. The others pass no name.
    tab->preset("https://site" + n + ".example.test/articles/" + n + "/a-fairly-long-path?ref=bench&page=" + n,
                "Article number " + n + " — a title of ordinary length", i % 7 == 0 ? std::optional<std::string>("Named " + n) : std::nullopt);
    // Only the first eight tabs are pinned, so both kinds of entry are in the file.
    if (i < 8) tab->pin.set("P");
    browser->adopt(tab, i);
  }
  // The middle tab, number 250 of 500, is the active one, so the restore has to wake a tab that is
  // not simply the first.
  browser->tabList.activeID.set(browser->tabList.tabs()[count / 2]->id());

  // Building the entries (main thread) and encoding + writing (background in the app; here at once).
  auto t0 = Clocked::now();
  // Kept outside the loop because the encoding below works on the shape of the last round.
  Session::Shape shape;
  for (int r = 0; r < rounds; ++r) shape = browser->session.shape();
  auto t1 = Clocked::now();
  std::string bytes;
  for (int r = 0; r < rounds; ++r) bytes = Session::encode(shape);
  auto t2 = Clocked::now();
  for (int r = 0; r < rounds; ++r) browser->session.remember(true);
  auto t3 = Clocked::now();
  // Only the caller's share is timed here. What it leaves in the queue is timed separately by the
  // flush that follows.
  for (int r = 0; r < rounds; ++r) browser->session.remember(false);
  auto t4 = Clocked::now();
  // Waits for the queued saves; without it the size printed below could be read while a write is
  // still to come.
  WriteQueue::shared().flush();
  auto t5 = Clocked::now();

  auto file = *Session::url(Space::defaultID);
  std::printf("tabs: %d, rounds: %d\n", count, rounds);
  std::printf("file: %s, %llu bytes\n", file.filename().c_str(),
              static_cast<unsigned long long>(std::filesystem::file_size(file)));
  // A mean: the time of the whole loop divided by the rounds, so 100 ms over 50 rounds prints as 2
  // ms.
  std::printf("build entries:           %8.3f ms per save\n", millis(t1 - t0) / rounds);
  std::printf("encode JSON:             %8.3f ms per save\n", millis(t2 - t1) / rounds);
  std::printf("synchronous save:        %8.3f ms per save (entries + encode + atomic write with fsync)\n",
              millis(t3 - t2) / rounds);
  std::printf("background save, caller: %8.3f ms per save (entries only; encode and write queued)\n",
              millis(t4 - t3) / rounds);
  std::printf("background drain:        %8.3f ms for %d queued saves (later ones supersede queued ones)\n",
              millis(t5 - t4), rounds);

  // The first browser goes before the counter is cleared and the second is made, so the pages
  // counted next belong to the restore.
  browser.reset();
  built = 0;
  auto restored = std::make_unique<Browser>(maker, BrowserServices{}, clock);
  auto r0 = Clocked::now();
  restored->session.restore();
  auto r1 = Clocked::now();
  std::printf("restore: %zu tabs in %.3f ms; pages built: %d (only the active tab is woken)\n",
              restored->tabList.tabs().size(), millis(r1 - r0), built);
  // Cleared again, so the pages printed for unpark do not include the one the restore woke.
  built = 0;
  auto p0 = Clocked::now();
  auto parked = restored->session.unpark(Space::defaultID);
  auto p1 = Clocked::now();
  std::printf("unpark:  %zu tabs in %.3f ms; pages built: %d\n", parked.tabs.size(), millis(p1 - p0), built);

  // Browser and tabs are let go before the last flush, so a save they may still queue is written
  // before the folder is removed.
  restored.reset();
  parked.tabs.clear();
  WriteQueue::shared().flush();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
