/*
 * Edits the list of spaces by copying it, changing the copy, publishing the copy whole and saving
 * it. Observers set up in the constructor mirror the current id and the ids that share sign-ins
 * into static members of Space. Edits to an existing space first look up its position, so an
 * unknown id changes nothing. Call load() before any edit, because save() writes whatever list is
 * held, and until then that is just the first space.
 */
#include "browser/SpacesModel.h"

#include <algorithm>
#include <set>

#include "core/Preferences.h"
#include "core/Storage.h"

namespace tolva {

SpacesModel::SpacesModel(std::filesystem::path folder)
    : spaces(std::vector<Space>{Space::first()}), spaceID(std::string(Space::defaultID)), spacesFolder(std::move(folder)) {
  // Code without a browser at hand (page setup, the stores) reads these process-wide copies.
  spaces.observe([this](const std::vector<Space>&) {
    // The set is built anew from the whole list, so a space that was removed or stopped sharing
    // drops out of it.
    std::set<std::string> shared;
    for (const auto& space : spaces())
      if (space.sharesSignIns.value_or(false)) shared.insert(space.id);
    Space::sharedIDs = std::move(shared);
  });
  spaceID.observe([this](const std::string&) { Space::currentID = spaceID(); });
}

std::filesystem::path SpacesModel::file() const {
  return (spacesFolder.empty() ? Storage::supportFolder() : spacesFolder) / "spaces.json";
}

// Whether the file existed is noted before loading, since a file that was there and is gone
// afterwards is the sign that it was set aside. A file that was missing from the start is no
// problem and returns nothing.
std::optional<std::string> SpacesModel::load(const std::optional<std::string>& current) {
  auto folder = file().parent_path();
  std::error_code ec;
  bool existed = std::filesystem::exists(file(), ec);
  spaces.set(Space::load(folder));
  std::string chosen = Space::defaultID;
  // positionOf() searches the list just loaded, so a stored id whose space is gone falls back to
  // the first space.
  if (current && positionOf(*current) >= 0) chosen = *current;
  spaceID.set(chosen);
  // Loading moves an unreadable file aside, so its spaces wait there for a person to recover them.
  if (existed && !std::filesystem::exists(file(), ec))
    return "\"" + file().string() + "\" could not be read; it was set aside and only the first space is shown";
  return std::nullopt;
}

void SpacesModel::save() const { Space::save(spaces(), file().parent_path()); }

// The reference points into the published list, so don't keep it across a change. The fallback
// needs a list that is not empty, which remove() upholds by refusing the last space.
const Space& SpacesModel::currentSpace() const {
  if (const auto* space = find(spaceID())) return *space;
  return spaces().front();
}

const Space* SpacesModel::find(const std::string& id) const {
  for (const auto& s : spaces())
    if (s.id == id) return &s;
  return nullptr;
}

int SpacesModel::positionOf(const std::string& id) const {
  const auto& list = spaces();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return static_cast<int>(i);
  return -1;
}

std::string SpacesModel::nextSpaceIcon() const { return Space::nextIcon(spaces()); }

// With three spaces the card is at position 3, just past the last one. An id that is not in the
// list counts as position 0.
int SpacesModel::spacePosition() const {
  if (makingSpace()) return static_cast<int>(spaces().size());
  return std::max(positionOf(spaceID()), 0);
}

std::filesystem::path SpacesModel::downloadsFolder(const Preferences& prefs) const {
  if (prefs.usesSpaces.get()) {
    if (const auto& folder = currentSpace().downloads) return *folder;
  }
  return prefs.downloads.get();
}

std::string SpacesModel::add(const std::string& name, std::optional<std::string> icon, bool sharesSignIns) {
  // Without a given icon, nextSpaceIcon() chooses from the list as it stands before the new space
  // joins it.
  Space space{Space::newID(), name, 0, icon ? std::move(icon) : std::optional<std::string>(nextSpaceIcon()),
              sharesSignIns, std::nullopt};
  auto list = spaces();
  list.push_back(space);
  spaces.set(std::move(list));
  save();
  return space.id;
}

bool SpacesModel::remove(const std::string& id) {
  int i = positionOf(id);
  if (i < 0 || id == Space::defaultID || spaces().size() < 2) return false;
  auto list = spaces();
  list.erase(list.begin() + i);
  // The current id moves to the first space before the list shrinks, so observers don't meet a
  // current id that the list lacks.
  if (id == spaceID()) spaceID.set(Space::defaultID);
  spaces.set(std::move(list));
  save();
  return true;
}

// `to` is the position in the finished list. Moving A from 0 to 2 in A B C first leaves B C, then
// inserts at 2 to give B C A.
bool SpacesModel::move(const std::string& id, int to) {
  int from = positionOf(id);
  int count = static_cast<int>(spaces().size());
  if (from < 0 || to == from || to < 0 || to >= count) return false;
  auto list = spaces();
  auto space = list[static_cast<std::size_t>(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(space));
  spaces.set(std::move(list));
  save();
  return true;
}

// The common path of rename(), setIcon() and setDownloads(): `change` works on an entry of a copy,
// and observers see the list once the change is complete.
template <class Change>
bool SpacesModel::edit(const std::string& id, Change change) {
  int i = positionOf(id);
  if (i < 0) return false;
  auto list = spaces();
  change(list[static_cast<std::size_t>(i)]);
  spaces.set(std::move(list));
  save();
  return true;
}

bool SpacesModel::rename(const std::string& id, const std::string& name) {
  if (name.empty()) return false;
  return edit(id, [&](Space& s) { s.name = name; });
}

bool SpacesModel::setIcon(const std::string& id, const std::string& icon) {
  return edit(id, [&](Space& s) { s.icon = icon; });
}

// No folder clears the space's own one, so downloadsFolder() goes back to the one in the
// preferences.
bool SpacesModel::setDownloads(const std::string& id, std::optional<std::filesystem::path> folder) {
  return edit(id, [&](Space& s) {
    s.downloads = folder ? std::optional<std::string>(folder->string()) : std::nullopt;
  });
}

}  // namespace tolva
