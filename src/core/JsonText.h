#pragma once
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva {

// JSON text that comes from outside the program (an extension's files, a page's or a worker's message, a
// native host's reply, what an extension stored) is read here. The library parses without recursion, but
// copying, comparing and writing a value out recurse once per level, so a value nested thousands deep
// freezes the program and a deep enough one overflows its stack. Text nested deeper than any real file
// needs is refused before it is parsed; the scan is one pass over the bytes.
class JsonText {
 public:
  // As deep as Chrome's own JSON reader goes.
  static constexpr std::size_t deepest = 200;

  // Whether no array or object in the text lies more than `limit` levels deep (strings and comments aside).
  static bool shallow(std::string_view text, std::size_t limit = deepest);

  // The value, or a discarded one for text that is no JSON or is nested too deep; `comments` allows // and
  // /* */ comments (as in manifests).
  static nlohmann::json parse(std::string_view text, bool comments = false);
};

}  // namespace tolva
