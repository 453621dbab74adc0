// Spaces: switching, making and deleting them, and parking the tabs of the others.
#include "browser/SpaceSwitcher.h"

#include <algorithm>

#include <glib.h>

#include "browser/Browser.h"
#include "browser/gestures/BrowserSwipe.h"
#include "core/Defaults.h"
#include "core/Preferences.h"
#include "pages/FloatingVideoControl.h"
#include "pages/SpaceData.h"
#include "pages/Tab.h"

namespace tolva {

SpaceSwitcher::SpaceSwitcher(Browser& browser) : browser_(browser) {}

// With spaces off, the stored id is not read, so load() receives none and makes the first space
// current.
void SpaceSwitcher::begin() {
  std::optional<std::string> stored;
  if (browser_.prefs().usesSpaces.get()) stored = browser_.prefs().store().string("space.current");
  if (auto problem = browser_.spacesModel.load(stored)) g_warning("%s", problem->c_str());
  if (spaceData) spaceData->resumeErasing();
}

// The outgoing session is remembered and its tabs are parked while spaceID still names the old
// space. Setting spaceID earlier would park them under the wrong key.
void SpaceSwitcher::switchTo(const std::string& target) {
  auto& model = browser_.spacesModel;
  if (target == model.spaceID()) return;
  int t = model.positionOf(target);
  if (t < 0) return;
  if (!model.makingSpace()) {
    int c = model.positionOf(model.spaceID());
    // The step gives the direction of travel: from position 0 to 2 it is 1, from 2 to 0 it is -1.
    // If the current id is no longer in the list, a target at 0 gives -1 and any other gives 1.
    model.spaceStep.set(c >= 0 ? (c < t ? 1 : -1) : (t != 0 ? 1 : -1));
  }
  browser_.tabList.endTabEdit();
  if (FloatingVideoControl* video = browser_.services().floatingVideo; browser_.floating() && video) video->stopFloating();
  browser_.session.remember(true);
  parked[model.spaceID()] = Parked{browser_.tabList.tabs(), browser_.tabList.activeID()};
  model.spaceID.set(target);
  browser_.prefs().store().set("space.current", target);
  auto found = parked.find(target);
  Parked entry;
  bool had = found != parked.end();
  if (had) {
    entry = std::move(found->second);
    parked.erase(found);
  }
  // A parked entry with no tabs is treated like no entry: the list is emptied first and the
  // session then restores the space that is now current.
  if (had && !entry.tabs.empty()) {
    browser_.session.selectRestored(std::move(entry.tabs), entry.active);
    if (auto* cur = browser_.current(); cur && !cur->wake()) cur->revisit();
  } else {
    browser_.session.selectRestored({}, std::nullopt);
    browser_.session.restore();
  }
  auto* cur = browser_.current();
  browser_.address.editing.set(!cur || cur->isBlank());
  browser_.address.typed.set("");  // clears the hint and recomputes the offers
  // Counting up gives a new value at every switch, so each one is a separate request for the
  // focus.
  browser_.address.focusRequest.set(browser_.address.focusRequest() + 1);
  browser_.toast.announce(model.currentSpace().name);
}

void SpaceSwitcher::switchAt(int index) {
  const auto& list = browser_.spacesModel.spaces();
  if (index < 0 || index >= static_cast<int>(list.size()) || !browser_.prefs().usesSpaces.get()) return;
  switchTo(list[static_cast<std::size_t>(index)].id);
}

// makingSpace is cleared first because switchTo() leaves spaceStep alone while it is set.
void SpaceSwitcher::add(const std::string& name, std::optional<std::string> icon, bool sharesSignIns) {
  browser_.spacesModel.makingSpace.set(false);
  auto id = browser_.spacesModel.add(name, std::move(icon), sharesSignIns);
  if (browser_.prefs().usesSpaces.get()) switchTo(id);
}

// `space` points into the model's list, so what is needed from it is read before that list
// changes.
void SpaceSwitcher::remove(const std::string& id) {
  const Space* space = browser_.spacesModel.find(id);
  if (!space || id == Space::defaultID) return;
  // A space that shares sign-ins leaves the shared store alone.
  bool shares = space->sharesSignIns.value_or(false);
  // Leaving the space parks its tabs under `id`, which lets the block below dispose of them like
  // those of any other space.
  if (id == browser_.spacesModel.spaceID() && browser_.prefs().usesSpaces.get()) switchTo(Space::defaultID);
  if (auto found = parked.find(id); found != parked.end()) {
    auto record = std::move(found->second);
    parked.erase(found);
    for (const auto& tab : record.tabs) tab->dispose();
  }
  if (!browser_.spacesModel.remove(id)) return;
  Session::remove(id);
  if (!shares && spaceData) spaceData->eraseData(id);
}

// The current space and spaces already parked are skipped, so a second call does not replace tabs
// that are held.
void SpaceSwitcher::loadParked() {
  for (const auto& s : browser_.spacesModel.spaces()) {
    if (s.id == browser_.spacesModel.spaceID() || parked.count(s.id)) continue;
    parked[s.id] = browser_.session.unpark(s.id);
  }
}

// Switching first parks the tabs of the space being left, so they are disposed of along with the
// others.
void SpaceSwitcher::dropParked() {
  switchTo(Space::defaultID);
  auto all = std::move(parked);
  // A moved-from map has no guaranteed content; clear() makes it empty before the tabs are
  // disposed of.
  parked.clear();
  for (auto& [id, record] : all)
    for (const auto& tab : record.tabs) tab->dispose();
}

void SpaceSwitcher::usesSpacesChanged(bool on) {
  if (on)
    loadParked();
  else
    dropParked();
}

void SpaceSwitcher::startNew() {
  // A folded list is on screen only while it peeks and slides away as the pointer leaves it: the card in
  // it would go with it, so a folded list asks in the dialog.
  if (browser_.sidebar.folded()) {
    if (askNewSpace) askNewSpace();
    return;
  }
  int from = browser_.spacesModel.positionOf(browser_.spacesModel.spaceID());
  // The target is one past the last space, the position spacePosition() gives for the new-space
  // card. With three spaces and the second one current this is commit(3, 1).
  browser_.swipe().gesture().commit(static_cast<int>(browser_.spacesModel.spaces().size()), std::max(from, 0));
}

}  // namespace tolva
