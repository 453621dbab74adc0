#pragma once
#include <string>
#include <vector>

namespace tolva {

// The texts of a yes-or-no question about an extension; the manager shows it (one at a time).
struct InstallQuestion {
  std::string title;
  std::string detail;
  std::string yes;
  std::string no;

  // "Add “<name>” to Tolva?" with the lines as bullets, or the sentence for an extension that asks for
  // nothing special.
  static InstallQuestion toInstall(const std::string& name, const std::vector<std::string>& lines);
  // The install question of an update that wants more than before.
  static InstallQuestion toUpdate(const std::string& name, const std::vector<std::string>& lines);
  // "<name> <what>" with Allow / Don't Allow; an extension without a name is "An extension".
  static InstallQuestion toAllow(const std::string& name, const std::string& what, const std::string& detail);
};

}  // namespace tolva
