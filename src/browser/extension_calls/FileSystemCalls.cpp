/*
 * Runs a file operation in the folder found for the calling extension's id, passing its name
 * without the prefix ("fileSystem.x" runs as "x"); without a folder or that prefix the call is
 * refused.
 */
#include "browser/extension_calls/FileSystemCalls.h"

#include "extensions/engine/ExtensionFileSystem.h"

namespace tolva {

void FileSystemCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const auto folder = folderOf_ ? folderOf_(call.extensionId) : std::filesystem::path();
  if (folder.empty() || !call.api.starts_with(prefix)) return reply(nullptr, call.api + " isn't available in Tolva");
  auto answer = ExtensionFileSystem(folder).run(call.api.substr(std::string_view(prefix).size()), call.args);
  if (!answer) return reply(nullptr, answer.error().message);
  reply(std::move(answer).value(), std::nullopt);
}

}  // namespace tolva
