#pragma once
#include <memory>
#include <string>

#include "extensions/engine/ExtensionActionState.h"

namespace tolva {

class Extension;

// What the toolbar shows for one extension's action in the current tab.
struct ExtensionButton {
  std::string id;
  std::string name;
  std::string label;  // the action's title there; the extension's name when that is empty
  // The action's icon (files of the extension or pictures it drew); empty: a letter tile.
  ExtensionActionState::Icon icon;
  std::shared_ptr<const Extension> extension;  // whose files the icon paths name
  std::string badge;                           // empty: no badge
  ExtensionActionState::Colour badgeBackground{};
  ExtensionActionState::Colour badgeText{};
  bool enabled = true;
  bool pinned = false;
  bool fromFolder = false;  // installed from a folder, so it can be reloaded from there
  bool hasOptions = false;

  // The letter tile's letter: the name's first character in upper case, "?" for an empty name.
  std::string letter() const;
  bool operator==(const ExtensionButton& other) const { return id == other.id; }
};

}  // namespace tolva
