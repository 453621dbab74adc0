/*
 * Requests from the socket server arrive at handle, which arms a watchdog timer, finds the command
 * in a fixed table and lets it answer through a reply that works only once. Commands come back
 * here to resolve a tab id, to get its page a place and a size to draw at, and to run delayed
 * work. The browser is reached through a borrowed host pointer that may turn null between two
 * turns of the main loop, so delayed steps look up the host and the page again. Delayed work also
 * holds a weak token and is dropped once the bench is destroyed.
 */
#include "bench/Bench.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "bench/BenchBookmarks.h"
#include "bench/BenchConsent.h"
#include "bench/BenchElements.h"
#include "bench/BenchExtensions.h"
#include "bench/BenchField.h"
#include "bench/BenchFilm.h"
#include "bench/BenchHost.h"
#include "bench/BenchKeys.h"
#include "bench/BenchLittle.h"
#include "bench/BenchPages.h"
#include "bench/BenchPeek.h"
#include "bench/BenchPull.h"
#include "bench/BenchPicture.h"
#include "bench/BenchPointer.h"
#include "bench/BenchRoom.h"
#include "bench/BenchServer.h"
#include "bench/BenchSite.h"
#include "bench/BenchSpace.h"
#include "bench/BenchState.h"
#include "bench/BenchStrip.h"
#include "bench/BenchTabs.h"
#include "bench/BenchWindow.h"
#include "core/JsonOut.h"
#include "core/Storage.h"

using nlohmann::json;

namespace tolva {

namespace {

using Command = void (*)(Bench&, const json&, const Bench::Reply&);

struct Entry {
  const char* name;
  bool listed;
  const char* gate;  // the refusal outside a test run; nullptr when the command works in every run
  Command run;
};

void consentCommand(Bench& bench, const json& request, const Bench::Reply& reply);

// Dispatch order. Commands without a body answer that they are not available yet.
const std::vector<Entry>& table() {
  // Searched from the top by exact, case-sensitive name, so the first match wins. A name added
  // here is not reported to clients until listedCommands has it too, since the two lists are kept
  // by hand.
  static const std::vector<Entry> entries = {
      {"tabs", true, nullptr, &BenchTabs::tabs},
      {"open", true, nullptr, &BenchTabs::open},
      {"go", true, nullptr, &BenchTabs::go},
      {"close", true, nullptr, &BenchTabs::close},
      {"wait", true, nullptr, &BenchTabs::wait},
      {"sleep", true, nullptr, &BenchTabs::sleep},
      {"select", true, "select only works on a --test run — it would take your window over", &BenchTabs::select},
      {"text", true, nullptr, &BenchPages::text},
      {"eval", true, nullptr, &BenchPages::eval},
      {"html", false, "html only works on a --test run — it would replace your page", &BenchPages::html},
      {"tap", false, "tap only works on a --test run — it would click in your page", &BenchElements::tap},
      {"click", true, nullptr, &BenchElements::click},
      {"type", true, nullptr, &BenchElements::type},
      {"submit", true, nullptr, &BenchElements::submit},
      {"shot", true, nullptr, &BenchPages::shot},
      {"probe", true, nullptr, &BenchState::probe},
      {"press", false, "press only works on a --test run — it would press keys in your browser", &BenchKeys::press},
      {"key", true, "key only works on a --test run — it would type into your page", &BenchKeys::key},
      {"resize", true, "resize only works on a --test run — it would move your window", &BenchWindow::resize},
      {"hit", true, nullptr, &BenchPointer::hit},
      {"field", true, "field only works on a --test run — it would type into your browser", &BenchField::field},
      {"bookmark", true, "bookmark only works on a --test run — it would load a page in your tab", &BenchBookmarks::bookmark},
      {"menu", true, "menu only works on a --test run", &BenchBookmarks::menu},
      {"keyeq", true, "keyeq only works on a --test run", &BenchKeys::keyeq},
      {"peek", false, "peek only works on a --test run", &BenchPeek::peek},
      {"pull", true, "pull only works on a --test run", &BenchPull::pull},
      {"place", true, nullptr, &BenchWindow::place},
      {"window", true, "window only works on a --test run", &BenchWindow::window},
      {"pages", true, "pages only works on a --test run", &BenchWindow::pages},
      {"picture", true, "picture only works on a --test run", &BenchPicture::picture},
      {"film", true, "film only works on a --test run", &BenchFilm::film},
      {"strip", true, nullptr, &BenchStrip::strip},
      {"consent", true, "consent only works on a --test run", &consentCommand},
      {"fold", true, "fold only works on a --test run", &BenchSite::fold},
      {"little", true, nullptr, &BenchLittle::little},
      {"site", true, nullptr, &BenchSite::site},
      {"column", true, nullptr, &BenchStrip::column},
      {"space", true, "space only works on a --test run", &BenchSpace::space},
      // It changes the user's own window and settings, so only a test run may use it.
      {"ui", true, "ui only works on a --test run — it would change your window and settings", &BenchState::ui},
      {"extensions", false, nullptr, &BenchExtensions::list},
      {"ext-add", false, nullptr, &BenchExtensions::add},
      {"ext-folder", false, nullptr, &BenchExtensions::folder},
      {"ext-press", false, nullptr, &BenchExtensions::press},
      {"ext-remove", false, nullptr, &BenchExtensions::remove},
      {"ext-reload", false, nullptr, &BenchExtensions::reload},
      {"ext-page", false, nullptr, &BenchExtensions::page},
      {"ext-popup", false, nullptr, &BenchExtensions::popup},
      {"ext-menu", false, nullptr, &BenchExtensions::menu},
      {"ext-pin", false, nullptr, &BenchExtensions::pin},
      {"ext-shot", false, nullptr, &BenchExtensions::shot},
      {"ext-answer", false, "only in a test run", &BenchExtensions::answer},
      {"ext-enable", false, nullptr, &BenchExtensions::enable},
  };
  return entries;
}

// An action other than grant or revoke, or none at all, changes nothing, which makes the command a
// plain query with equal before and after values.
void consentCommand(Bench&, const json& request, const Bench::Reply& reply) {
  const bool before = BenchConsent::has();
  const auto action = Bench::text(request, "action");
  if (action == "grant") BenchConsent::grant();
  else if (action == "revoke") BenchConsent::revoke();
  reply({{"before", before}, {"after", BenchConsent::has()}});
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, so each char goes through unsigned char first. Tab
  // ids and requested prefixes both pass through here, which is what makes their comparison ignore
  // case.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// WebKit draws, and pictures, only a page that is shown at a size.
bool hasSize(WebKitWebView* page) {
  GtkWidget* view = GTK_WIDGET(page);
  return gtk_widget_get_mapped(view) && gtk_widget_get_width(view) > 0 && gtk_widget_get_height(view) > 0;
}

// Carries the tab's id instead of a page pointer, because the tab may close between two polls. The
// deadline is on the clock of Bench::now, in seconds.
struct SizedWait {
  Bench* bench;
  std::string id;
  double deadline;
  std::function<void(WebKitWebView*)> then;
};

// Looks every 20 ms until the page is gone, has a size or the deadline passes, then calls back
// with whatever it found, null included. Each scheduled poll holds a share of the wait, so the
// state lives as long as the polling. If the bench is destroyed meanwhile, the callback is dropped
// without being called.
void pollSized(const std::shared_ptr<SizedWait>& wait) {
  Bench& bench = *wait->bench;
  WebKitWebView* page = bench.host() ? bench.host()->page(wait->id) : nullptr;
  if (!page || hasSize(page) || Bench::now() >= wait->deadline) return wait->then(page);
  bench.later(20, [wait] { pollSized(wait); });
}

}  // namespace

Bench::Bench() = default;

// Stops the server only and leaves the tabs alone, unlike stop(). The alive token goes with the
// members, and timers still queued then find it expired.
Bench::~Bench() {
  if (server_) server_->stop();
}

Bench& Bench::shared() {
  static Bench* bench = new Bench();  // lives for the process, like the main loop it serves
  return *bench;
}

std::filesystem::path Bench::socketPath() const { return Storage::supportFolder() / "bench.sock"; }

bool Bench::start(BenchHost& host) { return start(host, socketPath()); }

bool Bench::start(BenchHost& host, const std::filesystem::path& socket) {
  // While running, a second start keeps the first host and socket, even when it is given others.
  if (running()) return true;
  host_ = &host;
  // The server is made once and used again after a stop. Its handler captures this, which holds
  // because the bench owns the server.
  if (!server_) {
    server_ = std::make_unique<BenchServer>([this](const json& request, BenchServer::Reply reply) {
      handle(request, std::move(reply));
    });
  }
  if (!server_->start(socket)) {
    g_warning("%s", server_->problem().c_str());
    return false;
  }
  return true;
}

bool Bench::running() const { return server_ && server_->running(); }

const std::string& Bench::problem() const {
  // The result is a reference, so the empty answer needs storage that outlives the call.
  static const std::string none;
  return server_ ? server_->problem() : none;
}

void Bench::stop() {
  if (!running()) return;
  server_->stop();
  if (!host_) return;
  // The ids are gathered before any tab is closed, since closing changes the tab list. The server
  // is stopped first, so no request can open another bench tab in between.
  std::vector<std::string> benchTabs;
  for (const auto& id : host_->tabs()) {
    auto state = host_->tab(id);
    if (state && state->bench) benchTabs.push_back(id);
  }
  for (const auto& id : benchTabs) BenchTabs::closeTab(*this, id);
}

void Bench::forget(BenchHost& host) {
  // A host other than the one being served is ignored, so a late goodbye from an old one cannot
  // cut off its successor.
  if (host_ == &host) host_ = nullptr;
}

const std::vector<std::string>& Bench::listedCommands() {
  // The order scripts have always seen, which is not the dispatch order.
  static const std::vector<std::string> names = {
      "tabs", "open", "go", "close", "wait", "sleep", "select", "text", "eval", "click", "type", "submit",
      "shot", "probe", "key", "resize", "hit", "film", "window", "pages", "picture", "place", "field", "bookmark",
      "menu", "keyeq", "pull", "space", "strip", "column", "fold", "consent", "site", "little", "ui"};
  return names;
}

// A wait gets five seconds beyond its own time, so that its own answer can come before the
// watchdog's: 10 seconds gives 15, and no number gives 35. Other commands get 25. A wait of 5000
// is cut to 3600, and one of -10 gives -5, raised to 0.
double Bench::watchdogLimit(const json& request) {
  double limit = 25.0;
  auto it = request.find("do");
  if (it != request.end() && it->is_string() && it->get<std::string>() == "wait") {
    auto seconds = number(request, "seconds");
    limit = seconds ? *seconds + 5.0 : 35.0;
  }
  // A huge or negative limit must neither overflow the timer nor the reply's number.
  if (!std::isfinite(limit)) limit = maxWait();
  return std::clamp(limit, 0.0, maxWait());
}

json Bench::answerLate(double limit) {
  // Fractions are cut off, so a limit of 12.5 is reported as 12 s.
  return {{"error", "no answer within " + std::to_string(static_cast<long long>(std::trunc(limit))) + " s"}};
}

// A value of the wrong type counts as missing, here and in the two readers below, so callers have
// one case to handle and the JSON library does not throw on a mismatch.
std::optional<std::string> Bench::text(const json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> Bench::number(const json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> Bench::boolean(const json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

void Bench::handle(const json& request, Reply reply) {
  // One answer per request, whether the command's or the watchdog's comes first.
  auto answered = std::make_shared<bool>(false);
  // The reply and its flag are shared because the wrapper is copied into both the timer and the
  // command, and all copies must see the same flag.
  auto once = std::make_shared<Reply>(std::move(reply));
  Reply wrapped = [answered, once](const json& value) {
    if (*answered) return;
    *answered = true;
    (*once)(value);
  };
  // The timer is armed before dispatch, so a command that never answers still gets one. It fires
  // on the main loop, so a command that blocks the loop delays it. It is not cancelled by an
  // earlier answer: it runs out, finds the flag set and does nothing, and its copy of the reply
  // lives until then.
  const double limit = watchdogLimit(request);
  auto* late = new Reply([wrapped, limit](const json&) { wrapped(answerLate(limit)); });
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit * 1000.0),
      [](gpointer data) -> gboolean {
        (*static_cast<Reply*>(data))(json());
        return G_SOURCE_REMOVE;
      },
      late, [](gpointer data) { delete static_cast<Reply*>(data); });

  if (!host_) {
    wrapped({{"error", "no browser"}});
    return;
  }
  // A missing or non-string command becomes an empty name, which matches no entry and ends in the
  // unknown-command reply.
  const std::string name = text(request, "do").value_or("");
  for (const auto& entry : table()) {
    if (name != entry.name) continue;
    // The gate is checked before the command runs, so a refused command has no effect at all.
    if (entry.gate && !Storage::isProbe()) {
      wrapped({{"error", entry.gate}});
      return;
    }
    entry.run(*this, request, wrapped);
    return;
  }
  wrapped({{"error", "unknown command “" + name + "”"}, {"commands", listedCommands()}});
}

// With tabs 3fa1 and 3fb2, the prefix 3F finds the first in the host's order and 3FB the second.
// Outside a test run, a tab that is not a bench tab is passed over and the search goes on, so a
// bench tab further down can still match.
std::optional<std::string> Bench::tabFor(const json& request) const {
  auto wanted = text(request, "id");
  if (!wanted || !host_) return std::nullopt;
  const std::string prefix = lower(*wanted);
  // Every id starts with the empty prefix, so it would pick an arbitrary tab.
  if (prefix.empty()) return std::nullopt;
  const bool probe = Storage::isProbe();
  for (const auto& id : host_->tabs()) {
    if (lower(id).rfind(prefix, 0) != 0) continue;
    auto state = host_->tab(id);
    if (!state || (!probe && !state->bench)) continue;
    return id;
  }
  return std::nullopt;
}

json Bench::noTab(const json& request) {
  return {{"error", "no tab “" + text(request, "id").value_or("") + "” — see tabs"}};
}

// Parses the written text instead of building the object separately, so both forms of the record
// have the same fields.
json Bench::tabRecord(const std::string& id) const {
  std::string text;
  writeTabRecord(text, id, host_ && host_->activeTab() == id);
  return json::parse(text);
}

void Bench::writeTabRecord(std::string& out, const std::string& id, bool active) const {
  std::optional<BenchHost::TabState> state = host_ ? host_->tab(id) : std::nullopt;
  // An unknown tab or a missing host yields a record with default values, so its keys are the same
  // in either case.
  const BenchHost::TabState tab = state.value_or(BenchHost::TabState{});
  const char* view = nullptr;
  if (host_)
    if (WebKitWebView* page = host_->builtPage(id)) view = webkit_web_view_get_uri(page);
  const auto flag = [&out](std::string_view key, bool value) {
    JsonOut::key(out, key);
    JsonOut::boolean(out, value);
  };
  const auto text = [&out](std::string_view key, std::string_view value) {
    JsonOut::key(out, key);
    JsonOut::string(out, value);
  };
  out += '{';
  // The shortened, lower-case id can be sent back as it is, because tabFor accepts prefixes in any
  // case.
  text("id", lower(id.substr(0, 8)));
  text("url", tab.address);
  text("title", tab.title);
  text("name", tab.name);
  flag("loading", tab.loading);
  flag("hollow", tab.needsLoad);
  // This is the address WebKit reports for the built page, while url is the one the tab holds, so
  // the two can differ. It is empty without a built page or when WebKit has no address.
  text("view", view ? view : "");
  flag("bench", tab.bench);
  flag("active", active);
  flag("asleep", tab.asleep);
  flag("waiting", tab.waiting);
  flag("shy", tab.isPrivate);
  flag("noisy", tab.noisy);
  flag("muted", tab.muted);
  flag("extensions", tab.extensions);
  flag("pinned", tab.pinned);
  flag("stale", tab.stale);
  JsonOut::key(out, "process");
  if (tab.process) JsonOut::number(out, *tab.process);
  else out += "null";
  out += '}';
}

BenchRoom& Bench::room() {
  if (!room_) room_ = std::make_unique<BenchRoom>();
  return *room_;
}

// A null result means the request has been answered already, so the caller only has to return.
WebKitWebView* Bench::roomedPage(const std::string& id, const nlohmann::json& request, const Reply& reply) {
  makeRoom(id);
  WebKitWebView* page = host_ ? host_->page(id) : nullptr;
  if (!page) reply(noTab(request));
  return page;
}

void Bench::makeRoom(const std::string& id) {
  if (!host_) return;
  auto state = host_->tab(id);
  // Only bench tabs are placed here; the pages of other tabs are left where they are.
  if (!state || !state->bench) return;
  WebKitWebView* page = host_->page(id);
  if (!page) return;
  // The test is true for a view that some open tab still has as its built page. It runs on every
  // call that gets this far, even when the page needs no place itself.
  if (room_) room_->prune([this](WebKitWebView* view) {
    for (const auto& tab : host_->tabs())
      if (host_->builtPage(tab) == view) return true;
    return false;
  });
  if (gtk_widget_get_parent(GTK_WIDGET(page))) return;  // a window shows it already
  room().take(page);
}

// A page that has a size, or is gone, is reported before this returns; otherwise the callback
// comes later from the main loop. The five seconds count from here, so the wait for an idle turn
// uses up part of them.
void Bench::whenSized(const std::string& id, std::function<void(WebKitWebView*)> then) {
  makeRoom(id);
  WebKitWebView* page = host_ ? host_->page(id) : nullptr;
  if (!page || hasSize(page)) {
    then(page);
    return;
  }
  auto wait = std::make_shared<SizedWait>(SizedWait{this, id, now() + 5.0, std::move(then)});
  // After the loop's idle turn the window has hosted what it is going to host; an unplaced page then
  // goes to the room, whoever opened its tab.
  whenIdle(now(), [wait](double) {
    Bench& bench = *wait->bench;
    // Both the page and its parent are checked afresh, since the tab may have closed or a window
    // may have taken the page since the request. A GTK widget has one parent at most, so only a
    // page without one goes to the room.
    WebKitWebView* page = bench.host_ ? bench.host_->page(wait->id) : nullptr;
    if (page && !gtk_widget_get_parent(GTK_WIDGET(page))) bench.room().take(page);
    pollSized(wait);
  });
}

// The destroy callback frees the job whether or not the work ran. Work dropped because the bench
// is gone gives no sign, so nothing may depend on it for cleanup.
void Bench::later(unsigned ms, std::function<void()> work) {
  struct Job {
    std::weak_ptr<int> alive;
    std::function<void()> work;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (!job->alive.expired()) job->work();
        return G_SOURCE_REMOVE;
      },
      new Job{token(), std::move(work)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

// Microseconds become seconds. The clock does not follow changes to the system time, so
// differences and deadlines hold.
double Bench::now() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

// With a start of 12.00 and the loop idle at 12.05, the callback gets about 50. A loop that stays
// busy puts it off with no upper bound.
void Bench::whenIdle(double start, std::function<void(double)> then) {
  struct Job {
    std::weak_ptr<int> alive;
    double start;
    std::function<void(double)> then;
  };
  // Below every other source of the loop, redraws included: it runs when nothing else is waiting.
  g_idle_add_full(
      G_PRIORITY_LOW, [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (!job->alive.expired()) job->then((now() - job->start) * 1000.0);
        return G_SOURCE_REMOVE;
      },
      new Job{token(), start, std::move(then)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

}  // namespace tolva
