/*
 * Turns a stored symbol name into the name of a themed icon by looking it up in a fixed table. The
 * table is built on the first call and is constant from then on. The match is exact, so a variant
 * such as "pin.fill" needs a row of its own even where its icon is the same as the plain one's.
 */
#include "strip/Symbols.h"

#include <map>

namespace tolva {

std::string Symbols::iconName(const std::string& symbol) {
  // Several symbols may share an icon, as "flask" and "graduationcap" do, so a symbol cannot be
  // found back from its icon name. The keys must stay unique, since a map built from a list keeps
  // just one row for a repeated key.
  static const std::map<std::string, std::string> table = {
      {"briefcase", "emblem-documents-symbolic"},
      {"building.2", "preferences-system-network-symbolic"},
      {"desktopcomputer", "computer-symbolic"},
      {"laptopcomputer", "video-display-symbolic"},
      {"chevron.left.forwardslash.chevron.right", "text-x-generic-symbolic"},
      {"terminal", "utilities-terminal-symbolic"},
      {"sparkles", "starred-symbolic"},
      {"brain.head.profile", "avatar-default-symbolic"},
      {"lightbulb", "dialog-information-symbolic"},
      {"gamecontroller", "input-gaming-symbolic"},
      {"beach.umbrella", "weather-clear-symbolic"},
      {"cup.and.saucer", "emoji-food-symbolic"},
      {"music.note", "emblem-music-symbolic"},
      {"film", "emblem-videos-symbolic"},
      {"paintpalette", "preferences-color-symbolic"},
      {"camera", "camera-photo-symbolic"},
      {"house", "user-home-symbolic"},
      {"book", "accessories-dictionary-symbolic"},
      {"graduationcap", "applications-science-symbolic"},
      {"cart", "emoji-objects-symbolic"},
      {"airplane", "airplane-mode-symbolic"},
      {"dumbbell", "emoji-activities-symbolic"},
      {"leaf", "emoji-nature-symbolic"},
      {"heart", "emblem-favorite-symbolic"},
      {"plus", "list-add-symbolic"},
      {"xmark", "window-close-symbolic"},
      {"chevron.left", "go-previous-symbolic"},
      {"chevron.right", "go-next-symbolic"},
      {"arrow.clockwise", "view-refresh-symbolic"},
      {"bookmark", "user-bookmarks-symbolic"},
      {"speaker.wave.2.fill", "audio-volume-high-symbolic"},
      {"speaker.slash.fill", "audio-volume-muted-symbolic"},
      {"flask", "applications-science-symbolic"},
      {"eye.slash", "view-conceal-symbolic"},
      {"puzzlepiece.extension", "application-x-addon-symbolic"},
      {"pin", "view-pin-symbolic"},
      {"pin.fill", "view-pin-symbolic"},
      {"storefront", "system-software-install-symbolic"},
      {"folder", "folder-symbolic"},
      {"gearshape", "emblem-system-symbolic"},
  };
  // An unknown or empty name gives the missing-image icon, so the caller gets a name it can show
  // in either case.
  auto it = table.find(symbol);
  return it != table.end() ? it->second : "image-missing-symbolic";
}

}  // namespace tolva
