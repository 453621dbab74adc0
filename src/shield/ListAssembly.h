#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shield/ContentRule.h"

namespace tolva {

// Gathers the converted rules of the filter lists and the hosts lists and assembles the one rule list
// WebKit compiles ("ublock.json") with its counts ("meta.json"). Pure: the updater and the build tool
// share it.
class ListAssembly {
 public:
  static constexpr std::size_t cap = 45000;

  // What became of one list's rules: converted (repeats included), written, and left out by the cap.
  struct Fate {
    std::size_t converted = 0;
    std::size_t kept = 0;
    std::size_t cut = 0;
    bool operator==(const Fate&) const = default;
  };

  struct Result {
    std::string json;  // compact JSON array: blocks, then element hiding, then exceptions
    std::size_t blocks = 0;
    std::size_t cosmetics = 0;
    std::size_t exceptions = 0;
    std::size_t hosts = 0;
    std::size_t total() const { return blocks + cosmetics + exceptions; }
    nlohmann::json meta(const std::string& updated) const;
    std::map<std::string, std::size_t> lists;
    std::map<std::string, Fate> fates;  // per list, "hosts" for the hosts lists
  };

  explicit ListAssembly(const std::vector<ContentRule>& hostRules, std::size_t limit = cap);

  // Converts every line of one list; returns the number of rules it gave (repeats included).
  std::size_t addList(const std::string& name, std::string_view text);
  void addRule(const ContentRule& rule);

  const std::map<std::string, std::size_t>& counts() const { return counts_; }
  Result assemble() const;

  // The rules without later repeats (compared as their sorted-member JSON).
  static std::vector<ContentRule> unique(const std::vector<ContentRule>& rules);

  static constexpr const char* source =
      "uBlock Origin filter lists (EasyList, EasyPrivacy, uBlock filters, badware, privacy, quick fixes, "
      "unbreak) and the bundled hosts lists";

 private:
  struct Entry {
    std::string json;
    bool hostAnchored = false;  // url-filter starts "^https?://" and no resource type
    std::string_view list;      // the name of the list that gave it first
  };
  static Entry entry(const ContentRule& rule, std::string_view list);

  std::size_t limit_;
  std::vector<Entry> hosts_, blocks_, hiding_, exceptions_;
  std::map<std::string, std::size_t> counts_;
  std::vector<std::unique_ptr<std::string>> names_;  // stable texts for the entries' list names
  std::string_view current_ = "";
};

// ISO 8601 UTC text ("2026-01-02T03:04:05Z") of seconds since 1970.
std::string isoDate(double secondsSince1970);

}  // namespace tolva
