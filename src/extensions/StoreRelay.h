#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tolva {

class Defaults;

// The tab's end of the store page script: which pages are the store's item pages, what the script's
// messages ask for, and the install state pushed back into those pages (as a call argument, never as
// source text).
class StoreRelay {
 public:
  static constexpr const char* defaultHost = "chromewebstore.google.com";
  static constexpr const char* defaultOlderHost = "chrome.google.com";
  static constexpr const char* hostSetting = "extensions.storeHost";
  // The page global the state is handed to.
  static constexpr const char* stateFunction = "window.__tolvaStore.state";

  StoreRelay(std::string host = defaultHost, std::string olderHost = defaultOlderHost);
  // The store's host from the setting (a test run's local store), the real one otherwise.
  static StoreRelay fromSettings(const Defaults& store);

  const std::string& host() const { return host_; }
  // An item page: the store's host, or the older host under "/webstore"; subdomains do not count.
  bool isStoreItem(std::string_view url) const;
  // The extensions category page, opened by "visit the store" buttons.
  std::string storeHome() const;

  struct Message {
    bool add = false;                   // the person pressed the script's button
    std::optional<std::string> placed;  // the id of the item the page shows
  };
  // Anything but an object is nothing; a "placed" that is not an extension id is ignored.
  static Message read(const nlohmann::json& body);
  // Whether an add message from a page at this address starts an install (it must still be an item page).
  bool startsInstall(const Message& message, std::string_view address) const {
    return message.add && isStoreItem(address);
  }
  // The argument of the state call: {"installed": [ids], "busy": id or null}.
  static nlohmann::json state(const std::vector<std::string>& installed, const std::optional<std::string>& busy);

 private:
  std::string host_;
  std::string olderHost_;
};

}  // namespace tolva
