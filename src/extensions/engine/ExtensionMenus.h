#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionActiveTabs;
class ExtensionContexts;

// Where a context menu was opened, as the page told the browser.
struct MenuTarget {
  std::string pageUrl;
  std::string frameUrl;   // the frame's address when it is not the main frame
  int frameId = 0;
  std::string linkUrl;
  std::string srcUrl;     // the image, video or audio
  std::string mediaType;  // "image", "video", "audio" or empty
  std::string selectionText;
  bool editable = false;
  bool tab = false;  // the menu of a tab in the tab strip: pageUrl is the tab's address
};

// chrome.contextMenus (and browser.menus): each extension's items, in the order made. The browser's
// context menu asks itemsFor() what to show and calls click() when one is chosen.
class ExtensionMenus : public ExtensionApi {
 public:
  static constexpr size_t maxDepth = 6;

  // One item to show, with its children; the title already has "%s" filled.
  struct Shown {
    std::string extensionId;
    std::string id;  // the item's id as the extension gave it, as JSON text
    std::string title;
    std::string type;  // "normal", "checkbox", "radio", "separator"
    bool checked = false;
    bool enabled = true;
    std::vector<Shown> children;
  };

  ExtensionMenus(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionActiveTabs& activeTabs);
  ~ExtensionMenus() override;

  bool answers(const std::string& space) const override { return space == "contextMenus" || space == "menus"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // The visible items for a menu opened there, each extension's top-level items in loading order.
  std::vector<Shown> itemsFor(const MenuTarget& target) const;
  // The item was chosen in a tab (as tabs.Tab describes it, or null): checkboxes and radios change, then
  // onClicked fires with the click's info. False when the item is gone.
  bool click(const std::string& extensionId, const std::string& id, const MenuTarget& target, const nlohmann::json& tab);
  // The items of an extension changed (the menu, if open, may be rebuilt).
  sigc::signal<void(const std::string&)>& changed() { return changed_; }

 private:
  struct Item {
    nlohmann::json id;
    nlohmann::json parentId;  // null at the top
    std::string type = "normal";
    std::string title;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    std::vector<std::string> contexts{"page"};
    std::vector<std::string> documentUrlPatterns;
    std::vector<std::string> targetUrlPatterns;
  };
  using Items = std::vector<Item>;

  std::string run(const ExtensionCall& call, Items& items, nlohmann::json& result);
  static std::string apply(const nlohmann::json& properties, Item& item, bool creating);
  static Items::iterator find(Items& items, const nlohmann::json& id);
  static bool applies(const Item& item, const MenuTarget& target);
  static size_t depth(const Items& items, const nlohmann::json& id);
  void shown(const std::string& extensionId, const Items& items, const nlohmann::json& parent, const MenuTarget& target,
             std::vector<Shown>& out) const;

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  ExtensionActiveTabs& activeTabs_;
  std::map<std::string, Items> items_;  // by extension
  sigc::signal<void(const std::string&)> changed_;
  sigc::connection unloaded_;
};

}  // namespace tolva
