#pragma once
#include <functional>
#include <memory>
#include <string>

#include <sigc++/connection.h>

#include "browser/Browser.h"
#include "core/HeapRest.h"
#include "core/Timer.h"

namespace tolva {

class BrowserBench;
class BrowserPull;
class Clock;
class HiddenElementStore;
class HiddenElements;
class LinkPeek;
class MemoryWatch;
class BenchExtensionViews;
class ExtensionManager;
class ExtensionWiring;
class Favicons;
class History;
class PageBuilder;
class PageSwitches;
class PageView;
class PasskeyWiring;
class PasswordWiring;
class Preferences;
class Shield;
class SpaceStores;
class StorePageWiring;
class Tab;
class PageStarts;
class TabSleep;
class TolvaApp;
class Updater;
class ApplicationNotifications;
class VideoWiring;
class WriteQueue;

// Connects the areas the browser is made of: pages for tabs and popups, the address field's helpers,
// history and icons of finished pages, content blocking on every page, tab sleeping and automation.
// Made by the composition root before the browser (its page maker records into the history), attached
// once the browser exists, detached before the browser goes and destroyed after it. Pages come from the
// root's page builder, which outlives it; so do the icon cache and the blocker it is handed.
class Wiring {
 public:
  // `extensions`, when given, are the installed extensions: the store pages' relay is told of every page
  // made, and the automation drives them and their notifications.
  Wiring(TolvaApp& app, PageBuilder& pages, Preferences& prefs, Clock& clock, WriteQueue& writes,
         SpaceStores& spaceStores, Favicons& icons, Shield& shield, ExtensionWiring* extensions = nullptr);
  ~Wiring();
  Wiring(const Wiring&) = delete;
  Wiring& operator=(const Wiring&) = delete;

  Browser::PageMaker pageMaker();

  // The browser exists: finished pages are recorded and get their icons, saved passwords follow it.
  void attach(Browser& browser);
  // After the session is restored: tab sleeping and the automation harness start. The harness drives the
  // extensions' buttons, menu and popup through `extensionViews` and opens a little window for a link,
  // without bringing it forward, through `openLittle`.
  void start(const Updater* updater, BenchExtensionViews* extensionViews,
             std::function<void(const std::string&)> openLittle);
  // Before the browser goes: everything that holds it lets go.
  void detach();

  History& history() { return *history_; }
  PasswordWiring* passwords() { return passwords_.get(); }
  // Hidden elements and the pull of the attached browser; none before attach().
  HiddenElements* hidden() { return hidden_.get(); }
  BrowserPull* pull() { return pull_.get(); }
  VideoWiring* video() { return video_.get(); }
  // Tab sleeping, once start() made it.
  TabSleep* sleep() { return sleep_.get(); }
  // The queue of page starts, once start() made it.
  PageStarts* starts() { return starts_.get(); }

  // Pages underline misspelt words, or stop; every page at once.
  static void applySpelling(bool on);

  // A host's icon arrived: every tab of that host shows it. Reads the icon cache only, so a sleeping tab
  // stays asleep and an unbuilt page stays unbuilt.
  static void giveIcon(Browser& browser, const std::string& host);
  // The appearance changed: the awake tabs of the current space show their stored icon of the new
  // appearance, and fetch it where it is missing or old.
  void refreshIcons();

 private:
  void watchPage(Tab& tab, PageView& view);
  // Brings the icon of a tab's site up to date; `page` is its built page, if any, read for icon links.
  void updateIcon(Tab& tab, const std::string& url, PageView* page);

  TolvaApp& app_;
  PageBuilder& pages_;
  Preferences& prefs_;
  Clock& clock_;
  WriteQueue& writes_;
  SpaceStores& spaceStores_;
  Favicons& icons_;
  Shield& shield_;
  static constexpr double compileGraceSeconds = 4;
  Timer compileGrace_;  // ends the hold on compiling the block list if no page finishes first
  HeapRest heapRest_{clock_};  // pages' frames stay in the heap while they load, and go back at rest
  Browser* browser_ = nullptr;
  std::unique_ptr<History> history_;
  std::unique_ptr<HiddenElementStore> curtain_;
  std::unique_ptr<HiddenElements> hidden_;
  std::unique_ptr<LinkPeek> linkPeek_;
  std::unique_ptr<BrowserPull> pull_;
  std::unique_ptr<TabSleep> sleep_;
  std::unique_ptr<PageStarts> starts_;
  std::unique_ptr<MemoryWatch> memoryWatch_;
  std::unique_ptr<BrowserBench> bench_;
  std::unique_ptr<PasswordWiring> passwords_;
  std::unique_ptr<PasskeyWiring> passkeys_;
  std::unique_ptr<VideoWiring> video_;
  std::unique_ptr<PageSwitches> switches_;
  sigc::connection iconArrived_;
  ExtensionManager* extensions_ = nullptr;
  const ApplicationNotifications* notifications_ = nullptr;
  StorePageWiring* storePages_ = nullptr;
  std::function<void(const std::string&)> openLittle_;
};

}  // namespace tolva
