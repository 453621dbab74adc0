/*
 * Finds, fetches, decodes and keeps site icons, by host in memory and as PNG files. update()
 * answers from a fresh icon or asks the page for its links; linksArrived() ranks them, and next(),
 * readMore() and decode() then try one candidate after another until accept() takes an icon or
 * failed() gives the host up. A shared Fetch carries the state through these asynchronous steps.
 * busy_ keeps a second fetch of the same host from starting, so every way out of the chain must
 * erase the host. Dark variants live under the key host + "@dark".
 */
#include "places/Favicons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/texture.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/Clock.h"
#include "core/JsonText.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"

namespace tolva {
namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string asciiLower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

std::vector<std::string> splitDropEmpty(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t at = s.find(sep, start);
    std::string piece = s.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!piece.empty()) out.push_back(piece);
    // Leaves after the last piece; without it `at + 1` would wrap round to 0 and the loop would
    // start again.
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

// A decimal integer with an optional sign, digits only, within range.
std::optional<long long> readInteger(const std::string& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  long long value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    int digit = s[i] - '0';
    // Tested before multiplying, so that the value cannot overflow. The smallest long long is
    // refused as well, since its digits alone exceed LLONG_MAX.
    if (value > (LLONG_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

struct Parts {
  std::string scheme, host, path;
  int port = -1;
};

std::optional<Parts> partsOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  Parts p;
  p.scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  p.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  p.path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  p.port = g_uri_get_port(uri);
  g_uri_unref(uri);
  return p;
}

// Parses an address and writes it out again, so that candidates are compared in the form GLib
// gives them. nullopt when it does not parse.
std::optional<std::string> normalized(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  char* text = g_uri_to_string(uri);
  std::string out = text ? text : "";
  g_free(text);
  g_uri_unref(uri);
  return out;
}

// Takes over the caller's reference; the last Icon copy to go releases it.
Favicons::Icon own(GdkPixbuf* pixbuf) {
  if (!pixbuf) return nullptr;
  return Favicons::Icon(pixbuf, [](GdkPixbuf* p) { g_object_unref(p); });
}

// Carries the verdict of onSizePrepared() back to resample(), which stops feeding the loader once
// `refused` is set.
struct Prepared {
  bool refused = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* prepared = static_cast<Prepared*>(data);
  // Icons never need more; a hostile header must not make the decoder allocate gigabytes.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    prepared->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  int longest = std::max(width, height);
  if (longest > 256) {
    double s = 256.0 / longest;
    // Shrinks while decoding: 1024 by 512 gives s = 0.25 and so 256 by 128. The lower bound of 1
    // matters for thin images: 4096 by 1 gives a height of 0.0625, which would be cut to 0.
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * s)),
                               std::max(1, static_cast<int>(height * s)));
  }
}

void closeStream(GInputStream* stream) {
  if (!stream) return;
  // The pending close holds its own reference to the stream, so ours can be dropped at once.
  g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  g_object_unref(stream);
}

}  // namespace

// One icon search for one host, from the first request to the last. `alive` must be tested before
// `owner` is used in a callback, because the Favicons object may be gone by then. `index` points
// at the next candidate to try, and reset() leaves it alone while dropping everything that belongs
// to the current request.
struct Favicons::Fetch {
  std::weak_ptr<bool> alive;
  Favicons* owner = nullptr;
  std::vector<std::string> candidates;
  size_t index = 0;
  std::string host;
  std::string key;
  bool isPrivate = false;
  Show show;
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  std::string body;

  ~Fetch() {
    if (message) g_object_unref(message);
    closeStream(stream);
  }
  void reset() {
    if (message) g_object_unref(message);
    message = nullptr;
    closeStream(stream);
    stream = nullptr;
    body.clear();
  }
};

namespace {

using FetchPtr = std::shared_ptr<Favicons::Fetch>;

}  // namespace

std::filesystem::path Favicons::folder() { return Storage::supportFolder() / "icons"; }

Favicons::Favicons(std::filesystem::path folder, Clock& clock) : folder_(std::move(folder)), clock_(clock) {
  // No cookie jar and no cache: icon requests carry nothing of the user's.
  session_ = soup_session_new_with_options("timeout", fetchTimeout, "user-agent",
                                           "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 Tolva", nullptr);
  // Shared by every request, read and decode, so a single cancel in the destructor reaches them
  // all.
  cancellable_ = g_cancellable_new();
}

Favicons::~Favicons() {
  // Ended before the cancel: callbacks still run after a cancel, and they must find the token
  // expired to leave this object alone.
  lifetime_.end();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_object_unref(session_);
}

std::optional<std::string> Favicons::hostOf(const std::string& url) {
  auto parts = partsOf(url);
  // A prefix test, which lets both http and https through.
  if (!parts || parts->host.empty() || asciiLower(parts->scheme).rfind("http", 0) != 0) return std::nullopt;
  return asciiLower(parts->host);
}

// A key becomes a file name in fileFor(), so only lower-case letters, digits, dots and hyphens
// pass, which keeps out slashes. "@dark" is cut off first because '@' is not in that set. Hosts
// must already be lower-cased, as hostOf() does.
bool Favicons::isValidKey(const std::string& key) {
  std::string host = key;
  if (host.size() > 5 && host.compare(host.size() - 5, 5, "@dark") == 0) host.resize(host.size() - 5);
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.find("..") != std::string::npos)
    return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; });
}

std::filesystem::path Favicons::fileFor(const std::string& key) const { return folder_ / (key + ".png"); }

// Looks in memory, then on disk. A key that could not be loaded goes into absent_, so the disk is
// not tried for it again; an icon that accept() stores later is still found, because memory is
// asked first.
Favicons::Icon Favicons::image(const std::string& key) {
  if (auto it = memory_.find(key); it != memory_.end()) return it->second;
  if (absent_.count(key) || !isValidKey(key)) return nullptr;
  Icon icon = own(gdk_pixbuf_new_from_file(fileFor(key).c_str(), nullptr));
  if (!icon) {
    absent_.insert(key);
    return nullptr;
  }
  memory_[key] = icon;
  return icon;
}

Favicons::Icon Favicons::iconFor(const std::string& host) {
  // In dark mode the dark variant wins, and a host without one falls back to its plain icon.
  if (dark_)
    if (auto icon = image(host + "@dark")) return icon;
  return image(host);
}

Glib::RefPtr<Gdk::Texture> Favicons::textureOf(const Icon& icon) {
  if (!icon) return {};
  return Glib::wrap(gdk_texture_new_for_pixbuf(icon.get()));
}

Glib::RefPtr<Gdk::Texture> Favicons::texture(const std::string& key) {
  Icon icon = image(key);
  if (!icon) return {};
  auto& cached = textures_[key];
  // The pair remembers which icon the texture was made from, so a newly fetched icon gets a new
  // texture and an unchanged one is uploaded once.
  if (cached.first != icon || !cached.second) cached = {icon, textureOf(icon)};
  return cached.second;
}

Glib::RefPtr<Gdk::Texture> Favicons::textureFor(const std::string& host) {
  if (dark_)
    if (auto t = texture(host + "@dark")) return t;
  return texture(host);
}

// Age is taken from the file's modification time, so rewriting the file renews it. No file, or a
// key that cannot name one, counts as not fresh.
bool Favicons::isFresh(const std::string& key) const {
  if (!isValidKey(key)) return false;
  struct stat st {};
  if (::stat(fileFor(key).c_str(), &st) != 0) return false;
  double modified = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  return clock_.wallNow() - modified < freshFor;
}

void Favicons::store(const Icon& icon, const std::string& key) {
  if (!icon || !isValidKey(key)) return;
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(icon.get(), &buffer, &size, "png", nullptr, nullptr) || !buffer) return;
  std::string bytes(buffer, size);
  g_free(buffer);
  // The PNG bytes are made before queueing, so the queued write does not depend on the icon.
  WriteQueue::shared().write(fileFor(key), [bytes = std::move(bytes)] { return bytes; }, Store::icons);
}

void Favicons::accept(const Icon& icon, const std::string& host, const std::string& key, bool isPrivate) {
  if (!icon) return;
  memory_[key] = icon;
  // An icon fetched for a private page stays in memory and is not written to disk.
  if (!isPrivate) store(icon, key);
  arrived.emit(host, icon);
}

std::vector<IconLink> Favicons::parseLinks(const std::string& json) {
  std::vector<IconLink> out;
  auto doc = JsonText::parse(json);
  if (doc.is_discarded() || !doc.is_array()) return out;
  auto field = [](const nlohmann::json& o, const char* name) {
    auto it = o.find(name);
    // A missing or mistyped field becomes an empty string, so one bad field does not lose the
    // link.
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& item : doc) {
    if (!item.is_object()) continue;
    out.push_back({field(item, "href"), field(item, "rel"), field(item, "sizes"), field(item, "type"),
                   field(item, "media")});
  }
  return out;
}

// Ranks a link, higher being better; nullopt rules it out, for a wrong scheme or the opposite
// colour scheme. For sizes "16x16 32x32" the largest is 32, which gives 45, and a matching colour
// scheme lifts that to 85.
std::optional<int> Favicons::score(const IconLink& link, bool wantsDark) {
  auto parts = partsOf(link.href);
  if (!parts || asciiLower(parts->scheme).rfind("http", 0) != 0) return std::nullopt;
  std::string media = asciiLower(link.media);
  bool fits = false;
  if (contains(media, "prefers-color-scheme")) {
    if (contains(media, "dark")) {
      if (!wantsDark) return std::nullopt;
      fits = true;
    } else if (contains(media, "light")) {
      if (wantsDark) return std::nullopt;
      fits = true;
    }
  }
  int result = contains(link.rel, "apple-touch") ? 40 : 25;
  std::optional<long long> largest;
  for (const auto& piece : splitDropEmpty(link.sizes, ' ')) {
    auto dims = splitDropEmpty(piece, 'x');
    if (dims.empty()) continue;
    if (auto n = readInteger(dims.front())) largest = largest ? std::max(*largest, *n) : *n;
  }
  if (largest) {
    long long n = *largest;
    // A stated size replaces the score from `rel`. The middle sizes win: 48 to 127 gives 50, while
    // 23 or less gives 10 and 260 or more gives 20.
    result = n <= 23 ? 10 : n <= 47 ? 45 : n <= 127 ? 50 : n <= 259 ? 42 : 20;
  }
  std::string path = asciiLower(parts->path);
  bool svgPath = path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
  if (link.sizes == "any" || contains(link.type, "svg") || svgPath) result = 35;
  // The lowest themed score is 10 + 40 = 50, which equals the best unthemed one, so a matching
  // theme never ranks below an unthemed link.
  if (fits) result += 40;
  return result;
}

std::vector<std::string> Favicons::candidates(const std::vector<IconLink>& links, const std::string& pageUrl,
                                              bool wantsDark) {
  std::vector<std::pair<std::string, int>> scored;
  for (const auto& link : links)
    if (auto s = score(link, wantsDark))
      if (auto url = normalized(link.href)) scored.emplace_back(*url, *s);
  // Stable, so links with equal scores are tried in the order the page lists them.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> out;
  for (auto& [url, s] : scored) out.push_back(url);
  if (auto page = partsOf(pageUrl); page && !page->host.empty()) {
    // The site's own icon lives on the page's origin, port included.
    std::string host = page->host.find(':') != std::string::npos ? "[" + page->host + "]" : page->host;
    std::string fallback = (page->scheme.empty() ? "https" : page->scheme) + "://" + host;
    if (page->port > 0) fallback += ":" + std::to_string(page->port);
    if (auto url = normalized(fallback + "/favicon.ico")) out.push_back(*url);
  }
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (auto& url : out)
    if (seen.insert(url).second) unique.push_back(url);
  return unique;
}

// Decodes the bytes and centres the image on a transparent square of `side` pixels; null when they
// are no usable image. It touches no member state, because decode() runs it on a worker thread.
Favicons::Icon Favicons::resample(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Prepared prepared;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &prepared);
  bool ok = true;
  const size_t chunk = 16384;
  // Fed in pieces, so a refusal or an error stops the rest from being decoded.
  for (size_t at = 0; at < bytes.size() && ok && !prepared.refused; at += chunk) {
    size_t n = std::min(chunk, bytes.size() - at);
    ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n, nullptr);
  }
  // The close stands first in the condition so that it runs even after a failed write: a loader
  // has to be closed before it is released.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !prepared.refused;
  GdkPixbuf* source = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The pixbuf belongs to the loader, so it needs a reference of its own to outlive it.
  if (source) g_object_ref(source);
  g_signal_handlers_disconnect_by_data(loader, &prepared);
  g_object_unref(loader);
  if (!source) return nullptr;
  Icon src = own(source);
  int w = gdk_pixbuf_get_width(source);
  int h = gdk_pixbuf_get_height(source);
  if (w <= 0 || h <= 0) return nullptr;

  GdkPixbuf* square = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
  if (!square) return nullptr;
  // A new pixbuf holds undefined pixels, which would show beside an image that is not square.
  gdk_pixbuf_fill(square, 0x00000000);
  // The smaller ratio makes the whole image fit. With a side of 64, an image of 128 by 64 gives s
  // = 0.5, a drawn size of 64 by 32 and oy = 16, so rows 16 to 47 are painted.
  double s = std::min(static_cast<double>(side) / w, static_cast<double>(side) / h);
  double dw = w * s, dh = h * s;
  double ox = (side - dw) / 2, oy = (side - dh) / 2;
  int x0 = std::clamp(static_cast<int>(std::floor(ox)), 0, side);
  int y0 = std::clamp(static_cast<int>(std::floor(oy)), 0, side);
  int x1 = std::clamp(static_cast<int>(std::ceil(ox + dw)), 0, side);
  int y1 = std::clamp(static_cast<int>(std::ceil(oy + dh)), 0, side);
  if (x1 > x0 && y1 > y0)
    gdk_pixbuf_composite(source, square, x0, y0, x1 - x0, y1 - y0, ox, oy, s, s, GDK_INTERP_HYPER, 255);
  return own(square);
}

// Gets the icon for a page's host and calls `show` with it, at once or after a fetch. `show` is
// not called when the page has no web host, when the host is busy or missing, or when every
// candidate fails.
void Favicons::update(const std::string& pageUrl, bool isPrivate, const LinkSource& links, Show show) {
  auto host = hostOf(pageUrl);
  if (!host) return;
  bool dark = dark_;
  std::string key = dark ? *host + "@dark" : *host;
  // A host that cannot name a file (an IPv6 literal) keeps its fetched icon in memory for the session.
  bool kept = isFresh(key) || (!isValidKey(key) && memory_.count(key));
  if (kept)
    if (auto icon = image(key)) {
      if (show) show(icon);
      return;
    }
  if (busy_.count(*host) || missing_.count(*host)) return;
  // The host stays busy until linksArrived() has run its course, so `links` must call back, if
  // only with an empty list.
  busy_.insert(*host);
  if (!links) {
    linksArrived("[]", dark, *host, pageUrl, isPrivate, std::move(show));
    return;
  }
  // The callback may come after this object is gone; the token tells it so before `this` is used.
  auto alive = lifetime_.token();
  links([this, alive, dark, host = *host, pageUrl, isPrivate, show = std::move(show)](const std::string& json) {
    if (alive.expired()) return;
    linksArrived(json, dark, host, pageUrl, isPrivate, show);
  });
}

void Favicons::linksArrived(const std::string& json, bool dark, const std::string& host, const std::string& page,
                            bool isPrivate, Show show) {
  auto links = parseLinks(json);
  bool themed = std::any_of(links.begin(), links.end(), [](const IconLink& l) {
    std::string media = asciiLower(l.media);
    return contains(media, "prefers-color-scheme") && contains(media, "dark");
  });
  // The dark key is used only if the page offers a dark icon. Otherwise the plain icon is stored
  // under the plain host, where iconFor() finds it in either mode.
  bool wantsDark = themed && dark;
  std::string key = wantsDark ? host + "@dark" : host;
  // In dark mode update() checked only the "@dark" key, so the plain icon may still be fresh here
  // and save the fetch.
  if (!wantsDark && isFresh(host))
    if (auto icon = image(host)) {
      if (show) show(icon);
      busy_.erase(host);
      return;
    }
  auto fetch = std::make_shared<Fetch>();
  fetch->alive = lifetime_.token();
  fetch->owner = this;
  fetch->candidates = candidates(links, page, wantsDark);
  fetch->host = host;
  fetch->key = key;
  fetch->isPrivate = isPrivate;
  fetch->show = std::move(show);
  next(fetch);
}

void Favicons::failed(const std::shared_ptr<Fetch>& fetch) {
  fetch->reset();
  // update() skips hosts listed here, so a site without a usable icon is not asked again on each
  // page load.
  missing_.insert(fetch->host);
  busy_.erase(fetch->host);
}

namespace {

// Each asynchronous step owns one reference to the fetch while it is under way.
FetchPtr* hold(const FetchPtr& fetch) { return new FetchPtr(fetch); }
// Takes the reference out of its heap holder and deletes the holder, so each hold() needs exactly
// one take(): without it the fetch leaks, and a second one would free the holder twice.
FetchPtr take(gpointer data) {
  auto* held = static_cast<FetchPtr*>(data);
  FetchPtr fetch = *held;
  delete held;
  return fetch;
}

}  // namespace

// Starts the request for the next candidate, or gives up when none is left. The later steps call
// it on any failure; `index` moves on before each request, so the chain comes to an end.
void Favicons::next(const std::shared_ptr<Fetch>& fetch) {
  fetch->reset();
  while (fetch->index < fetch->candidates.size()) {
    const std::string& url = fetch->candidates[fetch->index++];
    SoupMessage* message = soup_message_new("GET", url.c_str());
    // An address libsoup cannot parse gives no message and is passed over.
    if (!message) continue;
    fetch->message = message;

    auto onSent = [](GObject* source, GAsyncResult* result, gpointer data) {
      // Taken before any return, so the reference is released on every path, cancelled requests
      // included.
      FetchPtr fetch = take(data);
      GError* error = nullptr;
      GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
      g_clear_error(&error);
      if (fetch->alive.expired()) {
        closeStream(stream);
        return;
      }
      Favicons* self = fetch->owner;
      if (!stream) return self->next(fetch);
      fetch->stream = stream;
      guint status = soup_message_get_status(fetch->message);
      SoupMessageHeaders* headers = soup_message_get_response_headers(fetch->message);
      // A length counts only if the server announced one; other bodies are held to the limit in
      // readMore().
      bool tooLong = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                     soup_message_headers_get_content_length(headers) > static_cast<goffset>(maxBytes);
      if (status < 200 || status > 299 || tooLong) return self->next(fetch);
      self->readMore(fetch);
    };
    soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, cancellable_, onSent, hold(fetch));
    return;
  }
  failed(fetch);
}

// Reads one piece, appends it and calls itself again; an empty piece marks the end of the body,
// which then goes to decode(). A body shorter than minBytes counts as a failed candidate.
void Favicons::readMore(const std::shared_ptr<Fetch>& fetch) {
  auto onRead = [](GObject* source, GAsyncResult* result, gpointer data) {
    FetchPtr fetch = take(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    g_clear_error(&error);
    if (fetch->alive.expired()) {
      if (bytes) g_bytes_unref(bytes);
      return;
    }
    Favicons* self = fetch->owner;
    if (!bytes) return self->next(fetch);
    gsize size = 0;
    const char* data_ = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size > 0) {
      // Stop reading as soon as the body is too large, whatever the server announced.
      if (fetch->body.size() + size > maxBytes) {
        g_bytes_unref(bytes);
        return self->next(fetch);
      }
      fetch->body.append(data_, size);
      g_bytes_unref(bytes);
      return self->readMore(fetch);
    }
    g_bytes_unref(bytes);
    if (fetch->body.size() < minBytes) return self->next(fetch);
    self->decode(fetch);
  };
  g_input_stream_read_bytes_async(fetch->stream, 65536, G_PRIORITY_DEFAULT, cancellable_, onRead, hold(fetch));
}

// Decodes on a worker thread. The callback comes back in the main context that started the task,
// so only there are the maps and signals touched.
void Favicons::decode(const std::shared_ptr<Fetch>& fetch) {
  auto onDecoded = [](GObject*, GAsyncResult* result, gpointer data) {
    FetchPtr fetch = take(data);
    GError* error = nullptr;
    auto* pixbuf = static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(result), &error));
    g_clear_error(&error);
    // Owned before the token is tested, so the pixbuf is released on the early return too.
    Icon icon = own(pixbuf);
    if (fetch->alive.expired()) return;
    Favicons* self = fetch->owner;
    if (!icon) return self->next(fetch);
    fetch->reset();
    self->accept(icon, fetch->host, fetch->key, fetch->isPrivate);
    self->busy_.erase(fetch->host);
    if (fetch->show) fetch->show(icon);
  };
  GTask* task = g_task_new(nullptr, cancellable_, onDecoded, hold(fetch));
  g_task_set_task_data(task, new std::string(std::move(fetch->body)),
                       [](gpointer p) { delete static_cast<std::string*>(p); });
  // A moved-from string has an unspecified value; clearing it makes the body surely empty.
  fetch->body.clear();
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    Icon icon = resample(*static_cast<std::string*>(data));
    // The task gets a reference of its own, because `icon` drops its one when this function ends.
    // g_object_unref releases it if the result is never collected.
    GdkPixbuf* raw = icon ? static_cast<GdkPixbuf*>(g_object_ref(icon.get())) : nullptr;
    g_task_return_pointer(task, raw, g_object_unref);
  });
  // The running task holds its own reference, so ours can go now.
  g_object_unref(task);
}

}  // namespace tolva
