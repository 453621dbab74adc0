#pragma once
#include <string>

namespace tolva {

// A text from outside (a page's title, an imported title, a file name a server suggests) made fit to show
// in a list: it reads as the characters it holds, in their order, and cannot pose as something else.
struct ShownText {
  // Valid UTF-8 (a stray byte becomes U+FFFD); the bidirectional embeddings, overrides and isolates
  // (U+202A–U+202E, U+2066–U+2069) removed, so no part of it is drawn reversed ("abc\u202Egnp.exe" reads
  // "abcgnp.exe", not "abcexe.png"); NUL and the other control characters become U+FFFD, so what follows
  // them still shows; line breaks and tabs become spaces.
  static std::string plain(const std::string& text);
  // Whether a character is one of the bidirectional controls `plain` removes.
  static bool reorders(char32_t c);
};

}  // namespace tolva
