#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionAction.h"

namespace tolva {

// What one extension's toolbar button shows, for each tab and by default: title, icon, badge, popup and
// whether it can be pressed. A value set for a tab wins over the default until the tab is forgotten. The
// toolbar reads it; the action namespace writes it.
class ExtensionActionState {
 public:
  using Colour = std::array<int, 4>;  // red, green, blue, alpha: 0-255
  // An icon drawn by the extension: RGBA pixels, row by row.
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
  };
  // Paths inside the extension's folder, or pictures, by size; one of them is empty.
  struct Icon {
    std::map<int, std::string> paths;
    std::map<int, Picture> pictures;
  };

  explicit ExtensionActionState(const ExtensionAction& declared);

  ExtensionAction::Kind kind() const { return kind_; }
  std::string title(std::optional<int> tab = std::nullopt) const;
  Icon icon(std::optional<int> tab = std::nullopt) const;
  std::string badgeText(std::optional<int> tab = std::nullopt) const;
  Colour badgeBackground(std::optional<int> tab = std::nullopt) const;
  Colour badgeTextColour(std::optional<int> tab = std::nullopt) const;
  bool enabled(std::optional<int> tab = std::nullopt) const;
  // The popup's path inside the extension; empty when pressing the button fires onClicked instead.
  std::string popup(std::optional<int> tab = std::nullopt) const;

  void setTitle(std::optional<int> tab, std::optional<std::string> title);
  void setIcon(std::optional<int> tab, Icon icon);
  void setBadgeText(std::optional<int> tab, std::optional<std::string> text);
  void setBadgeBackground(std::optional<int> tab, std::optional<Colour> colour);
  void setBadgeTextColour(std::optional<int> tab, std::optional<Colour> colour);
  void setEnabled(std::optional<int> tab, bool on);
  void setPopup(std::optional<int> tab, std::optional<std::string> popup);
  // The tab closed: what was set for it goes.
  void forgetTab(int tab);

  // Something changed, for one tab or (none) for every tab.
  sigc::signal<void(std::optional<int>)>& changed() { return changed_; }

 private:
  enum Field { fTitle, fIcon, fBadge, fBackground, fTextColour, fEnabled, fPopup, fieldCount };
  struct Values {
    std::optional<std::string> title, badge, popup;
    std::optional<Icon> icon;
    std::optional<Colour> background, textColour;
    std::optional<bool> enabled;
  };
  const Values* forTab(std::optional<int> tab) const;
  Values& slot(std::optional<int> tab);

  ExtensionAction::Kind kind_;
  Values defaults_;
  std::map<int, Values> tabs_;
  sigc::signal<void(std::optional<int>)> changed_;
};

}  // namespace tolva
