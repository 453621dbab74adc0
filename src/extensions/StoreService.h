#pragma once
#include <string>
#include <string_view>

namespace tolva {

class Defaults;

// The store's package service: where packages and update answers come from. Its address is the setting
// "extensions.store" (https); a test run may point it at plain http on this machine.
class StoreService {
 public:
  static constexpr const char* defaultAddress = "https://clients2.google.com/service/update2/crx";
  static constexpr const char* addressSetting = "extensions.store";
  // The browser version the service is told, so it hands out packages for current browsers.
  static constexpr const char* productVersion = "140.0.0.0";

  explicit StoreService(std::string address = defaultAddress) : address_(std::move(address)) {}
  // The setting when it is a usable address (https, or http to this machine in a test run), else the
  // built-in one.
  static StoreService fromSettings(const Defaults& store, bool testRun);
  static bool usableAddress(std::string_view address, bool testRun);

  const std::string& address() const { return address_; }
  std::string packageURL(std::string_view id) const;
  std::string updateQueryURL(std::string_view id, std::string_view version) const;

  // The id in whatever was pasted or clicked (a store link or a bare id, either case): the first run of
  // exactly 32 letters a–p with no letter right before or after it; empty when there is none.
  static std::string idIn(std::string_view text);

 private:
  std::string address_;
};

}  // namespace tolva
