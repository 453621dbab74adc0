// Spaces: switching, making, renaming, moving and deleting them, and parking the tabs of the others.
#include <algorithm>

#include "browser/Browser.h"
#include "browser/BrowserSwipe.h"
#include "core/Defaults.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "pages/SpaceStores.h"
#include "pages/Tab.h"

namespace tolva {

void Browser::attachPreferences(Preferences& prefs) {
  prefs_ = &prefs;
  prefs.usesSpaces.changed.connect(sigc::track_obj([this](const bool& on) { usesSpacesChanged(on); }, *this));
}

Preferences& Browser::prefs() const { return prefs_ ? *prefs_ : Preferences::shared(); }

void Browser::saveSpaces() { Space::save(spaces(), spacesFolder.empty() ? Storage::supportFolder() : spacesFolder); }

void Browser::beginSpaces() {
  spaces.set(Space::load(spacesFolder.empty() ? Storage::supportFolder() : spacesFolder));
  if (eraseSpaceData == nullptr) SpaceStores::shared().resumeErasing();
  std::string chosen = Space::defaultID;
  if (prefs().usesSpaces.get()) {
    if (auto stored = prefs().store().string("space.current")) {
      for (const auto& s : spaces())
        if (s.id == *stored) chosen = s.id;
    }
  }
  spaceID.set(chosen);
  Space::currentID = chosen;
}

const Space& Browser::currentSpace() const {
  for (const auto& s : spaces())
    if (s.id == spaceID()) return s;
  return spaces().front();
}

std::filesystem::path Browser::downloadsFolder() const {
  if (prefs().usesSpaces.get()) {
    if (const auto& folder = currentSpace().downloads) return *folder;
  }
  return prefs().downloads.get();
}

std::string Browser::nextSpaceIcon() const { return Space::nextIcon(spaces()); }

int Browser::spacePosition() const {
  const auto& list = spaces();
  if (makingSpace()) return static_cast<int>(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == spaceID()) return static_cast<int>(i);
  return 0;
}

namespace {

int positionOf(const std::vector<Space>& list, const std::string& id) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return static_cast<int>(i);
  return -1;
}

}  // namespace

void Browser::switchSpace(const std::string& target) {
  if (target == spaceID()) return;
  int t = positionOf(spaces(), target);
  if (t < 0) return;
  if (!makingSpace()) {
    int c = positionOf(spaces(), spaceID());
    spaceStep.set(c >= 0 ? (c < t ? 1 : -1) : (t != 0 ? 1 : -1));
  }
  tabList.endTabEdit();
  if (floating() && services_.stopFloating) services_.stopFloating();
  remember(true);
  parked[spaceID()] = Parked{tabList.tabs(), tabList.activeID()};
  spaceID.set(target);
  Space::currentID = target;
  prefs().store().set("space.current", target);
  auto found = parked.find(target);
  Parked entry;
  bool had = found != parked.end();
  if (had) {
    entry = std::move(found->second);
    parked.erase(found);
  }
  if (had && !entry.tabs.empty()) {
    selectRestored(std::move(entry.tabs), entry.active);
    if (auto* cur = current(); cur && !cur->wake()) cur->revisit();
  } else {
    selectRestored({}, std::nullopt);
    restoreSession();
  }
  auto* cur = current();
  address.editing.set(!cur || cur->isBlank());
  address.typed.set("");  // clears the hint and recomputes the offers
  address.focusRequest.set(address.focusRequest() + 1);
  announce(currentSpace().name);
}

void Browser::switchSpaceAt(int index) {
  if (index < 0 || index >= static_cast<int>(spaces().size()) || !prefs().usesSpaces.get()) return;
  switchSpace(spaces()[static_cast<std::size_t>(index)].id);
}

void Browser::addSpace(const std::string& name, std::optional<std::string> icon, bool sharesSignIns) {
  makingSpace.set(false);
  Space space{Space::newID(), name, 0, icon ? std::move(icon) : std::optional<std::string>(nextSpaceIcon()),
              sharesSignIns, std::nullopt};
  auto list = spaces();
  list.push_back(space);
  spaces.set(std::move(list));
  saveSpaces();
  if (prefs().usesSpaces.get()) switchSpace(space.id);
}

void Browser::removeSpace(const std::string& id) {
  if (id == Space::defaultID) return;
  int i = positionOf(spaces(), id);
  if (i < 0) return;
  if (id == spaceID() && prefs().usesSpaces.get()) switchSpace(Space::defaultID);
  if (auto found = parked.find(id); found != parked.end()) {
    auto record = std::move(found->second);
    parked.erase(found);
    for (const auto& tab : record.tabs) tab->dispose();
  }
  auto list = spaces();
  bool shares = list[static_cast<std::size_t>(i)].sharesSignIns.value_or(false);
  list.erase(list.begin() + i);
  spaces.set(std::move(list));
  saveSpaces();
  Session::remove(id);
  // A space that shares sign-ins leaves the shared store alone.
  if (!shares) {
    if (eraseSpaceData)
      eraseSpaceData(id);
    else
      SpaceStores::shared().eraseData(id);
  }
}

void Browser::moveSpace(const std::string& id, int to) {
  int from = positionOf(spaces(), id);
  int count = static_cast<int>(spaces().size());
  if (from < 0 || to == from || to < 0 || to >= count) return;
  auto list = spaces();
  auto space = list[static_cast<std::size_t>(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(space));
  spaces.set(std::move(list));
  saveSpaces();
}

void Browser::renameSpace(const std::string& id, const std::string& name) {
  int i = positionOf(spaces(), id);
  if (i < 0 || name.empty()) return;
  auto list = spaces();
  list[static_cast<std::size_t>(i)].name = name;
  spaces.set(std::move(list));
  saveSpaces();
}

void Browser::setSpaceIcon(const std::string& id, const std::string& icon) {
  int i = positionOf(spaces(), id);
  if (i < 0) return;
  auto list = spaces();
  list[static_cast<std::size_t>(i)].icon = icon;
  spaces.set(std::move(list));
  saveSpaces();
}

void Browser::setSpaceDownloads(const std::string& id, std::optional<std::filesystem::path> folder) {
  int i = positionOf(spaces(), id);
  if (i < 0) return;
  auto list = spaces();
  list[static_cast<std::size_t>(i)].downloads = folder ? std::optional<std::string>(folder->string()) : std::nullopt;
  spaces.set(std::move(list));
  saveSpaces();
}

void Browser::loadParkedSpaces() {
  for (const auto& s : spaces()) {
    if (s.id == spaceID() || parked.count(s.id)) continue;
    parked[s.id] = unpark(s.id);
  }
}

void Browser::dropParkedSpaces() {
  switchSpace(Space::defaultID);
  auto all = std::move(parked);
  parked.clear();
  for (auto& [id, record] : all)
    for (const auto& tab : record.tabs) tab->dispose();
}

void Browser::usesSpacesChanged(bool on) {
  if (on)
    loadParkedSpaces();
  else
    dropParkedSpaces();
}

void Browser::startNewSpace() {
  if (folded() && !peeking()) {
    if (askNewSpace) askNewSpace();
    return;
  }
  int from = positionOf(spaces(), spaceID());
  auto& swipe = BrowserSwipe::start(*this);
  swipe.commit(static_cast<int>(spaces().size()), std::max(from, 0));
}

}  // namespace tolva
