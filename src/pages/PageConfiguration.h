#pragma once
#include <memory>
#include <optional>
#include <string>

namespace tolva {

// What every page of one tab is built on; fixed for the tab's life. The models decide which website data
// store a tab uses; the page builder turns the description into WebKit objects and keeps them in `native`.
struct PageConfiguration {
  struct Store {
    bool persistent = true;
    // The space whose store this is; none for a private store and for "the current space at build time".
    std::optional<std::string> space;
    std::shared_ptr<void> native;  // the engine's session object, made on first page build
  };

  bool isPrivate = false;
  std::shared_ptr<Store> store;
  // The extension whose pages this configuration serves; none for web pages.
  std::optional<std::string> extension;
  std::shared_ptr<void> native;  // engine-side configuration objects, filled by the page builder
};

}  // namespace tolva
