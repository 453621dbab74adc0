// What a peer sends to the automation socket, in the chunks it arrives in: framed into a request line,
// then read as the JSON object the commands take.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "../FuzzTarget.h"
#include "bench/BenchServer.h"

TOLVA_FUZZ_TARGET("bench-request") {
  using namespace tolva;
  // The first byte chooses how the rest arrives: in chunks of 1 to 256 bytes.
  const std::size_t chunk = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) + 1;
  if (!bytes.empty()) bytes.remove_prefix(1);
  std::string buffer;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t seen = buffer.size();
    buffer.append(bytes.substr(at, chunk));
    std::string line;
    auto framing = BenchServer::frame(buffer, &line, seen);
    // Looking only at the new bytes must come to what a look at all of them does.
    std::string whole;
    if (BenchServer::frame(buffer, &whole) != framing || whole != line) std::abort();
    if (framing == BenchServer::Framing::tooLong) return;
    if (framing == BenchServer::Framing::line) {
      auto request = nlohmann::json::parse(line, nullptr, false);
      if (request.is_object()) {
        for (const auto& [key, value] : request.items()) (void)value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
      return;
    }
  }
}
