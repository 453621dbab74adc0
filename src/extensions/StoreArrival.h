#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/InstallQuestion.h"

namespace tolva {

// A store package that passed its checks and lies unpacked and prepared in its staging folder, handed to
// the manager to finish: ask (when `ask`), move it to `folder`, record it and load it.
struct StoreArrival {
  std::string id;
  std::filesystem::path staging;
  std::filesystem::path folder;
  std::string name;     // the extension's name, else the id
  std::string version;  // the extension's version, else "?"
  std::vector<std::string> permissions;  // the recorded list, read from the staging folder
  bool update = false;  // an installed extension's newer version (unload, swap, keep the record's state)
  bool ask = true;
  InstallQuestion question;
};

}  // namespace tolva
