/*
 * Puts together the extension shim's script from the source tree and fills its placeholders for a
 * test. Filling reads the files afresh through shimTemplate on each call, so nothing is shared
 * between calls.
 */
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaPaths.h"

namespace tolva::test {

// The extension shim as the browser builds it: every .js file of resources/extensions/shim in name order,
// joined by a line end, with the placeholders filled.
inline std::string shimTemplate() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TOLVA_SOURCE_RESOURCES) + "/extensions/shim"))
    if (entry.path().extension() == ".js") files.push_back(entry.path());
  // A directory is listed in no set order; the sort gives the parts the same order on each run.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  std::string text;
  for (size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::stringstream part;
    part << in.rdbuf();
    text += (i ? "\n" : "") + part.str();
  }
  return text;
}

inline std::string filledShim(const nlohmann::json& events, const nlohmann::json& scripts, bool verbose = true) {
  std::string text = shimTemplate();
  const std::pair<std::string, std::string> fills[] = {{"__VARNEL_EVENTS__", events.dump()},
                                                       {"__VARNEL_SCRIPTS__", scripts.dump()},
                                                       {"__VARNEL_CHROME__", "140.0.0.0"},
                                                       {"__VARNEL_VERBOSE__", verbose ? "true" : "false"}};
  // The search goes on behind the inserted text, so a value that holds its own placeholder does
  // not loop forever. A later placeholder would still be filled inside an earlier one's value.
  for (const auto& [what, with] : fills)
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
  return text;
}

}  // namespace tolva::test
