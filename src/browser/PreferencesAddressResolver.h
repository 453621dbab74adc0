#pragma once
#include <optional>
#include <string>

#include "pages/AddressResolver.h"

namespace tolva {

class Preferences;

// Addresses as people type them, searched with the engine the settings name at the moment of asking.
class PreferencesAddressResolver : public AddressResolver {
 public:
  explicit PreferencesAddressResolver(const Preferences& prefs) : prefs_(prefs) {}
  std::optional<std::string> typedURL(const std::string& text) const override;
  std::optional<std::string> engineURL(const std::string& text) const override;
  std::string shortTitle(const std::string& url) const override;

 private:
  const Preferences& prefs_;
};

}  // namespace tolva
