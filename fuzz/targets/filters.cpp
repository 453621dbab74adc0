// Filter lists and hosts lists as downloaded: every line through the converter, then the assembly of the
// one rule list, whose JSON must parse again.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "../FuzzTarget.h"
#include "shield/FilterConverter.h"
#include "shield/ListAssembly.h"

TOLVA_FUZZ_TARGET("filters") {
  using namespace tolva;
  std::vector<std::string> hosts;
  std::size_t start = 0;
  while (start <= bytes.size() && hosts.size() < 64) {
    auto end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    hosts.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  ListAssembly assembly(FilterConverter::hostRules(hosts), 2000);
  assembly.addList("fuzz", bytes);
  auto result = assembly.assemble();
  if (nlohmann::json::parse(result.json, nullptr, false).is_discarded()) std::abort();
}
