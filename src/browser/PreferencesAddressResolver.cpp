/*
 * Hands typed text and addresses to the core helpers, keeping nothing but a reference to the
 * preferences, which must outlive the resolver and are read afresh for each search.
 */
#include "browser/PreferencesAddressResolver.h"

#include "core/Address.h"
#include "core/Engine.h"
#include "core/Preferences.h"

namespace tolva {

std::optional<std::string> PreferencesAddressResolver::typedURL(const std::string& text) const {
  return Address::typed(text);
}

std::optional<std::string> PreferencesAddressResolver::engineURL(const std::string& text) const {
  return searchURL(text, engineTemplate(prefs_.engine.get(), prefs_.customEngine.get()));
}

std::string PreferencesAddressResolver::shortTitle(const std::string& url) const { return Address::shortTitle(url); }

}  // namespace tolva
