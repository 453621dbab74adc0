// Time of the address field's work per keystroke: the history and popular-site ranking, the typed-address
// test, the open-tab scan and the inline completion, against 2000 history entries, the 47 popular sites
// and 100 open tabs. Prints the median and worst keystroke.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "browser/Browser.h"
#include "browser/BrowserServices.h"
#include "core/Address.h"
#include "core/ManualClock.h"
#include "pages/AddressResolver.h"
#include "pages/Page.h"
#include "pages/Tab.h"
#include "places/History.h"
#include "places/InlineCompletion.h"

using namespace tolva;

namespace {

// Times every typed prefix of twenty sample texts in two ways: first by calling the parts one
// after another (tabOffers, History::suggestions, Address::typed, inlineCompletion), then through
// a whole Browser holding the same history and tabs. Main points the settings folders at a scratch
// place before anything is built, fills history and tabs from fixed seeds, and measures. Both
// passes keep the best of several runs per prefix and reduce the samples with the same
// medianAndWorst. The history belongs to main and is only lent to the browser, so it is detached
// again before that browser goes away.
struct OpenTab {
  std::string id;
  std::string title;
  std::string url;
  // Seconds on the same scale as the manual clock; a larger value is a more recent tab, and
  // tabOffers ranks on it.
  double touched;
};

// The open-tab part of the offers, as the browser builds it: title or short address contains the query.
std::vector<Suggestion> tabOffers(const std::vector<OpenTab>& tabs, const std::string& typed) {
  // Normalised once, outside the loop, so its cost does not grow with the number of tabs.
  std::string query = History::normalize(typed);
  // Pointers into tabs, so sorting moves no strings; they stay valid because the list is not
  // changed here.
  std::vector<const OpenTab*> hits;
  for (const auto& tab : tabs) {
    char* lowered = g_utf8_strdown(tab.title.c_str(), -1);
    // An empty query matches every tab, so the result would then be simply the three most recently
    // touched ones.
    bool match = query.empty() || std::string(lowered).find(query) != std::string::npos ||
                 Address::shortTitle(tab.url).find(query) != std::string::npos;
    // g_utf8_strdown returns a newly allocated string. It can go only now, after match has been
    // worked out from it.
    g_free(lowered);
    if (match) hits.push_back(&tab);
  }
  // Stable, so tabs touched at the same moment keep their order in the list.
  std::stable_sort(hits.begin(), hits.end(), [](auto a, auto b) { return a->touched > b->touched; });
  // Cut only after the sort: with 100 matching tabs these are the three newest, not the first
  // three found.
  if (hits.size() > 3) hits.resize(3);
  std::vector<Suggestion> out;
  for (auto* tab : hits) out.push_back({tab->title, Address::shortTitle(tab->url), tab->url, Suggestion::Kind::open, tab->id});
  return out;
}

// Typed text read as the program reads it, searched on a fixed engine.
struct BenchAddresses : AddressResolver {
  std::optional<std::string> typedURL(const std::string& text) const override { return Address::typed(text); }
  std::optional<std::string> engineURL(const std::string& text) const override {
    return "https://search.example/?q=" + text;
  }
  std::string shortTitle(const std::string& url) const override { return Address::shortTitle(url); }
};

}  // namespace

int main() {
  // A fixed moment instead of the real time, so the ages given to entries and tabs are the same on
  // each run.
  ManualClock clock{1.8e9};
  auto folder = std::filesystem::temp_directory_path() / "tolva-offers-bench";
  // The browser reads and writes settings: in folders of the benchmark's own, never the user's.
  setenv("TOLVA_PROBE", "offers-bench", 1);
  // Set before History and Browser are constructed, so that folders looked up from here on are the
  // scratch ones. The last argument of setenv replaces a value the user's shell already exported.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    auto place = folder / name;
    std::filesystem::create_directories(place);
    setenv(name, place.c_str(), 1);
  }
  History history{folder / "history.json", clock};
  // A constant seed repeats the same sequence, which keeps the history comparable from one run to
  // the next.
  std::mt19937 rng(7);
  const char* words[] = {"news", "docs", "blog", "shop", "mail", "maps", "wiki", "dev", "cloud", "music",
                         "video", "photo", "forum", "learn", "store", "travel", "bank", "sport", "food", "game"};
  const char* tlds[] = {"com", "org", "net", "io", "dev", "fr", "de", "co.uk"};
  const double now = clock.wallNow();
  // Stops on the number of stored visits and not on turns of the loop, so an address drawn twice
  // cannot leave the history short of the cap.
  while (history.visits().size() < History::cap) {
    std::string host = std::string(words[rng() % 20]) + std::to_string(rng() % 150) + "." + tlds[rng() % 8];
    std::string path = "/" + std::string(words[rng() % 20]) + "/" + std::to_string(rng() % 1000);
    if (rng() % 4 == 0) path += "?id=" + std::to_string(rng() % 100);
    // The number passed runs from 1 to 40, and the time lies less than 90 days (7,776,000 seconds)
    // before now.
    history.absorb("https://www." + host + path, std::string("Page about ") + words[rng() % 20],
                   1 + static_cast<int>(rng() % 40), now - static_cast<double>(rng() % (90 * 86400)));
  }
  std::vector<OpenTab> tabs;
  for (int i = 0; i < 100; ++i)
    tabs.push_back({"tab-" + std::to_string(i), std::string("Tab ") + words[i % 20] + " " + std::to_string(i),
                    "https://" + std::string(words[(i * 7) % 20]) + ".example/" + std::to_string(i),
                    now - i * 13.0});

  // Addresses, half-typed addresses, plain words and searches are mixed, because each takes a
  // different way through the ranking and the address test. The word "tab" occurs in all 100 tab
  // titles, which gives the scan many hits to sort.
  const char* typedTexts[] = {"github.com",       "news12.com/docs", "https://www.goo", "how to cook rice",
                              "localhost:8080",   "mail",            "wiki",            "stack overflow",
                              "docs3.io/learn/1", "yo",              "192.168.1.1",     "shop99.fr",
                              "Le Monde",         "tab music",       "cloud42.dev",     "amazon.fr",
                              "bank7.co.uk/bank", "game",            "photo 2025",      "q"};
  std::vector<double> times;
  std::vector<double> rankingTimes;
  size_t offered = 0;
  // Each keystroke runs several times; its fastest run counts, so other load on the machine does not
  // pass for our own cost.
  const int repeats = 15;
  for (const char* full : typedTexts) {
    std::string text = full;
    // Prefixes are cut by bytes, which is right only while the sample texts are ASCII.
    // "github.com" gives ten keystrokes, from "g" to the full text.
    for (size_t n = 1; n <= text.size(); ++n) {
      std::string typed = text.substr(0, n);
      // Far above any real time in microseconds, so the first run always replaces it.
      double best = 1e18, bestRanking = 1e18;
      for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        auto offers = tabOffers(tabs, typed);
        auto rankStart = std::chrono::steady_clock::now();
        auto ranked = history.suggestions(typed, 3);
        auto rankEnd = std::chrono::steady_clock::now();
        // Open tabs stand before ranked history here, and the completion below is given the list
        // in that order.
        offers.insert(offers.end(), ranked.begin(), ranked.end());
        bool address = Address::typed(typed).has_value();
        auto ending = inlineCompletion(typed, offers);
        auto end = std::chrono::steady_clock::now();
        // Counted outside the timed span and on the first run only, so the total is not multiplied
        // by the repeats. Text that is no address adds one, and so does a completion.
        if (r == 0) offered += offers.size() + (address ? 0 : 1) + (ending ? 1 : 0);
        best = std::min(best, std::chrono::duration<double, std::micro>(end - start).count());
        bestRanking = std::min(bestRanking, std::chrono::duration<double, std::micro>(rankEnd - rankStart).count());
      }
      times.push_back(best);
      rankingTimes.push_back(bestRanking);
    }
  }
  // Takes a copy, so the caller's samples keep their order. It needs at least one sample; for an
  // even number it picks the upper of the two middle values, such as the third of four.
  auto medianAndWorst = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::pair<double, double>{v[v.size() / 2], v.back()};
  };
  auto [median, worst] = medianAndWorst(times);
  auto [rankMedian, rankWorst] = medianAndWorst(rankingTimes);
  std::printf("offers per keystroke: %zu keystrokes, %zu history entries, 47 popular sites, %zu open tabs\n",
              times.size(), history.visits().size(), tabs.size());
  std::printf("whole keystroke: median %.1f us, worst %.1f us (%zu offers made)\n", median, worst, offered);
  std::printf("history ranking alone: median %.1f us, worst %.1f us\n", rankMedian, rankWorst);

  // The same keystrokes through the browser itself: Browser::change() runs updateOffers() (history,
  // popular sites, the search offer, the completion), and in the tab switcher tabOffers() over 100 tabs.
  {
    BenchAddresses addresses;
    BrowserServices services;
    // The services keep a plain pointer, so addresses is declared first and is destroyed after
    // both services and browser.
    services.addresses = &addresses;
    // The maker returns no page: the tabs exist only as data, and no web view enters the timing.
    Browser browser([](Tab&) { return std::unique_ptr<Page>(); }, services, clock);
    browser.history = &history;
    Browser::TabList list;
    for (const auto& open : tabs) {
      auto tab = browser.makeTab(Privacy::normal, Purpose::browsing);
      tab->address.set(open.url);
      tab->title.set(open.title);
      tab->touched = open.touched;
      list.push_back(tab);
    }
    browser.tabList.tabs.set(list);
    browser.tabList.activeID.set(list.front()->id());
    // The same keystrokes twice, first as the plain address field and then with the switcher on.
    // Each pass has its own samples, so the two medians do not mix.
    for (bool switcher : {false, true}) {
      browser.address.summoning.set(switcher);
      std::vector<double> field;
      for (const char* full : typedTexts) {
        std::string text = full;
        for (size_t n = 1; n <= text.size(); ++n) {
          std::string typed = text.substr(0, n);
          double best = 1e18;
          for (int r = 0; r < repeats; ++r) {
            auto start = std::chrono::steady_clock::now();
            browser.address.change(typed);
            auto end = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::micro>(end - start).count());
          }
          field.push_back(best);
        }
      }
      auto [m, w] = medianAndWorst(field);
      std::printf("Browser::change + updateOffers%s: median %.1f us, worst %.1f us\n",
                  switcher ? " (tab switcher, 100 tabs)" : "", m, w);
    }
    browser.history = nullptr;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
