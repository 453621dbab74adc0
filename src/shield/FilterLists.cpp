/*
 * Refreshes the filter lists on a timer and turns them into the block list Shield loads.
 * refreshIfDue() compares the stored time of the last check with the interval, then either sets
 * the timer or calls update(). An update passes one Run from next() to fetch() and back, one list
 * at a time, and ends in finish(), which writes the files, sets the timer again and reloads
 * Shield. Times in Defaults count from the reference date, so referenceDateOffset is added on
 * reading and taken off on writing.
 */
#include "shield/FilterLists.h"

#include <algorithm>

#include <glib.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "core/JsonText.h"
#include "core/Storage.h"
#include "shield/FilterConverter.h"
#include "shield/ListAssembly.h"
#include "shield/Shield.h"

namespace tolva {

// State of one update, shared by its callbacks: index is the list to fetch next, and assembly
// gathers rules until finish() frees it.
struct FilterLists::Run {
  std::unique_ptr<ListAssembly> assembly;
  std::size_t index = 0;
  std::function<void()> done;
};

// Order counts: ListAssembly keeps the first of identical rules and cuts each group from its end
// when the cap is reached, so earlier lists win. Each path starts with a slash because it is
// appended directly to baseURL().
const std::vector<FilterLists::Source>& FilterLists::lists() {
  static const std::vector<Source> rows{
      {"easylist", "/uAssetsCDN/thirdparties/easylist.txt"},
      {"easyprivacy", "/uAssetsCDN/thirdparties/easyprivacy.txt"},
      {"ublock-filters", "/uAssetsCDN/filters/filters.min.txt"},
      {"ublock-badware", "/uAssetsCDN/filters/badware.min.txt"},
      {"ublock-privacy", "/uAssetsCDN/filters/privacy.min.txt"},
      {"ublock-quick-fixes", "/uAssetsCDN/filters/quick-fixes.min.txt"},
      {"ublock-unbreak", "/uAssetsCDN/filters/unbreak.min.txt"},
  };
  return rows;
}

FilterLists::FilterLists(Defaults& defaults, Shield& shield, std::filesystem::path folder, Clock& clock)
    : defaults_(defaults), shield_(shield), folder_(std::move(folder)), clock_(clock) {
  if (auto updated = defaults_.number(updatedKey)) lastUpdated_ = *updated + referenceDateOffset;
  if (auto text = AtomicFile::read(folder_ / "meta.json")) {
    auto meta = JsonText::parse(*text);
    // The type is checked before get(), which would throw on a mismatch, and a negative total
    // would wrap to a huge unsigned count. Unusable details leave the count at 0.
    if (meta.is_object() && meta.contains("total") && meta["total"].is_number_integer() && meta["total"].get<long long>() >= 0)
      lastRuleCount_ = meta["total"].get<std::size_t>();
  }
}

FilterLists::~FilterLists() {
  // Must come first: a download that ends after this point finds its token expired and does not
  // touch the destroyed object.
  lifetime_.end();
  if (session_) {
    soup_session_abort(session_);
    g_object_unref(session_);
  }
}

// Trailing slashes go because the list paths bring their own. A stored value of nothing but
// slashes becomes empty and falls back to the default.
std::string FilterLists::baseURL() const {
  std::string base = defaults_.string(baseKey).value_or(defaultBase);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? defaultBase : base;
}

std::vector<ContentRule> FilterLists::hostRules() {
  std::vector<std::string> texts;
  for (const char* name : {"d3host.txt", "hosts.txt"}) {
    auto path = Shield::resourceFile(name);
    if (!path) continue;
    auto text = AtomicFile::read(*path);
    // A packaged file that is unreadable or not UTF-8 is skipped, and the other one still counts.
    if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) continue;
    texts.push_back(std::move(*text));
  }
  return FilterConverter::hostRules(texts);
}

// Only stores the value; a timer already set is left alone here.
void FilterLists::setInterval(double hours) { defaults_.set(intervalKey, hours); }

double FilterLists::interval() const { return defaults_.number(intervalKey).value_or(24.0); }

void FilterLists::refreshIfDue() {
  double hours = interval();
  // Written as a negation so that NaN also means never.
  if (!(hours > 0)) {
    next_.cancel();
    return;
  }
  auto checked = defaults_.number(checkedKey);
  if (checked) {
    // With 24 hours the limit is 86400 s: a check 30 hours ago (108000 s) starts an update, one 20
    // hours ago only sets the timer.
    double elapsed = clock_.wallNow() - (*checked + referenceDateOffset);
    if (elapsed < hours * 3600.0) {
      scheduleNext();
      return;
    }
  }
  // No timer is set here, since finish() sets it whether the update worked or not.
  update();
}

void FilterLists::scheduleNext() {
  double hours = interval();
  if (!(hours > 0)) return;
  // Checked 20 hours ago with a 24-hour interval, the wait is 86400 - 72000 = 14400 s. A clock set
  // back 2 hours gives -7200 here, and the resulting 93600 s is cut to 86400.
  double since = clock_.wallNow() - (defaults_.number(checkedKey).value_or(0) + referenceDateOffset);
  // A clock set back must not postpone the check for longer than one interval.
  double wait = std::clamp(hours * 3600.0 - since, 60.0, hours * 3600.0);
  next_ = clock_.after(wait, [this] { refreshIfDue(); });
}

namespace {

// Lists are rules, not code, but a plain-http source anyone on the path could rewrite: only this
// machine may be reached without TLS.
bool acceptableSource(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  // The getters return null for an absent part, and their text belongs to uri, so it is copied
  // before the unref.
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  if (scheme == "https") return !host.empty();
  return scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]");
}

// Carries a request through libsoup's C callback. It owns one reference to message, and alive
// tells whether the FilterLists still exists.
struct FetchCall {
  std::weak_ptr<bool> alive;
  SoupMessage* message;
  std::function<void(std::optional<std::string>, std::string)> done;
};

}  // namespace

// Calls done with either the text or an error, and not at all once the object is gone. A refused
// address calls done before fetch() returns.
void FilterLists::fetch(const std::string& url, Fetched done) {
  if (!acceptableSource(url)) {
    done(std::nullopt, "The list address must use https");
    return;
  }
  SoupMessage* message = soup_message_new("GET", url.c_str());
  if (!message) {
    done(std::nullopt, "The list address is not valid");
    return;
  }
  if (!session_)
    session_ = soup_session_new_with_options("timeout", 60u, "user-agent", userAgent, nullptr);
  auto* call = new FetchCall{lifetime_.token(), message, std::move(done)};
  soup_session_send_and_read_async(
      session_, message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back, so every return below frees the call.
        std::unique_ptr<FetchCall> call(static_cast<FetchCall*>(data));
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        // Read before the unref, which may free the message.
        guint status = soup_message_get_status(call->message);
        g_object_unref(call->message);
        if (call->alive.expired()) {
          if (body) g_bytes_unref(body);
          if (error) g_error_free(error);
          return;
        }
        if (!body) {
          std::string text = error ? error->message : "The download failed";
          if (error) g_error_free(error);
          call->done(std::nullopt, text);
          return;
        }
        gsize size = 0;
        auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
        std::string bodyText(bytes ? bytes : "", size);
        g_bytes_unref(body);
        // An HTTP error still arrives with a body; without this test an error page would be parsed
        // as a filter list.
        if (status < 200 || status > 299) {
          call->done(std::nullopt, "The server answered " + std::to_string(status));
        } else if (!g_utf8_validate(bodyText.data(), static_cast<gssize>(bodyText.size()), nullptr)) {
          call->done(std::nullopt, "The list is not UTF-8 text");
        } else {
          call->done(std::move(bodyText), {});
        }
      },
      call);
}

void FilterLists::update(std::function<void()> done) {
  if (updating_) {
    // This caller's done does not wait for the running update.
    if (done) done();
    return;
  }
  updating_ = true;
  lastError_.reset();
  // Stored at the start, so a failed update also waits a full interval before the next automatic
  // try.
  defaults_.set(checkedKey, clock_.wallNow() - referenceDateOffset);
  auto run = std::make_shared<Run>();
  run->assembly = std::make_unique<ListAssembly>(hostRules());
  run->done = std::move(done);
  changed.emit();
  next(run);
}

void FilterLists::next(std::shared_ptr<Run> run) {
  if (run->index >= lists().size()) {
    finish(run);
    return;
  }
  const Source& source = lists()[run->index];
  auto alive = lifetime_.token();
  // Capturing source by reference works because lists() returns a static table. The captured run
  // keeps the state alive between downloads.
  fetch(baseURL() + source.path, [this, run, alive, &source](std::optional<std::string> body, std::string error) {
    if (alive.expired()) return;
    // A failed list is skipped and the rest still go in; with several failures, lastError_ names
    // the latest.
    if (body) run->assembly->addList(source.name, *body);
    else lastError_ = std::string(source.name) + ": " + error;
    ++run->index;
    next(run);
  });
}

void FilterLists::finish(std::shared_ptr<Run> run) {
  auto result = run->assembly->assemble();
  run->assembly.reset();
  bool wrote = false;
  if (result.total() == 0) {
    // A download error already noted says more than this text, so it stays.
    if (!lastError_) lastError_ = tr("No rules downloaded");
  } else if (!AtomicFile::ensureFolder(folder_) || !AtomicFile::write(folder_ / "ublock.json", result.json)) {
    lastError_ = tr("Could not write the block list");
  } else if (!AtomicFile::write(folder_ / "meta.json", result.meta(isoDate(clock_.wallNow())).dump(2))) {
    lastError_ = tr("Could not write the block list's details");
  } else {
    // Reached only when both files are written; otherwise the previous time and count stand and
    // Shield is not reloaded.
    wrote = true;
    lastUpdated_ = clock_.wallNow();
    lastRuleCount_ = result.total();
    defaults_.set(updatedKey, *lastUpdated_ - referenceDateOffset);
  }
  // Cleared before the signal, so listeners see the update as ended and may start another.
  updating_ = false;
  changed.emit();
  scheduleNext();
  if (wrote) shield_.reload();
  if (run->done) run->done();
}

}  // namespace tolva
