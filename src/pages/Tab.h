#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include "core/DialogRun.h"
#include "core/Published.h"
#include "core/Timer.h"
#include "pages/LoadFailure.h"
#include "pages/PageConfiguration.h"
#include "pages/TabOptions.h"

namespace Gdk {
class Texture;
}

namespace tolva {

class Clock;
class ElementPickerListener;
class ExtensionCrossing;
class Page;
class PageStarter;
class TabIcons;
class TabOpenRequests;
class TabViewListener;

// One browser tab: its identity, what it shows or will show, the page state views observe, the listeners
// its page reports to, and the bookkeeping that lets it give up its page and get it back. The page itself
// is reached only through the Page interface and is built on first need by the installed page maker.
class Tab : public sigc::trackable {
 public:
  using PageMaker = std::function<std::unique_ptr<Page>(Tab&)>;
  using Icon = Glib::RefPtr<Gdk::Texture>;

  // Without a configuration the tab gets makeConfiguration(privacy, none, none). Builds no page.
  Tab(Privacy privacy, Purpose purpose, std::shared_ptr<PageConfiguration> configuration = nullptr);
  Tab(Privacy privacy, Purpose purpose, std::shared_ptr<PageConfiguration> configuration, Clock& clock);
  ~Tab();
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  // A configuration on the given store; without one, a new non-persistent store for a private tab, else the
  // store of the given space (the current space at build time when none is given).
  static std::shared_ptr<PageConfiguration> makeConfiguration(Privacy privacy, std::optional<std::string> space,
                                                              std::shared_ptr<PageConfiguration::Store> store);

  const std::string& id() const { return id_; }
  bool isPrivate() const { return shy_; }
  bool bench() const { return bench_; }
  Privacy privacy() const { return shy_ ? Privacy::isPrivate : Privacy::normal; }
  Purpose purpose() const { return bench_ ? Purpose::bench : Purpose::browsing; }
  const std::shared_ptr<PageConfiguration>& configuration() const { return configuration_; }

  // Page access. page() builds the page when there is none (loading nothing); it is null only while no
  // page maker is installed. built() never builds.
  void setPageMaker(PageMaker maker) { maker_ = std::move(maker); }
  bool hasPageMaker() const { return static_cast<bool>(maker_); }
  // A page the engine already made for this tab (a window another page opened): the page maker hands it
  // out before it makes one of its own.
  void holdFirstPage(std::unique_ptr<Page> page);
  std::unique_ptr<Page> takeHeldPage();
  Page* built() const { return built_.get(); }
  Page* page();

  // Observable state; every assignment announces itself.
  Published<std::string> title;
  Published<std::optional<std::string>> address;  // none only for a blank tab
  Published<double> progress{0.0};
  Published<bool> loading{false};
  Published<bool> canGoBack{false};
  Published<bool> canGoForward{false};
  Published<std::optional<LoadFailure>> failure;
  Published<double> reading{0.0};  // 0…1 in hundredths
  Published<bool> reader{false};
  Published<Icon> icon;
  Published<bool> typing{false};
  Published<bool> immersed{false};
  Published<bool> floating{false};
  Published<double> zoom{1.0};
  Published<bool> noisy{false};
  Published<bool> muted{false};
  Published<std::optional<std::string>> pin;   // the pinned tab's label; none when unpinned
  Published<std::optional<std::string>> name;  // the user's own name for the tab
  Published<bool> covered{false};              // the sleep snapshot is shown over a waking page
  // The extension whose add button the store page script last put on this tab's page; kept until the
  // next report replaces it.
  Published<std::optional<std::string>> storePlaced;

  // Plain state.
  std::string veils;                    // hidden-element style sheet last installed
  double lastY = 0;                     // last reported vertical scroll offset
  std::optional<std::string> opener;    // id of the tab that opened this one
  bool popup = false;                   // opened as a page's pop-up window
  double touched = 0;                   // seconds since 1970: creation, then last selected or left
  std::optional<std::string> pending;   // address to load on waking; set exactly while asleep
  std::vector<std::uint8_t> memory;     // the page's back/forward state, kept while asleep
  std::vector<std::uint8_t> picture;    // JPEG snapshot taken when it went to sleep
  bool stale = false;                   // its web process ended while it was not shown
  DialogRun dialogs;                    // its page's JavaScript dialogs, for stopping a run of them

  // State tests.
  bool isBlank() const { return !address().has_value(); }
  bool isAsleep() const { return pending.has_value(); }
  // The address its page waits to start with, while its start is queued; it holds no page meanwhile.
  const std::optional<std::string>& waiting() const { return waiting_; }
  bool needsLoad() const;
  std::string shownTitle() const;

  // Navigation and the page's life.
  void go(const std::string& url);
  void load(const std::string& url);
  void reload();
  bool wake();
  void revisit();
  void recover();
  // Takes the sleep snapshot off the waking page after `seconds` (at once for 0 or less), unless it is
  // to go sooner already; nothing without one.
  void clearCover(double seconds);
  void sleep(std::vector<std::uint8_t> snapshot);
  void unload();
  // Its turn came: builds the page and loads what it waited with (or what it kept asleep).
  void start();
  // Its queued start is given up: it sleeps and loads its address when shown.
  void putOff();
  // Drops the page, which takes its web process with it when no other page uses that process.
  void closePage();
  // The page's back/forward state: the live page's, or what a sleeping tab kept.
  std::vector<std::uint8_t> history() const;
  void dispose();

  void preset(const std::string& url, const std::string& title, const std::optional<std::string>& name);
  void adopt(const std::string& url);
  // A load ended without a document of its own (it became a download, or was stopped): the tab is back on
  // the page its view still shows, with that page's address and title, or blank when it shows none.
  void keepShownPage();
  void scrolled(double y, double max);
  void refreshIcon();
  void setPinLabel(const std::string& text);
  // Actual size: the page at 1 and the host's remembered zoom forgotten.
  void resetZoom();
  // Mutes or unmutes the tab, and its page when it has one.
  void toggleMuted();

  // The reading position for a scroll report: ⌊min(y/max, 1)·100⌋/100, 0 when max ≤ 0 or y < 0.
  static double readingFraction(double y, double max);
  // The first user-perceived character of the trimmed text, upper-cased; empty when nothing is left.
  static std::string pinLabelFrom(const std::string& text);

  // Where the tab finds its site icon (the browser hands it in); none means no icon. Outlives the tab.
  void useIcons(const TabIcons* icons) { icons_ = icons; }
  const TabIcons* icons() const { return icons_; }

  // What go() asks whether the target belongs to another extension than the current page (the browser
  // hands it in); none: the tab never crosses. Outlives the tab's life in the browser.
  void useCrossing(ExtensionCrossing* crossing) { crossing_ = crossing; }
  ExtensionCrossing* crossing() const { return crossing_; }

  // Who hears the page's reports, set by their owners (the browser, its hidden-element model) when they
  // wire the tab and cleared when they go; called on the main thread. None: the report is dropped.
  void useViewListener(TabViewListener* listener) { viewListener_ = listener; }
  TabViewListener* viewListener() const { return viewListener_; }
  void useOpenRequests(TabOpenRequests* requests) { openRequests_ = requests; }
  TabOpenRequests* openRequests() const { return openRequests_; }
  void useElementPicker(ElementPickerListener* listener) { elementPicker_ = listener; }
  ElementPickerListener* elementPicker() const { return elementPicker_; }
  // Where a page that needs a new web process queues its start (the browser hands it in); none: it
  // starts at once.
  void useStarter(PageStarter* starter) { starter_ = starter; }

 private:
  void attach(Page& page);
  // Queues the start when the page needs a web process of its own; false when it starts here and now.
  bool queue(const std::string& url);
  // False, with the page's failure set, when the display has no room for another page process.
  bool roomToStart(const std::string& url);
  // Brings back the history the tab kept when it slept, else loads the address.
  void open(Page& page, const std::string& url);

  std::string id_;
  bool shy_;
  bool bench_;
  std::shared_ptr<PageConfiguration> configuration_;
  Clock* clock_;
  PageMaker maker_;
  const TabIcons* icons_ = nullptr;
  ExtensionCrossing* crossing_ = nullptr;
  TabViewListener* viewListener_ = nullptr;
  TabOpenRequests* openRequests_ = nullptr;
  ElementPickerListener* elementPicker_ = nullptr;
  PageStarter* starter_ = nullptr;
  std::optional<std::string> waiting_;
  std::unique_ptr<Page> built_;
  std::unique_ptr<Page> held_;
  std::vector<sigc::connection> watch_;
  Timer coverTimer_;
  double coverEnds_ = 0;  // when the cover goes at the latest, on the clock's time
};

}  // namespace tolva
