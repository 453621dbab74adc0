#pragma once
#include <string>
#include <string_view>

namespace tolva {

// A content script's include or exclude glob: matched against the whole URL, where "*" stands for any
// run of characters and "?" for exactly one.
class UrlGlob {
 public:
  explicit UrlGlob(std::string text) : text_(std::move(text)) {}
  bool matches(std::string_view url) const { return wildcardMatch(text_, url, true); }
  const std::string& text() const { return text_; }

  // "*" matches any run of characters; "?" matches one character when questionIsWild, else only itself.
  static bool wildcardMatch(std::string_view pattern, std::string_view text, bool questionIsWild);

 private:
  std::string text_;
};

}  // namespace tolva
