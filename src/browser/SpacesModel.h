#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Published.h"
#include "core/Space.h"

namespace tolva {

class Preferences;

// The list of spaces and which one is current, kept in "spaces.json". Only the list: parking and unparking
// tabs, the session files and the website data of a space are the browser's, which calls these operations.
// Every change to the list is saved at once.
class SpacesModel {
 public:
  // `folder` holds "spaces.json"; empty: the support folder.
  explicit SpacesModel(std::filesystem::path folder = {});
  SpacesModel(const SpacesModel&) = delete;
  SpacesModel& operator=(const SpacesModel&) = delete;

  // ---- Observable state --------------------------------------------------------------------------------
  Published<std::vector<Space>> spaces;  // first space first; observer: Space::sharedIDs
  Published<std::string> spaceID;        // the current space; observer: Space::currentID
  Published<double> spaceSwipe{0.0};     // how far a sideways swipe has moved, in points
  Published<bool> makingSpace{false};    // the new-space card shows
  Published<int> spaceStep{1};           // the direction of the latest change of space

  std::filesystem::path spacesFolder;  // where "spaces.json" lives; empty: support folder
  std::filesystem::path file() const;

  // Reads "spaces.json" and makes `current` the current space when it names one, else the first space.
  // A file that cannot be read is set aside, never overwritten; the result then says so in words.
  std::optional<std::string> load(const std::optional<std::string>& current);
  void save() const;

  // ---- Derived -----------------------------------------------------------------------------------------
  const Space& currentSpace() const;
  const Space* find(const std::string& id) const;
  int positionOf(const std::string& id) const;  // -1 when not in the list
  std::string nextSpaceIcon() const;
  int spacePosition() const;  // of the current space; spaces count while the new-space card shows
  // The current space's own folder when spaces are on and it has one, else the one in Settings.
  std::filesystem::path downloadsFolder(const Preferences& prefs) const;

  // ---- The list ----------------------------------------------------------------------------------------
  // A new space at the end (not made current); returns its id.
  std::string add(const std::string& name, std::optional<std::string> icon, bool sharesSignIns);
  // False, changing nothing, for an unknown id, the first space or the only one. Removing the current space
  // makes the first space current.
  bool remove(const std::string& id);
  bool move(const std::string& id, int to);
  bool rename(const std::string& id, const std::string& name);  // an empty name is refused
  bool setIcon(const std::string& id, const std::string& icon);
  bool setDownloads(const std::string& id, std::optional<std::filesystem::path> folder);

 private:
  template <class Change>
  bool edit(const std::string& id, Change change);
};

}  // namespace tolva
