#include "shield/ListAssembly.h"

#include <ctime>
#include <string_view>
#include <unordered_set>

#include "shield/FilterConverter.h"

namespace tolva {

ListAssembly::Entry ListAssembly::entry(const ContentRule& rule, std::string_view list) {
  Entry e;
  e.list = list;
  e.json = rule.json();
  e.hostAnchored = rule.urlFilter.rfind("^https?://", 0) == 0 && rule.resourceTypes.empty();
  return e;
}

ListAssembly::ListAssembly(const std::vector<ContentRule>& hostRules, std::size_t limit) : limit_(limit) {
  hosts_.reserve(hostRules.size());
  for (const auto& rule : hostRules) hosts_.push_back(entry(rule, "hosts"));
  counts_["hosts"] = hostRules.size();
}

void ListAssembly::addRule(const ContentRule& rule) {
  switch (rule.action) {
    case ContentRule::Action::Block: blocks_.push_back(entry(rule, current_)); break;
    case ContentRule::Action::CssDisplayNone: hiding_.push_back(entry(rule, current_)); break;
    case ContentRule::Action::IgnorePreviousRules: exceptions_.push_back(entry(rule, current_)); break;
  }
}

std::size_t ListAssembly::addList(const std::string& name, std::string_view text) {
  std::size_t count = 0;
  names_.push_back(std::make_unique<std::string>(name));
  current_ = *names_.back();
  auto lines = FilterConverter::splitLines(text);
  // Most lines give a rule; growing the arrays line by line would copy them over and over.
  for (auto* group : {&blocks_, &hiding_, &exceptions_}) group->reserve(group->size() + lines.size() / 2);
  for (std::string_view line : lines) {
    if (auto rule = FilterConverter::convert(line)) {
      ++count;
      addRule(*rule);
    }
  }
  counts_[name] = count;
  current_ = "";
  return count;
}

std::vector<ContentRule> ListAssembly::unique(const std::vector<ContentRule>& rules) {
  std::unordered_set<std::string> seen;
  std::vector<ContentRule> out;
  for (const auto& rule : rules)
    if (seen.insert(rule.json()).second) out.push_back(rule);
  return out;
}

ListAssembly::Result ListAssembly::assemble() const {
  Result result;
  result.lists = counts_;
  std::unordered_set<std::string_view> seen;
  seen.reserve(hosts_.size() + blocks_.size() + hiding_.size() + exceptions_.size());
  std::vector<const Entry*> hosts, front, rest, hiding, exceptions;
  // Repeats are dropped across all kinds at once: the JSON text holds the action.
  for (const auto& e : hosts_)
    if (seen.insert(e.json).second) hosts.push_back(&e);
  result.hosts = hosts.size();
  for (const auto& e : blocks_)
    if (seen.insert(e.json).second) (e.hostAnchored ? front : rest).push_back(&e);
  for (const auto& e : hiding_)
    if (seen.insert(e.json).second) hiding.push_back(&e);
  for (const auto& e : exceptions_)
    if (seen.insert(e.json).second) exceptions.push_back(&e);

  // Exceptions claim their room first: an exception that is cut while its block stays breaks the site
  // the list meant to spare. With the packaged lists the blocks alone overflow the cap, so exceptions
  // taken after them would all be cut, among them hundreds that spare paths of hosts blocked outright.
  std::size_t takeExceptions = std::min(exceptions.size(), limit_);
  std::size_t blockRoom = limit_ - takeExceptions;
  std::vector<const Entry*> out;
  out.reserve(limit_);
  for (auto* group : {&hosts, &front, &rest})
    for (const Entry* e : *group) {
      if (out.size() >= blockRoom) break;
      out.push_back(e);
    }
  result.blocks = out.size();
  std::size_t hidingRoom = limit_ - result.blocks - takeExceptions;
  result.cosmetics = std::min(hiding.size(), hidingRoom);
  out.insert(out.end(), hiding.begin(), hiding.begin() + static_cast<std::ptrdiff_t>(result.cosmetics));
  result.exceptions = takeExceptions;
  out.insert(out.end(), exceptions.begin(), exceptions.begin() + static_cast<std::ptrdiff_t>(takeExceptions));

  for (const auto& [name, count] : counts_) result.fates[name].converted = count;
  for (const Entry* e : out) ++result.fates[std::string(e->list)].kept;
  auto cutFrom = [&](const std::vector<const Entry*>& group, std::size_t taken) {
    for (std::size_t i = taken; i < group.size(); ++i) ++result.fates[std::string(group[i]->list)].cut;
  };
  // The groups were taken from the front, in this order, until the room ran out.
  std::size_t room = result.blocks;
  for (auto* group : {&hosts, &front, &rest}) {
    const std::size_t taken = std::min(group->size(), room);
    cutFrom(*group, taken);
    room -= taken;
  }
  cutFrom(hiding, result.cosmetics);
  cutFrom(exceptions, takeExceptions);

  std::size_t bytes = 2;
  for (const Entry* e : out) bytes += e->json.size() + 1;
  result.json.reserve(bytes);
  result.json.push_back('[');
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result.json.push_back(',');
    result.json += out[i]->json;
  }
  result.json.push_back(']');
  return result;
}

nlohmann::json ListAssembly::Result::meta(const std::string& updated) const {
  nlohmann::json m = nlohmann::json::object();
  m["blocks"] = blocks;
  m["cosmetics"] = cosmetics;
  m["exceptions"] = exceptions;
  m["hosts"] = hosts;
  m["lists"] = nlohmann::json::object();
  for (const auto& [name, count] : lists) m["lists"][name] = count;
  m["source"] = source;
  m["total"] = total();
  m["updated"] = updated;
  return m;
}

std::string isoDate(double secondsSince1970) {
  std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace tolva
