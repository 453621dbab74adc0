#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tolva {

// Runs the block-list compiler ("tolva-rules", beside the program) on a list: WebKit's compiler takes tens
// of megabytes it never gives back, and in a process of its own they go when it exits.
struct RulesProcess {
  using Done = std::function<void(std::optional<std::string> error)>;
  // False when the compiler is not there or does not start; otherwise done hears once how it went.
  static bool compile(const std::filesystem::path& store, const std::string& id, const std::filesystem::path& list,
                      Done done);
  // Where the compiler is, or an empty path.
  static std::filesystem::path program();
  // Ends every compile still running, at once: quitting never waits for one. Their done is never told;
  // what a cut-off compile leaves in its own scratch folder the next compile clears.
  static void endAll();
};

}  // namespace tolva
