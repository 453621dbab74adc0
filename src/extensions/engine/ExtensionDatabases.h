#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tolva {

class ExtensionDatabase;

// The extensions' own database files, one per extension id in one folder ("Extension Storage" in the
// support folder), and beside them each extension's folder for Chrome's old file system. Storage and
// alarms share an extension's file. Ids are checked before they name a file.
class ExtensionDatabases {
 public:
  explicit ExtensionDatabases(std::filesystem::path folder);
  ~ExtensionDatabases();
  // <support folder>/Extension Storage.
  static std::filesystem::path defaultFolder();

  const std::filesystem::path& folder() const { return folder_; }
  // The file of an extension; empty for an id that is not a valid extension id.
  std::filesystem::path file(const std::string& id) const;
  // The folder of the extension's old file system ("File Systems/<id>"); empty for an invalid id.
  std::filesystem::path fileSystem(const std::string& id) const;
  // The extension's database (opened when first used); nullptr for an invalid id.
  ExtensionDatabase* open(const std::string& id);
  // Closes the file of an unloaded extension; what it stored stays.
  void close(const std::string& id);
  // Deletes the file of a removed extension with its journal companions, and its file system. False when
  // something could not be deleted.
  bool erase(const std::string& id);

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<ExtensionDatabase>> open_;
};

}  // namespace tolva
