#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sigc++/sigc++.h>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/engine/MatchPattern.h"

namespace tolva {

class Clock;
class Extension;

// One loaded extension: its base URL chrome-extension://<id>/, what it has been granted or denied (each
// grant or denial may expire, in wall-clock seconds), the errors it ran into, and whether its pages may
// be inspected.
class ExtensionContext {
 public:
  ExtensionContext(std::shared_ptr<const Extension> extension, Clock& clock);

  const Extension& extension() const { return *extension_; }
  std::shared_ptr<const Extension> sharedExtension() const { return extension_; }
  const std::string& id() const;
  // "chrome-extension://<id>/".
  const std::string& baseUrl() const { return baseUrl_; }
  // The URL of a file of the extension ("popup.html", "/popup.html").
  std::string url(std::string_view path) const;
  // Whether the URL is one of this extension's own.
  bool owns(std::string_view url) const;
  // The options page's URL; empty when the extension has none.
  std::string optionsPageUrl() const;

  // API permissions. A denial wins over a grant; an expired entry counts as absent.
  void grant(const std::string& permission, std::optional<double> expiry = std::nullopt);
  void deny(const std::string& permission, std::optional<double> expiry = std::nullopt);
  void forget(const std::string& permission);
  bool has(const std::string& permission) const;
  std::set<std::string> granted() const;
  // When a grant runs out (wall-clock seconds); none for a grant for good or no grant.
  std::optional<double> grantExpiry(const std::string& permission) const;
  std::optional<double> grantExpiry(const MatchPattern& pattern) const;
  std::set<std::string> denied() const;

  // Host access by match pattern, with the same rules.
  void grant(const MatchPattern& pattern, std::optional<double> expiry = std::nullopt);
  void deny(const MatchPattern& pattern, std::optional<double> expiry = std::nullopt);
  void forget(const MatchPattern& pattern);
  std::vector<MatchPattern> grantedPatterns() const;
  std::vector<MatchPattern> deniedPatterns() const;
  // True for the extension's own URLs, and for a URL a granted pattern matches and no denied one does.
  // File URLs need the user's leave besides.
  bool hasAccessToURL(std::string_view url) const;
  bool fileAccess() const { return fileAccess_; }
  void setFileAccess(bool on) { fileAccess_ = on; }
  // The user's leave to see private tabs and windows; without it they do not exist for the extension.
  bool privateAccess() const { return privateAccess_; }
  void setPrivateAccess(bool on) { privateAccess_ = on; }

  // Grants what the manifest asks for outright: its permissions and its host patterns.
  void grantRequested();

  // Only the newest errors are kept: an extension that throws on every event would otherwise grow without end.
  static constexpr std::size_t keptErrors = 40;
  void reportError(const std::string& error);
  void clearErrors();
  const std::vector<std::string>& errors() const { return errors_; }
  sigc::signal<void()>& errorsChanged() { return errorsChanged_; }
  sigc::signal<void()>& permissionsChanged() { return permissionsChanged_; }

  // The developer switch: pages of the extension may be opened in the inspector.
  bool inspectable() const { return inspectable_; }
  void setInspectable(bool on) { inspectable_ = on; }

 private:
  struct Entry {
    std::optional<double> expiry;
    std::optional<MatchPattern> pattern;  // kept parsed for the pattern maps
  };
  std::vector<MatchPattern> livePatterns(const std::map<std::string, Entry>& entries) const;
  template <class Key>
  static bool live(const std::map<Key, Entry>& entries, const Key& key, double now);
  template <class Key>
  static std::set<Key> liveKeys(const std::map<Key, Entry>& entries, double now);

  std::shared_ptr<const Extension> extension_;
  Clock& clock_;
  std::string baseUrl_;
  std::map<std::string, Entry> granted_, denied_;
  std::map<std::string, Entry> grantedPatterns_, deniedPatterns_;  // by pattern text
  std::vector<std::string> errors_;
  bool inspectable_ = false;
  bool privateAccess_ = false;
  bool fileAccess_ = false;
  sigc::signal<void()> errorsChanged_;
  sigc::signal<void()> permissionsChanged_;
};

}  // namespace tolva
