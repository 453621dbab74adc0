/*
 * Runs a tab's life around a page that may not exist: building it on first need, mirroring its
 * signals into the published fields, putting it to sleep and bringing it back. A load goes through
 * queue, which parks the address in waiting_ until start is called, or reaches the page at once
 * when there is no starter or the page already has its process. A sleeping tab is marked by
 * pending, with its history in memory and its snapshot in picture; wake uses all three. Sleeping,
 * unloading, recovering and disposing all drop the page through closePage.
 */
#include "pages/Tab.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Address.h"
#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/ShownText.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "core/UrlBits.h"
#include "pages/DisplaySlots.h"
#include "pages/ExtensionCrossing.h"
#include "pages/Page.h"
#include "pages/PageStarter.h"
#include "pages/SiteZoom.h"
#include "pages/TabIcons.h"
#include "pages/TabViewListener.h"

namespace tolva {


namespace {

// How long the sleep snapshot may stay over a waking page at most.
constexpr double coverLimit = 4.0;

// Trims Unicode white space at both ends, which a byte-wise isspace would miss or misread. A
// malformed or cut-off sequence stops the scan, so broken bytes are kept for the caller to reject.
std::string trimmed(const std::string& text) {
  const char* start = text.c_str();
  const char* end = start + text.size();
  while (start < end) {
    gunichar c = g_utf8_get_char_validated(start, end - start);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
    start = g_utf8_next_char(start);
  }
  while (end > start) {
    const char* prev = g_utf8_find_prev_char(start, end);
    if (!prev) break;
    gunichar c = g_utf8_get_char_validated(prev, end - prev);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) break;
    end = prev;
  }
  return std::string(start, end);
}

}  // namespace

Tab::Tab(Privacy privacy, Purpose purpose, std::shared_ptr<PageConfiguration> configuration)
    : Tab(privacy, purpose, std::move(configuration), Clock::main()) {}

Tab::Tab(Privacy privacy, Purpose purpose, std::shared_ptr<PageConfiguration> configuration, Clock& clock)
    : id_(Space::newID()),
      shy_(privacy == Privacy::isPrivate),
      bench_(purpose == Purpose::bench),
      configuration_(configuration ? std::move(configuration) : makeConfiguration(privacy, std::nullopt, nullptr)),
      clock_(&clock) {
  touched = clock.wallNow();
}

Tab::~Tab() {
  // No announcements from a tab that is going away: observers may already be gone.
  for (auto& c : watch_) c.disconnect();
  built_.reset();
}

std::shared_ptr<PageConfiguration> Tab::makeConfiguration(Privacy privacy, std::optional<std::string> space,
                                                          std::shared_ptr<PageConfiguration::Store> store) {
  bool isPrivate = privacy == Privacy::isPrivate;
  auto config = std::make_shared<PageConfiguration>();
  config->isPrivate = isPrivate;
  if (!store) {
    store = std::make_shared<PageConfiguration::Store>();
    store->persistent = !isPrivate;
    if (!isPrivate) store->space = std::move(space);
  }
  config->store = std::move(store);
  return config;
}

void Tab::resetZoom() {
  Page* shown = page();
  if (!shown) return;
  std::string host = address() ? UrlBits::host(*address()) : "";
  if (auto applied = SiteZoom::set(*shown, 1.0, host, isPrivate(), Storage::defaults())) {
    zoom.set(*applied);
    if (viewListener_) viewListener_->zoomChanged(*this, *applied);
  }
}

void Tab::toggleMuted() {
  muted.set(!muted());
  // A sleeping tab only keeps the choice; its page takes it when built.
  if (auto* shown = built()) shown->setMuted(muted());
}

void Tab::holdFirstPage(std::unique_ptr<Page> page) { held_ = std::move(page); }

std::unique_ptr<Page> Tab::takeHeldPage() { return std::move(held_); }

Page* Tab::page() {
  if (!built_ && maker_) {
    // built_ is set before attach connects the signals, since the handlers read from built_ rather
    // than from the page passed in.
    built_ = maker_(*this);
    if (built_) attach(*built_);
  }
  return built_.get();
}

void Tab::attach(Page& page) {
  page.setMuted(muted());
  watch_.push_back(page.titleChanged.connect([this] {
    if (built_) title.set(ShownText::plain(built_->title()));
  }));
  watch_.push_back(page.urlChanged.connect([this] {
    if (!built_) return;
    auto url = built_->url();
    // An empty URL is the engine between documents, not a blank tab; a page gone to about:blank keeps the
    // address the person knows it by.
    if (url.empty() || url == "about:blank") return;
    const std::string before = address() ? UrlBits::host(*address()) : std::string();
    address.set(url);
    if (UrlBits::host(url) != before) refreshIcon();
  }));
  watch_.push_back(page.progressChanged.connect([this] {
    if (built_) progress.set(built_->progress());
  }));
  watch_.push_back(page.loadingChanged.connect([this] {
    if (built_) loading.set(built_->loading());
  }));
  watch_.push_back(page.historyChanged.connect([this] {
    if (!built_) return;
    canGoBack.set(built_->canGoBack());
    canGoForward.set(built_->canGoForward());
  }));
  watch_.push_back(page.audioChanged.connect([this] {
    if (built_) noisy.set(built_->playingAudio());
  }));
}

bool Tab::needsLoad() const {
  if (!address()) return false;
  if (!built_) return true;
  auto url = built_->url();
  if (url.empty()) return true;
  // A blank page under a tab with an address needs a load, unless pending is set: then the address
  // is left for wake to load.
  if (url == "about:blank") return !pending.has_value();
  return false;
}

std::string Tab::shownTitle() const {
  if (name() && !name()->empty()) return *name();
  if (popup && address()) {
    auto host = UrlBits::host(*address());
    if (!host.empty()) return host.rfind("www.", 0) == 0 ? host.substr(4) : host;
  }
  if (!title().empty()) return title();
  if (!address()) return tr("New Tab");
  return Address::shortTitle(*address());
}

void Tab::go(const std::string& url) {
  // An address that belongs to another extension than the current one is handed over whole: cross
  // takes it, and go itself changes nothing of the tab's state.
  if (crossing_) {
    std::optional<std::string> current;
    if (built_ && !built_->url().empty()) current = built_->url();
    else current = address();
    if (current && crossing_->extensionOf(*current) != crossing_->extensionOf(url)) {
      crossing_->cross(*this, url);
      return;
    }
  }
  address.set(url);
  title.set("");
  failure.set(std::nullopt);
  if (reading() != 0) reading.set(0);
  clearCover(0);
  // Both must be empty before load: pending marks a sleeping tab, and with history left in memory
  // a queued start would restore the old pages instead of loading this address.
  pending.reset();
  memory.clear();
  lastY = 0;
  refreshIcon();
  load(url);
}

void Tab::load(const std::string& url) {
  if (queue(url) || !roomToStart(url)) return;
  if (auto* p = page()) p->load(url);
}

bool Tab::roomToStart(const std::string& url) {
  // The engine starts a page's process with its first load; one that could not start would take the
  // program down with it, so the page fails alone instead.
  if (DisplaySlots::roomForOneMore()) return true;
  failure.set(LoadFailure{LoadFailure::couldNotStart, url});
  return false;
}

void Tab::open(Page& p, const std::string& url) {
  if (!memory.empty()) p.restoreInteractionState(memory);
  else p.load(url);
  memory.clear();
}

bool Tab::queue(const std::string& url) {
  // A page sent anywhere before, or one the engine made for a window another page opened, has its process.
  if (!starter_ || held_ || (built_ && built_->started())) return false;
  // A tab asks for its turn once: a second address replaces the waiting one without asking again,
  // and start loads the latest.
  const bool asked = waiting_.has_value();
  waiting_ = url;
  if (!loading()) loading.set(true);
  if (!asked) starter_->ask(*this);
  return true;
}

void Tab::start() {
  if (!waiting_) return;
  // Taken out before the load, so the tab counts as no longer queued while its page is built, and
  // a repeated start does nothing.
  const std::string url = *std::exchange(waiting_, std::nullopt);
  if (loading()) loading.set(false);
  if (!roomToStart(url)) return;
  if (Page* p = page()) open(*p, url);
}

// The address moves from waiting_ to pending, which turns a queued tab into a sleeping one; memory
// is untouched, so a later wake can still restore its history.
void Tab::putOff() {
  if (!waiting_) return;
  pending = std::exchange(waiting_, std::nullopt);
  if (loading()) loading.set(false);
}

void Tab::reload() {
  if (wake()) return;
  if (needsLoad()) {
    load(*address());
    return;
  }
  if (auto* p = page()) p->reload();
}

bool Tab::wake() {
  if (!pending) return false;
  std::string url = *pending;
  pending.reset();
  stale = false;
  failure.set(std::nullopt);
  // The cover goes after coverLimit even if no one calls clearCover, so a page that stays empty
  // can't hide behind its snapshot.
  if (!picture.empty()) {
    covered.set(true);
    coverEnds_ = clock_->now() + coverLimit;
    coverTimer_ = clock_->after(coverLimit, [this] { covered.set(false); });
  }
  // What it kept stays with it until its page starts.
  if (queue(url)) return true;
  if (Page* p = page()) open(*p, url);
  else memory.clear();
  return true;
}

void Tab::revisit() {
  // Shown while its start waits: it asks again, now as the tab on screen.
  if (waiting_ && starter_) {
    starter_->ask(*this);
    return;
  }
  if (stale) {
    recover();
    return;
  }
  // Past this test the tab has an address, so it can be dereferenced below. A failed or loading
  // tab is left alone, and a sleeping one is for wake.
  if (isBlank() || isAsleep() || loading() || failure()) return;
  if (!built_ || built_->url().empty() || built_->url() == "about:blank") load(*address());
}

void Tab::clearCover(double seconds) {
  if (!covered()) return;
  if (seconds <= 0) {
    coverTimer_.cancel();
    covered.set(false);
    return;
  }
  // The earlier end wins. Woken at 10, the cover ends at 14; clearCover(1) at 11 moves that to 12;
  // clearCover(3) at 11.5 would mean 14.5 and is ignored.
  const double ends = clock_->now() + seconds;
  if (coverTimer_.pending() && ends >= coverEnds_) return;
  coverEnds_ = ends;
  coverTimer_ = clock_->after(seconds, [this] { covered.set(false); });
}

void Tab::recover() {
  stale = false;
  failure.set(std::nullopt);
  if (!address()) return;
  closePage();
  load(*address());
}

void Tab::sleep(std::vector<std::uint8_t> snapshot) {
  if (!address()) return;
  // A tab waiting to start keeps what it kept when it last slept.
  if (!waiting_) memory = built_ ? built_->interactionState() : std::vector<std::uint8_t>{};
  pending = address();
  picture = std::move(snapshot);
  // Last, because it destroys the page whose history was just read and empties waiting_, which was
  // tested above.
  closePage();
}

// Unlike sleep, it keeps neither history nor snapshot, so waking loads the address afresh and
// without a cover. noisy is reset by hand because closePage cuts the signals that would have
// reported the silence.
void Tab::unload() {
  if (address()) pending = address();
  memory.clear();
  picture.clear();
  if (reading() != 0) reading.set(0);
  lastY = 0;
  if (noisy()) noisy.set(false);
  stale = false;
  closePage();
}

std::vector<std::uint8_t> Tab::history() const {
  return built_ ? built_->interactionState() : memory;
}

void Tab::closePage() {
  // The order matters: the connections are cut first so the signals of a stopping page don't reach
  // the tab, and built_ is emptied before stop, so code called meanwhile sees no page. loading
  // then has to be cleared by hand, as no signal will do it.
  for (auto& c : watch_) c.disconnect();
  watch_.clear();
  if (std::exchange(waiting_, std::nullopt) && starter_) starter_->forget(*this);
  auto page = std::move(built_);
  if (page) page->stop();
  page.reset();
  if (loading()) loading.set(false);
}

void Tab::dispose() {
  viewListener_ = nullptr;
  elementPicker_ = nullptr;
  closePage();
}

void Tab::preset(const std::string& url, const std::string& text, const std::optional<std::string>& label) {
  address.set(url);
  title.set(ShownText::plain(text));
  name.set(label);
  pending = url;
  refreshIcon();
}

void Tab::adopt(const std::string& url) {
  address.set(url);
  failure.set(std::nullopt);
  refreshIcon();
}

void Tab::keepShownPage() {
  // A newer load under way speaks for itself.
  if (!built_ || built_->loading()) return;
  const std::string url = built_->url();
  if (url.empty() || url == "about:blank") {
    if (!pending) address.set(std::nullopt);
  } else {
    address.set(url);
  }
  title.set(ShownText::plain(built_->title()));
  if (loading()) loading.set(false);
  refreshIcon();
}

double Tab::readingFraction(double y, double max) {
  // Written as negations so that NaN also gives 0. For y 150 of 200 the result is floor(75) / 100
  // = 0.75, and a y past max is held at 1.
  if (!(max > 0) || !(y > 0)) return 0;
  // Multiply before dividing and allow for the last bit of rounding, so 29 of 100 is 0.29, not 0.28.
  double hundredths = std::floor(std::min(100.0 * y / max, 100.0) + 1e-9);
  return hundredths / 100.0;
}

void Tab::scrolled(double y, double max) {
  double fraction = readingFraction(y, max);
  if (fraction != reading()) reading.set(fraction);
  double previous = lastY;
  lastY = y;
  if (viewListener_) viewListener_->scrolled(*this, y, y - previous);
}

void Tab::refreshIcon() {
  if (!address()) return;
  std::string key = UrlBits::host(*address());
  if (key.empty()) return;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  Icon found;
  if (icons_) {
    // With dark icons on, example.org@dark is tried before example.org; with neither found, the
    // empty icon replaces the old one.
    if (icons_->dark()) found = icons_->icon(key + "@dark");
    if (!found) found = icons_->icon(key);
  }
  icon.set(found);
}

std::string Tab::pinLabelFrom(const std::string& text) {
  std::string t = trimmed(text);
  if (t.empty() || !g_utf8_validate(t.c_str(), static_cast<gssize>(t.size()), nullptr)) return {};
  glong chars = g_utf8_strlen(t.c_str(), static_cast<gssize>(t.size()));
  std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
  pango_get_log_attrs(t.c_str(), static_cast<int>(t.size()), -1, pango_language_get_default(), attrs.data(),
                      static_cast<int>(attrs.size()));
  glong cut = chars;
  // Position 0 is the start, so the search begins at 1. For e, a combining accent and t, position
  // 1 is inside the accented letter and 2 is a cursor position, so both code points are kept.
  for (glong i = 1; i <= chars; ++i) {
    if (attrs[static_cast<size_t>(i)].is_cursor_position) {
      cut = i;
      break;
    }
  }
  const char* end = g_utf8_offset_to_pointer(t.c_str(), cut);
  std::string first(t.c_str(), end);
  // Upper-casing may lengthen the text: ß becomes SS.
  gchar* upper = g_utf8_strup(first.c_str(), static_cast<gssize>(first.size()));
  std::string out = upper;
  g_free(upper);
  return out;
}

void Tab::setPinLabel(const std::string& text) {
  auto label = pinLabelFrom(text);
  // Blank or malformed text leaves pin as it was.
  if (!label.empty()) pin.set(label);
}

}  // namespace tolva
