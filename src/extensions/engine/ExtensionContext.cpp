/*
 * Keeps what one extension may do, as grants and denials of API names and of match patterns, and
 * answers access questions from them. Readers compare each expiry with the wall clock, so an
 * expired entry stays in its map without counting, and no signal marks the moment it runs out.
 * Changes are stored before permissionsChanged is emitted, so handlers read the new state.
 */
#include "extensions/engine/ExtensionContext.h"

#include <cctype>

#include "core/Clock.h"
#include "core/UrlBits.h"
#include "extensions/engine/Extension.h"

namespace tolva {

// The base URL reads the member, not the parameter, which has been moved from by then. This relies
// on extension_ being declared before baseUrl_.
ExtensionContext::ExtensionContext(std::shared_ptr<const Extension> extension, Clock& clock)
    : extension_(std::move(extension)), clock_(clock), baseUrl_("chrome-extension://" + extension_->id() + "/") {}

const std::string& ExtensionContext::id() const { return extension_->id(); }

std::string ExtensionContext::url(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return baseUrl_ + std::string(path);
}

bool ExtensionContext::owns(std::string_view url) const {
  // Schemes and hosts compare without case; the id itself is lower-case.
  if (url.size() < baseUrl_.size()) return url.size() + 1 == baseUrl_.size() && std::string(url) + "/" == baseUrl_;
  // The base URL's final slash is compared as well, so a longer host that merely starts with this
  // id does not match.
  for (size_t i = 0; i < baseUrl_.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != baseUrl_[i]) return false;
  return true;
}

std::string ExtensionContext::optionsPageUrl() const {
  return extension_->options() ? url(extension_->options()->page) : std::string();
}

template <class Key>
bool ExtensionContext::live(const std::map<Key, Entry>& entries, const Key& key, double now) {
  const auto it = entries.find(key);
  // The comparison is strict: an entry with expiry 100 counts at 99.9 and no longer at 100.
  return it != entries.end() && (!it->second.expiry || *it->second.expiry > now);
}

template <class Key>
std::set<Key> ExtensionContext::liveKeys(const std::map<Key, Entry>& entries, double now) {
  std::set<Key> out;
  for (const auto& [key, entry] : entries)
    if (!entry.expiry || *entry.expiry > now) out.insert(key);
  return out;
}

void ExtensionContext::grant(const std::string& permission, std::optional<double> expiry) {
  // A leftover denial would win over the new grant. The grant also replaces an earlier expiry, so
  // granting without one makes a timed grant permanent.
  denied_.erase(permission);
  granted_[permission] = Entry{expiry, std::nullopt};
  permissionsChanged_.emit();
}

void ExtensionContext::deny(const std::string& permission, std::optional<double> expiry) {
  // With the grant gone, a denial that expires leaves the permission absent, not granted again.
  granted_.erase(permission);
  denied_[permission] = Entry{expiry, std::nullopt};
  permissionsChanged_.emit();
}

void ExtensionContext::forget(const std::string& permission) {
  // The sum makes both erases run, where || would stop after the first; one signal covers both.
  if (granted_.erase(permission) + denied_.erase(permission) > 0) permissionsChanged_.emit();
}

bool ExtensionContext::has(const std::string& permission) const {
  const double now = clock_.wallNow();
  return !live(denied_, permission, now) && live(granted_, permission, now);
}

std::set<std::string> ExtensionContext::granted() const {
  const double now = clock_.wallNow();
  std::set<std::string> out;
  for (const auto& name : liveKeys(granted_, now))
    if (!live(denied_, name, now)) out.insert(name);
  return out;
}

// Reads the stored entry without looking at the clock or at denials, so the time may be past;
// has() tells whether the permission holds.
std::optional<double> ExtensionContext::grantExpiry(const std::string& permission) const {
  const auto it = granted_.find(permission);
  return it == granted_.end() ? std::nullopt : it->second.expiry;
}

std::optional<double> ExtensionContext::grantExpiry(const MatchPattern& pattern) const {
  const auto it = grantedPatterns_.find(pattern.text());
  return it == grantedPatterns_.end() ? std::nullopt : it->second.expiry;
}

std::set<std::string> ExtensionContext::denied() const { return liveKeys(denied_, clock_.wallNow()); }

void ExtensionContext::grant(const MatchPattern& pattern, std::optional<double> expiry) {
  // Only a denial with the same text is lifted. A wider denied pattern stays and still blocks the
  // URLs it matches.
  deniedPatterns_.erase(pattern.text());
  grantedPatterns_[pattern.text()] = Entry{expiry, pattern};
  permissionsChanged_.emit();
}

void ExtensionContext::deny(const MatchPattern& pattern, std::optional<double> expiry) {
  grantedPatterns_.erase(pattern.text());
  deniedPatterns_[pattern.text()] = Entry{expiry, pattern};
  permissionsChanged_.emit();
}

void ExtensionContext::forget(const MatchPattern& pattern) {
  if (grantedPatterns_.erase(pattern.text()) + deniedPatterns_.erase(pattern.text()) > 0) permissionsChanged_.emit();
}

std::vector<MatchPattern> ExtensionContext::livePatterns(const std::map<std::string, Entry>& entries) const {
  const double now = clock_.wallNow();
  std::vector<MatchPattern> out;
  for (const auto& [text, entry] : entries)
    if (entry.pattern && (!entry.expiry || *entry.expiry > now)) out.push_back(*entry.pattern);
  return out;
}

std::vector<MatchPattern> ExtensionContext::grantedPatterns() const { return livePatterns(grantedPatterns_); }

std::vector<MatchPattern> ExtensionContext::deniedPatterns() const { return livePatterns(deniedPatterns_); }

bool ExtensionContext::hasAccessToURL(std::string_view url) const {
  if (owns(url)) return true;
  // Checked before the patterns, so no granted pattern, however wide, opens file URLs while the
  // switch is off.
  if (!fileAccess_ && UrlBits::scheme(std::string(url)) == "file") return false;
  for (const auto& pattern : deniedPatterns())
    if (pattern.matches(url)) return false;
  for (const auto& pattern : grantedPatterns())
    if (pattern.matches(url)) return true;
  return false;
}

void ExtensionContext::grantRequested() {
  // Writes the maps directly instead of calling grant(), so the whole set causes one signal.
  for (const auto& name : extension_->permissions()) granted_[name] = Entry{std::nullopt, std::nullopt};
  const auto requested = extension_->allRequestedMatchPatterns();
  for (const auto& pattern : requested.patterns()) grantedPatterns_[pattern.text()] = Entry{std::nullopt, pattern};
  permissionsChanged_.emit();
}

void ExtensionContext::reportError(const std::string& error) {
  errors_.push_back(error);
  // The oldest errors are at the front: the 41st report removes one entry and leaves 40.
  if (errors_.size() > keptErrors) errors_.erase(errors_.begin(), errors_.end() - static_cast<std::ptrdiff_t>(keptErrors));
  errorsChanged_.emit();
}

void ExtensionContext::clearErrors() {
  if (errors_.empty()) return;
  errors_.clear();
  errorsChanged_.emit();
}

}  // namespace tolva
