// What a native host writes on its standard output: length-prefixed JSON frames, fed in the chunks a pipe
// hands them over in; every message that comes out is framed again for the way back.
#include <cstdlib>

#include "../FuzzTarget.h"
#include "extensions/NativeMessageFrames.h"

TOLVA_FUZZ_TARGET("native-frames") {
  using namespace tolva;
  const std::size_t chunk = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) * 16 + 1;
  if (!bytes.empty()) bytes.remove_prefix(1);
  // A small limit, so announced lengths on both sides of it are reached.
  NativeMessageFrames frames(4096);
  for (std::size_t at = 0; at < bytes.size() && !frames.overflowed(); at += chunk) {
    for (const auto& message : frames.feed(bytes.substr(at, chunk))) {
      std::string error;
      auto framed = NativeMessageFrames::encode(message, &error);
      if (!framed && error.empty()) std::abort();
    }
  }
}
