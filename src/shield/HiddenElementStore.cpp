/*
 * Holds the hidden elements of each site in memory, serves them as CSS and mirrors them to a JSON
 * file. add(), remove(), undo() and clear() change the map, emit changed and then call save(), so
 * listeners see the new state while the file is still old. save() starts one delayed write(),
 * which hands a snapshot to the writer; flush() does so early. Loading accepts a file whole or not
 * at all.
 */
#include "shield/HiddenElementStore.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/JsonText.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"

namespace tolva {

namespace {

// Selector, label and date are required with the right types. A note may be absent or null, but
// one of another type rejects the element, and with it the file.
std::optional<HiddenElement> veilFrom(const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  auto selector = item.find("selector");
  auto label = item.find("label");
  auto date = item.find("date");
  if (selector == item.end() || !selector->is_string()) return std::nullopt;
  if (label == item.end() || !label->is_string()) return std::nullopt;
  if (date == item.end() || !date->is_number()) return std::nullopt;
  HiddenElement veil{selector->get<std::string>(), label->get<std::string>(), std::nullopt, date->get<double>()};
  if (auto note = item.find("note"); note != item.end() && !note->is_null()) {
    if (!note->is_string()) return std::nullopt;
    veil.note = note->get<std::string>();
  }
  return veil;
}

}  // namespace

HiddenElementStore::HiddenElementStore(std::filesystem::path file, Clock& clock, Writer writer)
    : file_(std::move(file)), clock_(clock), writer_(std::move(writer)) {
  if (!writer_) {
    writer_ = [](const std::filesystem::path& path, std::function<std::string()> encode) {
      WriteQueue::shared().write(path, std::move(encode));
    };
  }
  AtomicFile::Refusal refusal = AtomicFile::Refusal::failed;
  auto text = AtomicFile::read(file_, AtomicFile::defaultLimit, &refusal);
  // No file yet is a normal first start. Any other failure to read, like text that does not
  // decode, goes on to the quarantine below.
  if (!text && refusal == AtomicFile::Refusal::missing) return;
  if (auto sites = text ? decode(*text) : std::nullopt) {
    sites_ = std::move(*sites);
    return;
  }
  // Starting empty would overwrite every site's elements with the next change: keep the file aside.
  Storage::quarantine(file_);
}

std::vector<HiddenElement> HiddenElementStore::veils(const std::optional<std::string>& host) const {
  if (!host) return {};
  auto found = sites_.find(*host);
  // Returns a copy, so a caller can change the store while going through the list.
  return found == sites_.end() ? std::vector<HiddenElement>{} : found->second;
}

std::string HiddenElementStore::css(const std::optional<std::string>& host, const std::optional<std::string>& except) const {
  std::string out;
  for (const auto& veil : veils(host)) {
    if (except && veil.selector == *except) continue;
    // The break goes before each line but the first one written, so leaving out the first element
    // gives no blank line at the top.
    if (!out.empty()) out += '\n';
    out += veil.selector + " { display: none !important; }";
  }
  return out;
}

void HiddenElementStore::add(const std::string& selector, const std::string& label, const std::optional<std::string>& note,
                  const std::string& host) {
  // Creates the list for a new site. The duplicate test cannot match in an empty list, so an
  // element always follows and no empty site remains.
  auto& list = sites_[host];
  if (std::any_of(list.begin(), list.end(), [&](const HiddenElement& v) { return v.selector == selector; })) return;
  list.push_back({selector, label, note, clock_.wallNow() - referenceDateOffset});
  changed.emit();
  save();
}

// Matches by selector alone, so a differing label or date does not matter. The signal and the save
// follow even when nothing matched.
void HiddenElementStore::remove(const HiddenElement& veil, const std::string& host) {
  if (auto found = sites_.find(host); found != sites_.end()) {
    auto& list = found->second;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const HiddenElement& v) { return v.selector == veil.selector; }),
               list.end());
    // Keeps empty sites out of the map; list is dangling after this.
    if (list.empty()) sites_.erase(found);
  }
  changed.emit();
  save();
}

std::optional<HiddenElement> HiddenElementStore::undo(const std::string& host) {
  auto found = sites_.find(host);
  if (found == sites_.end() || found->second.empty()) return std::nullopt;
  // Copied before pop_back() destroys it. add() appends, so the last element is the newest.
  HiddenElement last = found->second.back();
  found->second.pop_back();
  if (found->second.empty()) sites_.erase(found);
  changed.emit();
  save();
  return last;
}

void HiddenElementStore::clear(const std::string& host) {
  sites_.erase(host);
  changed.emit();
  save();
}

// The timer is not restarted by later changes, so steady editing cannot put the write off: changes
// at 0, 0.1 and 0.3 s go out together at 0.4 s.
void HiddenElementStore::save() {
  if (pending_.pending()) return;  // the coming write takes the newest state
  pending_ = clock_.after(saveDelay, [this] { write(); });
}

void HiddenElementStore::flush() {
  if (!pending_.pending()) return;
  // Without this the timer would write the same state a second time.
  pending_.cancel();
  write();
}

void HiddenElementStore::write() {
  // The encoder may run after this returns, while sites_ changes again, so it gets its own copy.
  Sites snapshot = sites_;
  writer_(file_, [snapshot = std::move(snapshot)] { return encode(snapshot); });
}

std::string HiddenElementStore::encode(const Sites& sites) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [host, list] : sites) {
    if (list.empty()) continue;
    auto array = nlohmann::json::array();
    for (const auto& veil : list) {
      nlohmann::json item = {{"selector", veil.selector}, {"label", veil.label}, {"date", veil.date}};
      // Left out when there is none; veilFrom() reads an absent note as none.
      if (veil.note) item["note"] = *veil.note;
      array.push_back(std::move(item));
    }
    out[host] = std::move(array);
  }
  // With replace, invalid UTF-8 in a label or selector becomes the replacement character; the
  // default handler would throw and the write would be lost.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Refuses the whole text on any flaw, so the constructor sets the file aside instead of loading
// part of it and losing the rest at the next write.
std::optional<HiddenElementStore::Sites> HiddenElementStore::decode(const std::string& text) {
  auto parsed = JsonText::parse(text);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  Sites sites;
  for (const auto& [host, list] : parsed.items()) {
    if (!list.is_array()) return std::nullopt;
    std::vector<HiddenElement> veils;
    for (const auto& item : list) {
      auto veil = veilFrom(item);
      if (!veil) return std::nullopt;  // one bad element makes the whole file unreadable
      veils.push_back(std::move(*veil));
    }
    // An empty array is valid but adds no site, which keeps the map to sites with elements.
    if (!veils.empty()) sites[host] = std::move(veils);
  }
  return sites;
}

}  // namespace tolva
