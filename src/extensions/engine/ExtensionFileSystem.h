#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace tolva {

// Chrome's old file system of one extension, kept in a folder of that extension's own data: the shim
// builds requestFileSystem, its entries and FileWriter on these few operations, which it asks for through
// the browser's call bridge ("fileSystem.<operation>"). A path is a list of names under the folder; a
// name that could leave it ("", ".", "..", a slash, a NUL) is refused, and links found in the folder are
// never followed. A failure's message is the name of the DOMException the page sees.
class ExtensionFileSystem {
 public:
  static constexpr std::size_t longestRead = 4u << 20;           // bytes one read answers at most
  static constexpr std::uintmax_t largestFile = 1ull << 30;      // a file never grows beyond this
  static constexpr std::size_t deepest = 64;                     // names in one path
  static constexpr const char* notFound = "NotFoundError";
  static constexpr const char* wrongKind = "TypeMismatchError";
  static constexpr const char* refused = "InvalidModificationError";
  static constexpr const char* badName = "EncodingError";
  static constexpr const char* tooLarge = "QuotaExceededError";
  static constexpr const char* failed = "InvalidStateError";

  explicit ExtensionFileSystem(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // One operation: kind, make, list, remove, read, write, truncate or move, with its arguments.
  Result<nlohmann::json> run(const std::string& operation, const nlohmann::json& args);

 private:
  enum class Kind { none, file, directory, other };
  // The path the names lead to; none when one of them is not a plain name.
  std::optional<std::filesystem::path> pathOf(const nlohmann::json& names) const;
  // What is there; a link, or anything under a link, counts as other.
  Kind kindOf(const std::filesystem::path& path) const;

  std::filesystem::path folder_;
};

}  // namespace tolva
