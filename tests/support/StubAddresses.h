#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/Address.h"
#include "pages/AddressResolver.h"

namespace tolva::test {

// Answers a case sets, and may change while the browser runs. Unset: text is read as the program reads it,
// addresses are shortened the same way, and nothing can be searched.
struct StubAddresses : AddressResolver {
  std::function<std::optional<std::string>(const std::string& text)> typed;
  std::function<std::optional<std::string>(const std::string& text)> engine;
  std::function<std::string(const std::string& url)> shortened;

  std::optional<std::string> typedURL(const std::string& text) const override {
    return typed ? typed(text) : Address::typed(text);
  }
  std::optional<std::string> engineURL(const std::string& text) const override {
    return engine ? engine(text) : std::nullopt;
  }
  std::string shortTitle(const std::string& url) const override {
    return shortened ? shortened(url) : Address::shortTitle(url);
  }
};

}  // namespace tolva::test
