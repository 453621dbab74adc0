#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <sigc++/signal.h>

#include "core/Lifetime.h"

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _SoupSession SoupSession;
typedef struct _GCancellable GCancellable;

namespace Gdk {
class Texture;
}

namespace tolva {

class Clock;

// One icon link of a page, as the link script reports it (every value lower-cased but href).
struct IconLink {
  std::string href;
  std::string rel;
  std::string sizes;
  std::string type;
  std::string media;
};

// The icon cache: one 64 × 64 icon per host in memory and one PNG per host in the "icons" folder, with a
// "@dark" variant for sites that declare one. A stored icon younger than 7 days is reused; otherwise the
// page's best icon (or the site's "/favicon.ico") is fetched with libsoup on the main loop and decoded off
// it. Main thread only.
class Favicons {
 public:
  using Icon = std::shared_ptr<GdkPixbuf>;
  using Show = std::function<void(const Icon&)>;
  // Hands back the page's icon links as JSON text, [{href, rel, sizes, type, media}…] ("" on failure).
  using LinkSource = std::function<void(std::function<void(const std::string& json)>)>;

  static constexpr double freshFor = 604800;  // 7 days
  static constexpr unsigned fetchTimeout = 8;  // seconds per request
  static constexpr size_t minBytes = 61;
  static constexpr size_t maxBytes = 1999999;
  static constexpr int side = 64;

  // The support folder's "icons", the cache the program uses.
  static std::filesystem::path folder();
  Favicons(std::filesystem::path folder, Clock& clock);
  ~Favicons();
  Favicons(const Favicons&) = delete;
  Favicons& operator=(const Favicons&) = delete;

  // Whether the app looks dark; set by the appearance owner. Decides the "@dark" key of new fetches.
  void setDark(bool dark) { dark_ = dark; }
  bool isDark() const { return dark_; }

  // A host's icon was accepted: give it to every tab of that host.
  sigc::signal<void(const std::string& host, const Icon&)> arrived;

  // The icon under a file key (host, or host + "@dark"): from memory, else from its file.
  Icon image(const std::string& key);
  // The reader's rule: in dark appearance the "@dark" icon first, then the plain one.
  Icon iconFor(const std::string& host);
  // The same icon as a texture for widgets and tabs; made once per icon.
  Glib::RefPtr<Gdk::Texture> texture(const std::string& key);
  static Glib::RefPtr<Gdk::Texture> textureOf(const Icon& icon);
  // The reader's rule for textures: in dark appearance the "@dark" icon first.
  Glib::RefPtr<Gdk::Texture> textureFor(const std::string& host);
  bool isFresh(const std::string& key) const;
  // Writes the icon's PNG file in the background; memory is not touched.
  void store(const Icon& icon, const std::string& key);
  // Puts an icon obtained elsewhere (an import) in memory and on disk, and announces it.
  void accept(const Icon& icon, const std::string& host, const std::string& key, bool isPrivate);

  // After a page of `pageUrl` finished loading: calls `show` with a fresh stored icon, or fetches a new one
  // unless a fetch for the host is running or has found nothing. `links` reads the page's icon links; pass
  // none for a page that is not built (a sleeping tab must not be woken for its icon): then only the site's
  // "/favicon.ico" is tried. Nothing is written for a private (`isPrivate`) page.
  void update(const std::string& pageUrl, bool isPrivate, const LinkSource& links, Show show);
  // Appearance changed: hosts whose fetch found nothing may try again.
  void forgetMissing() { missing_.clear(); }
  bool isBusy(const std::string& host) const { return busy_.count(host) != 0; }
  bool isMissing(const std::string& host) const { return missing_.count(host) != 0; }

  // The lower-cased host of an http(s) address; nullopt for others.
  static std::optional<std::string> hostOf(const std::string& url);
  // A key may name a file only when it is a plain host name ([a-z0-9.-]) with an optional "@dark".
  static bool isValidKey(const std::string& key);
  static std::vector<IconLink> parseLinks(const std::string& json);
  // The score of one link, or nullopt when the link is left out.
  static std::optional<int> score(const IconLink& link, bool wantsDark);
  // Addresses to try, best first, ending with the site's "/favicon.ico".
  static std::vector<std::string> candidates(const std::vector<IconLink>& links, const std::string& pageUrl,
                                             bool wantsDark);
  // Decodes icon bytes and draws them into a transparent 64 × 64 square, aspect kept, centred. Any thread.
  static Icon resample(const std::string& bytes);

 public:
  struct Fetch;  // one fetch under way; opaque

 private:
  void linksArrived(const std::string& json, bool dark, const std::string& host, const std::string& page,
                    bool isPrivate, Show show);
  void next(const std::shared_ptr<Fetch>& fetch);
  void readMore(const std::shared_ptr<Fetch>& fetch);
  void decode(const std::shared_ptr<Fetch>& fetch);
  void failed(const std::shared_ptr<Fetch>& fetch);
  std::filesystem::path fileFor(const std::string& key) const;

  std::filesystem::path folder_;
  Clock& clock_;
  bool dark_ = false;
  std::map<std::string, Icon> memory_;
  std::map<std::string, std::pair<Icon, Glib::RefPtr<Gdk::Texture>>> textures_;
  std::set<std::string> busy_;
  std::set<std::string> missing_;
  std::set<std::string> absent_;
  SoupSession* session_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace tolva
