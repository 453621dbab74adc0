/*
 * Looks up the skip segments of one video and hands them to callbacks, asking the network only
 * when it must. A call to segments() tries the cache first, then joins a request already running
 * for the same key, and only then has fetch() send a new one. The reply comes back to a closure in
 * fetch(), which parses it, stores it if it counts as an answer, and calls everyone who waited.
 * The cache and the waiting lists share the key from requestKey() and take no lock, so calls and
 * replies belong on one thread.
 */
#include "shield/SponsorSegments.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <glib.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "core/JsonText.h"

namespace tolva {

namespace {

// With no extra characters allowed, everything outside letters, digits and "-._~" is
// percent-encoded: ["skip"] becomes %5B%22skip%22%5D.
std::string escaped(const std::string& text) {
  gchar* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

// Gives the JSON array text for the query, so {sponsor, intro} becomes ["intro","sponsor"]. dump()
// throws on a category that is not valid UTF-8, and the fixed list at the end is sent instead.
std::string categoryList(const std::set<std::string>& categories) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& category : categories) list.push_back(category);  // a std::set is already ascending
  try {
    std::string text = list.dump();
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  } catch (const nlohmann::json::exception&) {
  }
  return R"(["sponsor"])";
}

// Carries one request across the asynchronous call. It owns a reference to the message, and
// soupFinished() releases both.
struct SoupCall {
  SoupMessage* message = nullptr;
  std::function<void(std::optional<SponsorSegments::Response>)> done;
};

// An HTTP error status still arrives as bytes and makes a Response; only a failed transfer leaves
// it empty.
void soupFinished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<SoupCall*>(data);
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  std::optional<SponsorSegments::Response> response;
  if (bytes) {
    gsize size = 0;
    // The data pointer may be null for an empty body; the size is then 0, so the string is built
    // from "" instead.
    const char* body = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    response = SponsorSegments::Response{static_cast<int>(soup_message_get_status(call->message)),
                                         std::string(body ? body : "", size)};
    g_bytes_unref(bytes);
  }
  if (error) g_error_free(error);
  g_object_unref(call->message);
  // The callback is moved out and the call freed first, so nothing here is touched after `done`
  // has run.
  auto done = std::move(call->done);
  delete call;
  done(std::move(response));
}

}  // namespace

// Trailing slashes go because request() appends a path that begins with one.
SponsorSegments::SponsorSegments(std::string origin, Transport transport)
    : origin_(std::move(origin)), transport_(std::move(transport)) {
  while (!origin_.empty() && origin_.back() == '/') origin_.pop_back();
}

SponsorSegments::~SponsorSegments() {
  // Ended before the abort, so a reply that still comes in finds its token expired and leaves the
  // members alone. Callbacks still waiting are dropped without being called.
  lifetime_.end();
  if (session_) {
    soup_session_abort(session_);
    g_object_unref(session_);
  }
}

std::string SponsorSegments::requestKey(const std::string& videoID, const std::set<std::string>& categories) {
  std::string key = videoID + "|";
  bool first = true;
  for (const auto& category : categories) {
    if (!first) key += ",";
    key += category;
    first = false;
  }
  return key;
}

std::string SponsorSegments::hashPrefix(const std::string& videoID) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(videoID.data(), videoID.size(), digest, &length, EVP_sha256(), nullptr) || length < 2) return "";
  // Two digest bytes make four digits plus the closing zero; the padding keeps a leading zero, so
  // 0x0a 0xf3 gives "0af3".
  char hex[5];
  std::snprintf(hex, sizeof hex, "%02x%02x", digest[0], digest[1]);
  return hex;
}

SponsorSegments::Request SponsorSegments::request(const std::string& origin, const std::string& videoID,
                                                  const std::set<std::string>& categories) {
  Request out;
  out.url = origin + "/api/skipSegments/" + hashPrefix(videoID) + "?categories=" + escaped(categoryList(categories)) +
            "&actionTypes=" + escaped(R"(["skip"])") + "&service=YouTube";
  out.headers = {{"X-CLIENT-NAME", "Tolva/SponsorBlock"}, {"User-Agent", "TolvaBrowser/1.0"}};
  return out;
}

// The two empty results differ: nullopt means the body is garbled and fetch() will not keep it,
// while an empty list is an answer and is cached.
std::optional<std::vector<SponsorSegments::Segment>> SponsorSegments::parse(const std::string& body,
                                                                            const std::string& videoID,
                                                                            const std::set<std::string>& categories) {
  nlohmann::json answer = JsonText::parse(body);
  if (answer.is_discarded() || !answer.is_array()) return std::nullopt;
  // Checked over the whole array before the search, so a stray entry after ours also makes the
  // body garbled.
  for (const auto& entry : answer)
    if (!entry.is_object()) return std::nullopt;
  std::vector<Segment> out;
  // The prefix answers for every video that shares it; only ours counts.
  const nlohmann::json* video = nullptr;
  for (const auto& entry : answer) {
    auto id = entry.find("videoID");
    if (id != entry.end() && id->is_string() && id->get<std::string>() == videoID) {
      video = &entry;
      break;
    }
  }
  if (!video) return out;
  auto list = video->find("segments");
  if (list == video->end() || !list->is_array()) return out;
  // One item that is no object empties the whole list; an object with bad fields is only skipped
  // below.
  for (const auto& item : *list)
    if (!item.is_object()) return out;
  for (const auto& item : *list) {
    auto category = item.find("category");
    if (category == item.end() || !category->is_string() || !categories.count(category->get<std::string>())) continue;
    auto span = item.find("segment");
    if (span == item.end() || !span->is_array() || span->size() < 2) continue;
    // Only the first two numbers are used, but [10, 20, "x"] is still skipped.
    bool numbers = std::all_of(span->begin(), span->end(), [](const nlohmann::json& n) { return n.is_number(); });
    if (!numbers) continue;
    const double start = (*span)[0].get<double>(), end = (*span)[1].get<double>();
    // Drops empty and reversed spans, such as [12.5, 12.5].
    if (!(start < end)) continue;
    out.push_back({start, end, category->get<std::string>()});
  }
  std::stable_sort(out.begin(), out.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
  return out;
}

void SponsorSegments::segments(const std::string& videoID, const std::set<std::string>& categories, Done done) {
  // The length is counted in characters, not bytes. Input that fails here is answered at once and
  // never cached.
  if (g_utf8_strlen(videoID.c_str(), static_cast<gssize>(videoID.size())) != 11 || categories.empty())
    return done({});
  const std::string key = requestKey(videoID, categories);
  if (auto known = cache_.find(key); known != cache_.end()) return done(known->second);
  auto running = inflight_.find(key);
  if (running != inflight_.end()) {
    running->second.push_back(std::move(done));
    return;
  }
  // Queued before the fetch, because a transport may answer at once and the reply looks for its
  // callbacks here.
  inflight_[key].push_back(std::move(done));
  fetch(key, videoID, categories);
}

void SponsorSegments::fetch(const std::string& key, const std::string& videoID,
                            const std::set<std::string>& categories) {
  auto alive = lifetime_.token();
  // The key, id and categories are captured by copy, since the caller's references may be gone
  // when the reply comes.
  auto finish = [this, alive, key, videoID, categories](std::optional<Response> response) {
    if (alive.expired()) return;
    std::vector<Segment> found;
    // Only a real answer is kept for the run: a 404 (no segments) or a parsed list. A transport error,
    // a timeout, another status or a garbled body is tried again at the next call.
    bool keep = false;
    if (response && response->status == 404) {
      keep = true;
    } else if (response && response->status >= 200 && response->status <= 299) {
      if (auto parsed = parse(response->body, videoID, categories)) {
        found = std::move(*parsed);
        keep = true;
      }
    }
    // Stored before the callbacks run, so one that asks the same question again is answered from
    // the cache.
    if (keep) cache_[key] = found;
    // The list is taken out and its key erased before the loop. A callback that asks again after a
    // failure thus starts a new request instead of joining a list being walked.
    auto waiting = std::move(inflight_[key]);
    inflight_.erase(key);
    for (auto& done : waiting)
      if (done) done(found);
  };
  Request wanted = request(origin_, videoID, categories);
  ++sent_;
  if (transport_) transport_(wanted, std::move(finish));
  else sendWithSoup(wanted, std::move(finish));
}

void SponsorSegments::sendWithSoup(const Request& request, std::function<void(std::optional<Response>)> done) {
  // Made at the first request and reused; with a transport given it stays null.
  if (!session_) session_ = soup_session_new_with_options("timeout", timeoutSeconds, nullptr);
  SoupMessage* message = soup_message_new("GET", request.url.c_str());
  if (!message) {
    // An origin setting that makes no URL: nothing can be asked, and the answer is empty.
    g_idle_add_once([](gpointer data) {
      // This idle call owns the heap copy, runs it once and frees it. Going through the main loop
      // keeps `done` from running inside segments(), as with a real request.
      auto* later = static_cast<std::function<void(std::optional<Response>)>*>(data);
      (*later)(std::nullopt);
      delete later;
    }, new std::function<void(std::optional<Response>)>(std::move(done)));
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  auto* call = new SoupCall{message, std::move(done)};
  soup_session_send_and_read_async(session_, message, G_PRIORITY_DEFAULT, nullptr, soupFinished, call);
}

}  // namespace tolva
