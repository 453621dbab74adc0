/*
 * Builds a real Browser for the tests with its surroundings replaced. SetUp empties the support
 * folder and wires the services before makeBrowser runs, because the browser receives them on
 * construction. Tests then create tabs with add or addBlank, select with choose, and read the
 * results from tabList, the page log, the counters or the session file.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakePage.h"
#include "StubAddresses.h"
#include "browser/Browser.h"
#include "core/AtomicFile.h"
#include "core/ManualClock.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"
#include "pages/BrowserWindowControl.h"
#include "pages/FloatingVideoControl.h"
#include "pages/Tab.h"

namespace tolva::test {

// A browser on fake pages and a manual clock; typed addresses are parsed for real. It stands in for the
// window and the floating video panel, counting what the browser asks of them; no video floats.
struct BrowserFixture : ::testing::Test, BrowserWindowControl, FloatingVideoControl {
  // Declared ahead of browser, like the log and the services, so that they outlive the browser
  // built on them.
  ManualClock clock;
  std::shared_ptr<FakePage::Log> log = std::make_shared<FakePage::Log>();
  StubAddresses addresses;
  BrowserServices services;
  std::unique_ptr<Browser> browser;
  int offersUpdated = 0;
  int windowCloses = 0;
  int floatStops = 0;

  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(Storage::supportFolder(), ec);
    // Stands in for the search engine: two words becomes a query of two+words, and text of nothing
    // but white space gives no address.
    addresses.engine = [](const std::string& text) -> std::optional<std::string> {
      bool blank = text.find_first_not_of(" \t\n") == std::string::npos;
      if (blank) return std::nullopt;
      std::string q;
      for (char c : text) q += c == ' ' ? '+' : c;
      return "https://search.test/?q=" + q;
    };
    services.addresses = &addresses;
    services.windowControl = this;
    services.floatingVideo = this;
    makeBrowser();
  }

  void closeWindow() override { ++windowCloses; }
  bool floatsOnLeave() const override { return false; }
  void leaveFloat(Tab*, bool) override {}
  void stopFloating() override { ++floatStops; }

  void TearDown() override {
    // The browser goes first, so anything it queues on its way out is written before the next
    // SetUp clears the folder.
    browser.reset();
    WriteQueue::shared().flush();
  }

  // Can be called again for a new browser, but the log, the clock, the counters and the support
  // folder carry over. Tests that count loads therefore need a fresh baseline after it.
  void makeBrowser() {
    browser = std::make_unique<Browser>(fakePages(log), services, clock);
    browser->address.offers.changed.connect([this](const std::vector<Suggestion>&) { ++offersUpdated; });
  }

  // A tab showing a page, appended at the end without changing the selection.
  std::shared_ptr<Tab> add(const std::string& url) { return browser->openTab(url, Focus::background, Placement::atEnd, nullptr); }
  std::shared_ptr<Tab> addBlank(bool isPrivate = false) {
    auto tab = browser->makeTab(isPrivate ? Privacy::isPrivate : Privacy::normal, Purpose::browsing);
    browser->insert(tab);
    return tab;
  }
  // Sets the id directly instead of going through tabList.select.
  void choose(const std::shared_ptr<Tab>& tab) { browser->tabList.activeID.set(tab->id()); }

  std::vector<Tab*> order() const {
    std::vector<Tab*> out;
    for (const auto& t : browser->tabList.tabs()) out.push_back(t.get());
    return out;
  }

  std::filesystem::path sessionFile() const { return Storage::supportFolder() / "session.json"; }
  // Waits for queued writes first; no value means that no session file exists.
  std::optional<nlohmann::json> writtenSession() const {
    WriteQueue::shared().flush();
    std::error_code ec;
    if (!std::filesystem::exists(sessionFile(), ec)) return std::nullopt;
    return AtomicFile::loadJson(sessionFile());
  }
};

}  // namespace tolva::test
