#pragma once
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::test {

// A script's side of the automation socket, run on its own thread so the main loop can serve it.
struct BenchClient {
  // Connects, writes the pieces one by one (pausing between them), shuts the writing side when asked,
  // and reads until end of file. The result is every byte read.
  static std::future<std::string> exchange(const std::filesystem::path& socket, std::vector<std::string> pieces,
                                           bool shutWrite = false);
  // Iterates the main loop until the exchange is over; the bytes read.
  static std::string wait(std::future<std::string>& pending, double seconds = 60.0);
  // One request, one parsed reply (a discarded value when the reply is not one JSON line).
  static nlohmann::json ask(const std::filesystem::path& socket, const nlohmann::json& request, double seconds = 60.0);
  static int connectTo(const std::filesystem::path& socket);
};

}  // namespace tolva::test
