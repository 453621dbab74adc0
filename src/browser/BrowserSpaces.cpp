// Spaces: switching, making, renaming, moving and deleting them, and parking the tabs of the others.
#include <algorithm>

#include <glib.h>

#include "browser/Browser.h"
#include "browser/gestures/BrowserSwipe.h"
#include "core/Defaults.h"
#include "core/Preferences.h"
#include "pages/SpaceData.h"
#include "pages/Tab.h"

namespace tolva {

// Keeps a plain pointer, so the preferences must outlive their use here. Until this is called,
// prefs() falls back to the shared ones.
void Browser::attachPreferences(Preferences& prefs) {
  prefs_ = &prefs;
  prefs.usesSpaces.changed.connect(sigc::track_obj([this](const bool& on) { usesSpacesChanged(on); }, *this));
  followSwitches(prefs);
}

Preferences& Browser::prefs() const { return prefs_ ? *prefs_ : Preferences::shared(); }

void Browser::beginSpaces() {
  std::optional<std::string> stored;
  // With spaces switched off the stored choice is not read, and load() gets no space to return to.
  // A problem it reports is only logged and startup goes on.
  if (prefs().usesSpaces.get()) stored = prefs().store().string("space.current");
  if (auto problem = spacesModel.load(stored)) g_warning("%s", problem->c_str());
  if (spaceData) spaceData->resumeErasing();
}

// Puts the present tabs aside in parked and brings in the target's, from parked or else from its
// saved session. An unknown target or the present space changes nothing. The preference is not
// checked here, which dropParkedSpaces() relies on.
void Browser::switchSpace(const std::string& target) {
  auto& model = spacesModel;
  if (target == model.spaceID()) return;
  int t = model.positionOf(target);
  if (t < 0) return;
  if (!model.makingSpace()) {
    int c = model.positionOf(model.spaceID());
    // The direction of the move: from position 0 to 2 gives 1, from 2 to 0 gives -1. If the
    // present space has no position, only a target at 0 counts as backwards.
    model.spaceStep.set(c >= 0 ? (c < t ? 1 : -1) : (t != 0 ? 1 : -1));
  }
  tabList.endTabEdit();
  if (floating() && services_.stopFloating) services_.stopFloating();
  remember(true);
  // Must come before spaceID changes, as the id is the key under which these tabs are found again.
  parked[model.spaceID()] = Parked{tabList.tabs(), tabList.activeID()};
  model.spaceID.set(target);
  prefs().store().set("space.current", target);
  auto found = parked.find(target);
  Parked entry;
  bool had = found != parked.end();
  if (had) {
    entry = std::move(found->second);
    // The space being shown has no entry in parked; its tabs live in the tab list alone.
    parked.erase(found);
  }
  if (had && !entry.tabs.empty()) {
    selectRestored(std::move(entry.tabs), entry.active);
    if (auto* cur = current(); cur && !cur->wake()) cur->revisit();
  } else {
    // Clears out the tabs of the space just left before the session is restored. A parked entry
    // without tabs comes this way too.
    selectRestored({}, std::nullopt);
    restoreSession();
  }
  auto* cur = current();
  address.editing.set(!cur || cur->isBlank());
  address.typed.set("");  // clears the hint and recomputes the offers
  address.focusRequest.set(address.focusRequest() + 1);
  announce(model.currentSpace().name);
}

void Browser::switchSpaceAt(int index) {
  const auto& list = spacesModel.spaces();
  if (index < 0 || index >= static_cast<int>(list.size()) || !prefs().usesSpaces.get()) return;
  switchSpace(list[static_cast<std::size_t>(index)].id);
}

void Browser::addSpace(const std::string& name, std::optional<std::string> icon, bool sharesSignIns) {
  // Cleared before switching, because switchSpace() leaves spaceStep alone while a space is being
  // made.
  spacesModel.makingSpace.set(false);
  auto id = spacesModel.add(name, std::move(icon), sharesSignIns);
  if (prefs().usesSpaces.get()) switchSpace(id);
}

void Browser::removeSpace(const std::string& id) {
  const Space* space = spacesModel.find(id);
  if (!space || id == Space::defaultID) return;
  // A space that shares sign-ins leaves the shared store alone.
  bool shares = space->sharesSignIns.value_or(false);
  // Leaving the space first parks its tabs, so the step below finds and disposes them like those
  // of any other space. Session and data go last, once no tab of the space is left.
  if (id == spacesModel.spaceID() && prefs().usesSpaces.get()) switchSpace(Space::defaultID);
  if (auto found = parked.find(id); found != parked.end()) {
    auto record = std::move(found->second);
    parked.erase(found);
    for (const auto& tab : record.tabs) tab->dispose();
  }
  if (!spacesModel.remove(id)) return;
  Session::remove(id);
  if (!shares && spaceData) spaceData->eraseData(id);
}

void Browser::loadParkedSpaces() {
  for (const auto& s : spacesModel.spaces()) {
    // Skips spaces already parked, whose live tabs would otherwise be replaced by freshly loaded
    // ones.
    if (s.id == spacesModel.spaceID() || parked.count(s.id)) continue;
    parked[s.id] = unpark(s.id);
  }
}

void Browser::dropParkedSpaces() {
  // Moving to the default space parks the tabs of the one being left, so they are disposed with
  // the rest.
  switchSpace(Space::defaultID);
  // Taken out first, so parked is already empty while the tabs are being disposed.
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
  int from = spacesModel.positionOf(spacesModel.spaceID());
  // The target is one past the last space: with three spaces at 0 to 2 it is 3. A present space
  // without a position counts as 0.
  swipe_->gesture().commit(static_cast<int>(spacesModel.spaces().size()), std::max(from, 0));
}

}  // namespace tolva
