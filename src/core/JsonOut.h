#pragma once
#include <string>
#include <string_view>

namespace tolva {

// JSON text written straight into a string, for answers too large to build as a tree of values first:
// ten thousand small objects cost the tree's allocations, its copies and its teardown many times over the
// text itself. Written as the library writes a value (compact, non-ASCII as it is).
class JsonOut {
 public:
  // A quoted string; bytes that are not UTF-8 are written as U+FFFD, so the text always parses.
  static void string(std::string& out, std::string_view text);
  // "key": — a key and its colon, after a comma unless the object has just opened.
  static void key(std::string& out, std::string_view name);
  static void boolean(std::string& out, bool value);
  static void number(std::string& out, long value);
};

}  // namespace tolva
