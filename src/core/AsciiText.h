#pragma once
#include <algorithm>
#include <string>
#include <string_view>

namespace tolva {

// Text the web treats without regard to locale: schemes, hosts, key names, tags.
struct AsciiText {
  static std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return out;
  }
};

}  // namespace tolva
