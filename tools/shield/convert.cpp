// Build-time conversion of the filter lists into the block list that ships with the application, so
// blocking works on the first start without a network.
//
//   tolva-shield-convert <out folder> <malware host list or -> <well-known hosts or -> <name>=<list file>...
//
// Writes into <out folder>: "hosts.txt" and "d3host.txt" (the hosts lists), "ublock.json", "meta.json".
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shield/FilterConverter.h"
#include "shield/ListAssembly.h"

namespace {

bool readFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
  auto temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << bytes;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

// The malware host list names hosts one per line, mixed with addresses and URL filters: keep the
// plain host names, written as hosts-file lines.
std::string hostsFromMalwareList(const std::string& text) {
  std::string out = "# Hosts serving malware, taken from the URLhaus malicious URL list at build time.\n";
  for (std::string_view line : tolva::FilterConverter::splitLines(text)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '!' || line.front() == '#') continue;
    if (line.find_first_of("/|^$ \t") != std::string_view::npos) continue;
    out += "0.0.0.0 ";
    out += line;
    out += '\n';
  }
  return out;
}

// The well-known ad and tracking hosts of the "d3host" list: only those that a filter list itself blocks
// outright ("||host^" without options), so the list never blocks what the filter lists spare.
std::string wellKnownHosts(const std::string& names, const std::vector<std::string>& lists) {
  std::set<std::string_view> outright;
  for (const auto& text : lists)
    for (std::string_view line : tolva::FilterConverter::splitLines(text)) {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      if (line.size() > 3 && line.substr(0, 2) == "||" && line.back() == '^') outright.insert(line.substr(2, line.size() - 3));
    }
  std::string out = "# Well-known ad and tracking hosts that the bundled filter lists block outright.\n";
  for (std::string_view line : tolva::FilterConverter::splitLines(names)) {
    if (line.empty() || line.front() == '#') continue;
    if (outright.count(line)) {
      out += "0.0.0.0 ";
      out += line;
      out += '\n';
    } else {
      std::cerr << "well-known host " << line << " is not blocked outright by the lists: left out\n";
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: " << argv[0] << " <out folder> <malware host list or -> <well-known hosts or -> <name>=<file>...\n";
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);

  std::string hosts = "# No hosts list was available when this build was made.\n";
  if (std::string(argv[2]) != "-") {
    std::string malware;
    if (!readFile(argv[2], malware)) {
      std::cerr << "cannot read " << argv[2] << "\n";
      return 1;
    }
    hosts = hostsFromMalwareList(malware);
  }
  std::vector<std::pair<std::string, std::string>> lists;
  for (int i = 4; i < argc; ++i) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::cerr << "expected <name>=<file>: " << arg << "\n";
      return 2;
    }
    std::string text;
    if (!readFile(arg.substr(eq + 1), text)) {
      std::cerr << "cannot read " << arg.substr(eq + 1) << "\n";
      return 1;
    }
    lists.emplace_back(arg.substr(0, eq), std::move(text));
  }

  std::string d3host = "# No well-known hosts were given to this build.\n";
  if (std::string(argv[3]) != "-") {
    std::string names;
    if (!readFile(argv[3], names)) {
      std::cerr << "cannot read " << argv[3] << "\n";
      return 1;
    }
    std::vector<std::string> texts;
    for (const auto& [name, text] : lists) texts.push_back(text);
    d3host = wellKnownHosts(names, texts);
  }
  if (!writeFile(out / "hosts.txt", hosts) || !writeFile(out / "d3host.txt", d3host)) {
    std::cerr << "cannot write the hosts lists into " << out << "\n";
    return 1;
  }

  tolva::ListAssembly assembly(tolva::FilterConverter::hostRules({d3host, hosts}));
  for (const auto& [name, text] : lists) assembly.addList(name, text);
  auto result = assembly.assemble();
  // A reproducible build dates the list by SOURCE_DATE_EPOCH.
  double when = static_cast<double>(std::time(nullptr));
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) when = std::atof(epoch);
  if (!writeFile(out / "ublock.json", result.json) ||
      !writeFile(out / "meta.json", result.meta(tolva::isoDate(when)).dump(2) + "\n")) {
    std::cerr << "cannot write the block list into " << out << "\n";
    return 1;
  }
  std::cout << "block list: " << result.total() << " rules (" << result.blocks << " blocks, " << result.cosmetics
            << " element hiding, " << result.exceptions << " exceptions)\n";
  for (const auto& [name, fate] : result.fates)
    std::cout << "  " << name << ": " << fate.converted << " converted, " << fate.kept << " kept, " << fate.cut
              << " cut by the cap, " << fate.converted - fate.kept - fate.cut << " repeats\n";
  return 0;
}
