#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

// "fileSystem.<operation>": the operations the shim builds Chrome's old file system on, for the
// extension's own pages, each on the folder that extension keeps it in and nowhere else.
class FileSystemCalls : public BrowserCallGroup {
 public:
  static constexpr const char* prefix = "fileSystem.";

  // The folder of an extension's file system by its running id; empty for none.
  explicit FileSystemCalls(std::function<std::filesystem::path(const std::string& extensionId)> folderOf)
      : folderOf_(std::move(folderOf)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

 private:
  std::function<std::filesystem::path(const std::string&)> folderOf_;
};

}  // namespace tolva
