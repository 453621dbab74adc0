/*
 * Answers the downloads calls of extensions from the browser's own downloads list. A request
 * reserves an id and waits in asked_; once a running download shows the same address, adoptStarted
 * moves the id to started_, and when that download finishes it promises the id to the destination
 * path. Searching, opening and showing then work on the list's kept records, found by those ids.
 * The changes arrive through a signal, so each call first makes sure its browser is the one
 * watched.
 */
#include "browser/extension_calls/DownloadCalls.h"

#include <glib.h>

#include <algorithm>
#include <ctime>

#include "browser/Browser.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"
#include "core/Download.h"
#include "core/Preferences.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/Tab.h"
#include "places/DownloadList.h"
#include "platform/DesktopFiles.h"
#include "platform/RunnableFiles.h"
#include "core/Clock.h"

using nlohmann::json;

namespace tolva {

namespace {

// GLib gives null for a path that isn't absolute, which comes out as "" here; g_free accepts null.
std::string fileUri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// Lowercased so that "HTTPS" compares equal to "https"; "" when the text has no scheme.
std::string schemeOf(const std::string& url) {
  char* scheme = g_uri_parse_scheme(url.c_str());
  std::string out = scheme ? scheme : "";
  g_free(scheme);
  for (char& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

// An id argument: a JSON integer only ("1" as text is no id).
std::optional<int> idArgument(const json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // Read wide before the range check: 4294967297 is refused here, where a plain int could wrap it
  // to 1.
  const auto id = value.get<long long>();
  if (id < 1 || id > INT32_MAX) return std::nullopt;
  return static_cast<int>(id);
}

}  // namespace

DownloadCalls::DownloadCalls(Defaults& defaults, DesktopFiles& files, StartThrough start)
    : grants_(defaults), files_(files), start_(std::move(start)) {}

// The slot captures this, and a sigc connection doesn't disconnect itself when destroyed.
DownloadCalls::~DownloadCalls() { runningWatch_.disconnect(); }

std::optional<std::string> DownloadCalls::askedName(const json& options) {
  if (!options.is_object() || !options.contains("filename") || !options["filename"].is_string()) return std::nullopt;
  const std::string wanted = options["filename"].get<std::string>();
  // An empty name counts as none given and lets the download go on; the "" returned further down
  // makes download refuse it.
  if (wanted.empty()) return std::nullopt;
  // Chrome takes names relative to the downloads folder; climbing out of it is refused, not cleaned.
  size_t start = 0;
  // Only whole components are compared: "a/../b" is refused at its second part, while "a..b"
  // passes.
  while (start <= wanted.size()) {
    const size_t slash = wanted.find('/', start);
    const std::string part = wanted.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") return std::string();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Folders are dropped: "reports/may/a.pdf" gives "a.pdf".
  const size_t last = wanted.rfind('/');
  const std::string name = last == std::string::npos ? wanted : wanted.substr(last + 1);
  if (name.empty() || name == ".") return std::string();
  return name;
}

bool DownloadCalls::downloadable(const std::string& url) {
  const std::string scheme = schemeOf(url);
  return scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob";
}

// The fraction is cut off and the time is taken in UTC, which the "Z" states: 1.9 gives
// "1970-01-01T00:00:01Z".
std::string DownloadCalls::isoTime(double seconds) {
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&whole, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void DownloadCalls::call(const BrowserCall& call, ExtensionReply reply) {
  watch(call.browser);
  const std::string& api = call.api;
  if (api == "downloads.download") return download(call, std::move(reply));
  if (api == "downloads.search") return reply(search(call.browser), std::nullopt);
  if (api == "downloads.open" || api == "downloads.show") return openOrShow(call, std::move(reply));
  if (api == "downloads.showDefaultFolder") {
    files_.open(call.browser.prefs().downloads.get().string());
    return reply(nullptr, std::nullopt);
  }
  // Nothing is erased, so the list of erased ids is empty.
  if (api == "downloads.erase") return reply(json::array(), std::nullopt);
  for (const char* later : {"downloads.pause", "downloads.resume", "downloads.cancel", "downloads.removeFile",
                            "downloads.getFileIcon"})
    if (api == later) return reply(nullptr, api + " isn't available in Tolva yet");
  reply(nullptr, BrowserCallDispatcher::unavailable(api));
}

void DownloadCalls::download(const BrowserCall& call, ExtensionReply reply) {
  const json& options = call.first();
  const json empty = json::object();
  // Anything but an object reads as an empty one, so it ends in the noUrl answer.
  const json& asked = options.is_object() ? options : empty;
  if (!asked.contains("url") || !asked["url"].is_string()) return reply(nullptr, std::string(noUrl));
  const std::string url = asked["url"].get<std::string>();
  if (schemeOf(url).empty()) return reply(nullptr, std::string(noUrl));
  if (!downloadable(url)) return reply(nullptr, schemeOf(url) + " addresses can't be downloaded by extensions");
  const auto name = askedName(asked);
  if (name && name->empty()) return reply(nullptr, std::string(badName));

  Browser& browser = call.browser;
  // The current tab's page, else the first tab that has one; no page is built or woken for this.
  Page* page = nullptr;
  if (Tab* current = browser.current()) page = current->built();
  if (!page)
    for (const auto& tab : browser.tabList.tabs())
      if ((page = tab->built())) break;
  if (!page) return reply(nullptr, std::string(noPage));

  // Set before the start, since the download may be announced while start_ is still running; taken
  // back if the start fails.
  if (name) browser.downloads.named[url] = *name;
  const int id = ids_.reserve();
  // Must also come before start_: the changed signal can fire inside it, and adoptStarted finds
  // ids only in asked_.
  asked_.emplace_back(url, id);
  if (!start_ || !start_(*page, url)) {
    asked_.pop_back();
    if (name) browser.downloads.named.erase(url);
    return reply(nullptr, std::string(noPage));
  }
  // The engine may have announced the download while it started.
  adoptStarted(browser.downloads.downloading());
  // The extension gets its id once the start is accepted, not when the file is complete.
  reply(id, std::nullopt);
}

json DownloadCalls::search(Browser& browser) {
  json items = json::array();
  for (const auto& record : browser.downloads.list().kept()) {
    const std::string uri = fileUri(record.path);
    // Both addresses are the file's own uri, not where it came from. The offset moves the record's
    // date to seconds since 1970, which isoTime expects.
    items.push_back({{"id", ids_.idOf(record)},
                     {"url", uri},
                     {"finalUrl", uri},
                     {"filename", record.path},
                     {"state", "complete"},
                     {"exists", files_.exists(record.path)},
                     {"startTime", isoTime(record.date + referenceDateOffset)},
                     {"mime", ""}});
  }
  return items;
}

// Opening passes the permission, the gesture and the runnable check; showing needs only a known
// id. A malformed or unknown id is answered with null and no error.
void DownloadCalls::openOrShow(const BrowserCall& call, ExtensionReply reply) {
  const bool open = call.api == "downloads.open";
  if (open) {
    const json& manifest = call.context.extension().manifest();
    // The "downloads" namespace gate has run; opening files needs its own permission and a person's act.
    if (!grants_.granted(call.extensionId, manifest).count("downloads.open"))
      return reply(nullptr, BrowserCallDispatcher::neverAsked("downloads.open"));
    if (!call.userGesture) return reply(nullptr, std::string(noGesture));
  }
  const auto id = idArgument(call.first());
  if (!id) return reply(nullptr, std::nullopt);
  const auto record = ids_.find(*id, call.browser.downloads.list().kept());
  if (!record) return reply(nullptr, std::nullopt);
  if (!open) {
    files_.reveal(record->path);
    return reply(nullptr, std::nullopt);
  }
  // Checked only for opening: a program can still be shown in its folder, as that branch has
  // already returned.
  if (RunnableFiles::runnable(record->path)) return reply(nullptr, std::string(runnable));
  files_.open(record->path);
  reply(nullptr, std::nullopt);
}

// One browser is watched at a time. A call from another one drops the old connection first, so its
// signal no longer reaches adoptStarted.
void DownloadCalls::watch(Browser& browser) {
  if (watched_ == &browser) return;
  runningWatch_.disconnect();
  watched_ = &browser;
  runningWatch_ = browser.downloads.downloading.changed.connect(
      [this](const std::vector<std::shared_ptr<Download>>& running) { adoptStarted(running); });
}

// Runs from the signal and directly from download. Adopting comes before settling, so a download
// that has already ended when first seen still passes on its id in the same pass.
void DownloadCalls::adoptStarted(const std::vector<std::shared_ptr<Download>>& running) {
  // A download that appears for an address asked for takes that request's id.
  for (const auto& download : running) {
    // Without this check, a download already adopted would also take the id of a second request
    // for the same address.
    const bool known = std::any_of(started_.begin(), started_.end(),
                                   [&](const auto& s) { return s.first.lock() == download; });
    if (known) continue;
    auto asked = std::find_if(asked_.begin(), asked_.end(), [&](const auto& a) { return a.first == download->url(); });
    if (asked == asked_.end()) continue;
    started_.emplace_back(download, asked->second);
    asked_.erase(asked);
  }
  // One that ended finished hands its id to the record its file becomes; a failed one gives it up.
  std::erase_if(started_, [&](const auto& s) {
    // Settled by the download's own state, not by its place in the running list. The weak pointer
    // keeps no download alive; one already destroyed gives up its id.
    auto download = s.first.lock();
    if (!download) return true;
    if (download->state() == Download::State::running) return false;
    if (download->state() == Download::State::finished && download->destination)
      ids_.promise(*download->destination, s.second);
    return true;
  });
}

}  // namespace tolva
