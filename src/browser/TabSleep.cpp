/*
 * Frees the pages of tabs that are not in use, both in the current space and in parked ones. Timed
 * sweeps and memory warnings pick tabs by idle time, ask each page about unsaved input, take a
 * picture and then put the tab to sleep. Those answers arrive later, so the tab is found again by
 * id and its blockers are tested again each time. A separate bound on live pages acts at once
 * through rest(), without asking; it relies on the answers shownChanged() collected when tabs left
 * the screen. start() sets up the timer, the watch on the active tab and the memory monitor.
 */
#include "browser/TabSleep.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <algorithm>

#include "browser/Browser.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "pages/Page.h"
#include "pages/PageBuilder.h"
#include "pages/PageView.h"
#include "pages/ProcessDepartures.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

// The checks and the double negation yield a plain false where the page lacks the helper object.
constexpr const char* unsavedQuestion =
    "!!(window.__tolvaForms && window.__tolvaForms.unsaved && window.__tolvaForms.unsaved())";

// Any capture state but none counts, so a muted camera or microphone still keeps the tab awake.
bool onCall(PageView* page) {
  if (!page) return false;
  return webkit_web_view_get_camera_capture_state(page->webView()) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
         webkit_web_view_get_microphone_capture_state(page->webView()) != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
}

}  // namespace

TabSleep::TabSleep(Browser& browser, Clock& clock) : browser_(browser), clock_(clock) {}

// Ending the lifetime makes late page answers return without touching this object. The handler is
// disconnected before the reference is dropped because the monitor is shared and may live on,
// still holding `this`.
TabSleep::~TabSleep() {
  lifetime_.end();
  if (monitor_) {
    g_signal_handler_disconnect(monitor_, monitorHandler_);
    g_object_unref(monitor_);
  }
}

// A quarter of the threshold, held between 5 and 60: 8 gives 5, 100 gives 25 and 3600 gives 60.
// Without a threshold the 450 is cut to 60 as well.
double TabSleep::interval(double after) { return std::min(60.0, after > 0 ? std::max(after / 4, 5.0) : 450.0); }

double TabSleep::threshold() {
  auto after = Storage::defaults().number("sleep.after");
  return after && *after > 0 ? *after : defaultAfter;
}

void TabSleep::start() {
  if (started_) return;
  started_ = true;
  // Noted before the signal is connected, so the first change already knows which tab was left.
  shown_ = browser_.tabList.activeID();
  browser_.tabList.activeID.changed.connect(sigc::hide(sigc::mem_fun(*this, &TabSleep::shownChanged)));
  every_ = interval(Storage::defaults().number("sleep.after").value_or(0));
  arm();
  monitor_ = g_memory_monitor_dup_default();
  if (monitor_) {
    monitorHandler_ = g_signal_connect(monitor_, "low-memory-warning",
                                       G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer self) {
                                         static_cast<TabSleep*>(self)->pressure(level >= G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL);
                                       }),
                                       this);
  }
}

// The interval is fixed when the sweep starts; the threshold is read again at every sweep.
void TabSleep::arm() {
  // Each run arms the next one after its sweep.
  dozing_ = clock_.after(every_, [this] {
    sweep(0, true);
    arm();
  });
}

// A critical warning takes every tab that nothing blocks, whatever its idle time; a lesser one
// spares those touched within the last 300.
void TabSleep::pressure(bool critical) { sweep(critical ? 0 : 300, false); }

// The copies of the shared pointers keep the tabs alive while the caller's work changes the lists.
std::vector<std::shared_ptr<Tab>> TabSleep::candidates() const {
  std::vector<std::shared_ptr<Tab>> all = browser_.tabList.tabs();
  for (const auto& [space, record] : browser_.spaces.parked) all.insert(all.end(), record.tabs.begin(), record.tabs.end());
  return all;
}

std::shared_ptr<Tab> TabSleep::find(const std::string& id) const {
  for (auto& tab : candidates())
    if (tab->id() == id) return tab;
  return nullptr;
}

std::optional<std::string> TabSleep::blocker(const Tab& tab) const { return keptAwake(tab, false); }

std::optional<std::string> TabSleep::boundBlocker(const Tab& tab) const { return keptAwake(tab, true); }

// Returns the first reason that applies, or nothing when the tab may sleep. `bound` waives just
// two reasons, a bench tab and a page still loading, so the bound on live pages can reach those
// too.
std::optional<std::string> TabSleep::keptAwake(const Tab& tab, bool bound) const {
  if (browser_.tabList.activeID() && *browser_.tabList.activeID() == tab.id()) return "on screen";
  if (tab.pin()) return "pinned";
  if (!bound && tab.bench()) return "a bench tab";
  if (tab.isBlank()) return "blank";
  if (tab.isAsleep()) return "already asleep";
  if (!tab.built()) return "no page";
  if (!bound && tab.loading()) return "still loading";
  if (tab.noisy()) return "playing sound";
  if (tab.floating() || (browser_.floating() && *browser_.floating() == tab.id())) return "its video is out";
  if (onCall(dynamic_cast<PageView*>(tab.built()))) return "on a call";
  if (downloading && downloading(tab)) return "downloading";
  if (Tab* shown = browser_.current(); shown && shown->opener && *shown->opener == tab.id())
    return "the page on screen came from it";
  return std::nullopt;
}

void TabSleep::sweep(double idle, bool fromSetting) {
  if (!browser_.prefs().sleepsTabs.get()) return;
  // With `fromSetting` the idle time passed in is ignored and the stored threshold counts.
  double limit = fromSetting ? threshold() : idle;
  double now = clock_.wallNow();
  std::vector<std::shared_ptr<Tab>> victims;
  for (auto& tab : candidates())
    if (now - tab->touched >= limit && !blocker(*tab)) victims.push_back(tab);
  // The tabs untouched for longest go first.
  std::stable_sort(victims.begin(), victims.end(), [](const auto& a, const auto& b) { return a->touched < b->touched; });
  for (auto& tab : victims) sleep(*tab);
}

// Picks the free pages to give up, the longest untouched first, and turns to loading ones when the
// others run out. With five live and three allowed, two are wanted: if one settled page and one
// loading page are free, the settled one comes first. Fewer come back when too few are free, so
// the bound can stay exceeded.
std::vector<std::string> TabSleep::overBound(std::vector<Live> live, std::size_t most) {
  if (live.size() <= most) return {};
  std::size_t over = live.size() - most;
  std::stable_sort(live.begin(), live.end(), [](const Live& a, const Live& b) { return a.touched < b.touched; });
  std::vector<std::string> out;
  for (bool loading : {false, true})
    for (const auto& tab : live) {
      if (out.size() == over) return out;
      if (tab.free && tab.loading == loading) out.push_back(tab.id);
    }
  return out;
}

// A stored value below 1 is ignored, as keepBound() subtracts one from the result and an unsigned
// zero would wrap around. Fractions are cut off, so 2.7 counts as 2.
std::size_t TabSleep::mostAwake() {
  auto most = Storage::defaults().number("tabs.awake");
  return most && *most >= 1 ? static_cast<std::size_t>(*most) : defaultMostAwake;
}

// Several changes before the timer fires lead to a single pass, which runs outside the caller's
// own work.
void TabSleep::pagesChanged() {
  if (bound_.pending()) return;
  bound_ = clock_.after(0, [this] { keepBound(); });
}

void TabSleep::makeRoom(const Tab& coming) { keepBound(&coming); }

// Blocked pages may leave the bound exceeded, so the pages still live are counted after the pass.
// The count from ProcessDepartures goes into the decision as well.
bool TabSleep::roomToStart(const Tab& coming) {
  keepBound(&coming);
  std::size_t live = 0;
  for (auto& tab : candidates()) live += tab->built() && tab.get() != &coming;
  return roomBeside(live, ProcessDepartures::count(), mostAwake());
}

// Applies two limits in turn: one on all live pages, then one on free pages still loading. Unlike
// sweep(), it does not look at the sleepsTabs preference.
void TabSleep::keepBound(const Tab* coming) {
  std::vector<Live> live;
  for (auto& tab : candidates())
    if (tab->built() && tab.get() != coming) {
      // A page that opens another is in the midst of its own signal: it stays until that is done.
      const bool opening = coming && coming->opener && *coming->opener == tab->id();
      // The third field is `free`: every live page counts towards the bound, but one that is
      // blocked, holds typed input or is opening `coming` is not chosen.
      live.push_back({tab->id(), tab->touched, !boundBlocker(*tab) && !typed_.count(tab->id()) && !opening,
                      tab->loading()});
    }
  const std::size_t most = mostAwake();
  // A coming page takes one place: with a bound of 8, the others are brought down to 7.
  for (const auto& id : overBound(std::move(live), coming ? most - 1 : most))
    if (auto tab = find(id)) rest(*tab);
  // Gathered afresh, because the first pass may have put some of these pages to rest.
  std::vector<Live> unseen;
  for (auto& tab : candidates())
    if (tab->built() && tab.get() != coming && tab->loading() && !boundBlocker(*tab) && !typed_.count(tab->id()))
      unseen.push_back({tab->id(), tab->touched, true, true});
  for (const auto& id : overLoading(std::move(unseen), mostLoadingUnseen))
    if (auto tab = find(id)) rest(*tab);
}

std::vector<std::string> TabSleep::overLoading(std::vector<Live> live, std::size_t most) {
  std::erase_if(live, [](const Live& tab) { return !tab.free || !tab.loading; });
  return overBound(std::move(live), most);
}

// Tests no blockers and asks the page nothing, so the caller must have ruled those out.
void TabSleep::rest(Tab& tab) {
  // A page still on its first document has nothing to restore: the tab loads its address when shown.
  Page* page = tab.built();
  if (page && page->loading() && !page->canGoBack()) tab.unload();
  else tab.sleep({});
}

// The question is put as the tab leaves the screen because keepBound() cannot wait for an answer
// later.
void TabSleep::shownChanged() {
  auto left = shown_ ? find(*shown_) : nullptr;
  shown_ = browser_.tabList.activeID();
  if (shown_) typed_.erase(*shown_);  // asked again when it is left
  PageView* page = left ? dynamic_cast<PageView*>(left->built()) : nullptr;
  if (!page) return;
  auto alive = lifetime_.token();
  page->evaluate(unsavedQuestion, PageView::World::program,
                 [this, alive, id = left->id()](std::optional<nlohmann::json> answer, auto) {
                   // An answer that arrives once the tab is back on screen is dropped; leaving it
                   // again asks anew.
                   if (alive.expired() || (shown_ && *shown_ == id)) return;
                   if (answer && answer->is_boolean() && answer->get<bool>()) typed_.insert(id);
                   else typed_.erase(id);
                 });
}

void TabSleep::sleep(Tab& tab, std::function<void(const std::string&)> done) { sleep(tab, std::move(done), false); }

// `done` receives either the reason the tab stays awake or "asleep". It is not called when the tab
// has gone or this object has ended in the meantime.
void TabSleep::sleep(Tab& tab, std::function<void(const std::string&)> done, bool bound) {
  auto tell = [done](const std::string& text) {
    if (done) done(text);
  };
  if (auto reason = keptAwake(tab, bound)) {
    tell(*reason);
    return;
  }
  PageView* page = dynamic_cast<PageView*>(tab.built());
  // A page that is not a PageView cannot be asked, so it goes straight to the last step.
  if (!page) {
    finish(tab.id(), done, bound);
    return;
  }
  auto alive = lifetime_.token();
  // The callback keeps the id and not the reference, since the tab may be closed before the answer
  // comes.
  std::string id = tab.id();
  page->evaluate(unsavedQuestion, PageView::World::program,
                 [this, alive, id, done, tell, bound](std::optional<nlohmann::json> answer, auto) {
                   if (alive.expired()) return;
                   auto tab = find(id);
                   if (!tab) return;
                   // A missing or non-boolean answer counts as nothing typed, so a page that gives
                   // none can still sleep.
                   if (answer && answer->is_boolean() && answer->get<bool>()) {
                     tell("holding something typed");
                     return;
                   }
                   // The tab may have been shown or started playing while the page was answering.
                   if (auto reason = keptAwake(*tab, bound)) {
                     tell(*reason);
                     return;
                   }
                   finish(id, done, bound);
                 });
}

void TabSleep::finish(const std::string& id, std::function<void(const std::string&)> done, bool bound) {
  auto tab = find(id);
  if (!tab) return;
  auto alive = lifetime_.token();
  // Both ways out of this method end here, so the last test of the blockers covers tabs with and
  // without a picture.
  auto last = [this, alive, id, done, bound](std::vector<std::uint8_t> picture) {
    if (alive.expired()) return;
    auto tab = find(id);
    if (!tab) return;
    // Snapshots are asynchronous: the tab may have been shown or started sound meanwhile.
    if (auto reason = keptAwake(*tab, bound)) {
      if (done) done(*reason);
      return;
    }
    tab->sleep(std::move(picture));
    if (done) done("asleep");
  };
  PageView* page = dynamic_cast<PageView*>(tab->built());
  if (!page) {
    last({});
    return;
  }
  // A failed snapshot passes an empty picture and the tab still goes to sleep.
  page->snapshot([last](std::optional<std::vector<std::uint8_t>> jpeg) { last(jpeg.value_or(std::vector<std::uint8_t>{})); });
}

}  // namespace tolva
