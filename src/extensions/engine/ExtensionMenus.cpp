/*
 * Keeps the menu items extensions make and turns a right click into the list to draw and an item's
 * choice into an event. A request passes call(), which checks the caller, then run(), which edits
 * that extension's flat list of items; the tree exists only through each item's parentId.
 * itemsFor() walks those lists for one target, filtering with applies(), and click() takes back
 * the id text that shown() wrote. A parentId must name an item still in the list, because
 * readParent follows the chain without testing for a missing one. The items go when the extension
 * is unloaded.
 */
#include "extensions/engine/ExtensionMenus.h"

#include <algorithm>

#include "core/JsonText.h"
#include "extensions/engine/ExtensionActiveTabs.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/MatchPattern.h"

namespace tolva {
namespace {

// Being accepted here does not make an item show: applies() compares contexts with the selection,
// link, editable, page, frame and media type of the click, or with "tab" for a tab's menu. An item
// with only "bookmark" is stored but matches none of those.
const std::vector<std::string> knownContexts = {"all",   "page",  "frame",  "selection",      "link",        "editable",
                                                "image", "video", "audio",  "launcher",       "browser_action",
                                                "page_action", "action", "tab", "bookmark", "tools_menu", "password"};
const std::vector<std::string> knownTypes = {"normal", "checkbox", "radio", "separator"};

bool among(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// False for an empty list, although an empty list on an item means no restriction, so callers test
// for emptiness first. Text that does not parse as a pattern is passed over.
bool anyMatches(const std::vector<std::string>& patterns, const std::string& url) {
  for (const auto& text : patterns)
    if (auto pattern = MatchPattern::parse(text); pattern && pattern->matches(url)) return true;
  return false;
}

}  // namespace

// The handler drops an unloaded extension's list and reports a change just when there was one to
// drop. It captures this, which is why the destructor has to disconnect it.
ExtensionMenus::ExtensionMenus(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionActiveTabs& activeTabs)
    : contexts_(contexts), events_(events), activeTabs_(activeTabs) {
  unloaded_ = contexts_.unloaded().connect([this](const std::string& id) {
    if (items_.erase(id)) changed_.emit(id);
  });
}

ExtensionMenus::~ExtensionMenus() { unloaded_.disconnect(); }

ExtensionMenus::Items::iterator ExtensionMenus::find(Items& items, const nlohmann::json& id) {
  return std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
}

// Counts the levels from the item up to the top, itself included: 1 for a top-level item, 2 for
// its child, 0 for a null or unknown id. The bound in the loop ends the walk at maxDepth + 2
// levels even if the chain were a ring.
size_t ExtensionMenus::depth(const Items& items, const nlohmann::json& id) {
  size_t levels = 0;
  nlohmann::json at = id;
  while (!at.is_null() && levels <= maxDepth + 1) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == at; });
    if (it == items.end()) break;
    ++levels;
    at = it->parentId;
  }
  return levels;
}

// Reads createProperties / updateProperties into the item; an error leaves it as it was.
std::string ExtensionMenus::apply(const nlohmann::json& properties, Item& out, bool creating) {
  Item item = out;
  // An absent key keeps the list and null empties it. The entries are read into a separate list,
  // so a bad third entry does not leave the first two behind. The patterns flag chooses between
  // parsing entries as match patterns and looking them up in knownContexts.
  auto stringList = [&](const char* key, std::vector<std::string>& list, bool patterns) -> std::string {
    if (!properties.contains(key)) return {};
    const auto& value = properties[key];
    if (value.is_null()) {
      list.clear();
      return {};
    }
    if (!value.is_array()) return std::string("Invalid value for '") + key + "'.";
    std::vector<std::string> read;
    for (const auto& entry : value) {
      if (!entry.is_string()) return std::string("Invalid value for '") + key + "'.";
      std::string why;
      if (patterns && !MatchPattern::parse(entry.get<std::string>(), &why))
        return "Invalid url pattern '" + entry.get<std::string>() + "'";
      if (!patterns && !among(knownContexts, entry.get<std::string>()))
        return "Invalid value for 'contexts': '" + entry.get<std::string>() + "'.";
      read.push_back(entry.get<std::string>());
    }
    // An empty contexts array would match no click at all, so it is refused, while an empty
    // pattern array is fine because it lifts the restriction.
    if (!patterns && read.empty()) return "Invalid value for 'contexts'.";
    list = std::move(read);
    return {};
  };
  if (properties.contains("type")) {
    if (!properties["type"].is_string() || !among(knownTypes, properties["type"].get<std::string>()))
      return "Invalid value for 'type'.";
    item.type = properties["type"].get<std::string>();
  }
  if (properties.contains("title")) {
    if (!properties["title"].is_string()) return "Invalid value for 'title'.";
    item.title = properties["title"].get<std::string>();
  }
  // Null counts as not given for these flags, unlike type and title above, where null is an error.
  for (const char* key : {"checked", "enabled", "visible"}) {
    if (!properties.contains(key) || properties[key].is_null()) continue;
    if (!properties[key].is_boolean()) return std::string("Invalid value for '") + key + "'.";
    bool& flag = std::string(key) == "checked" ? item.checked : std::string(key) == "enabled" ? item.enabled : item.visible;
    flag = properties[key].get<bool>();
  }
  if (auto error = stringList("contexts", item.contexts, false); !error.empty()) return error;
  if (auto error = stringList("documentUrlPatterns", item.documentUrlPatterns, true); !error.empty()) return error;
  if (auto error = stringList("targetUrlPatterns", item.targetUrlPatterns, true); !error.empty()) return error;
  // Tested after type has been read, so {"type": "separator"} passes without a title while
  // {"type": "radio"} does not. An update skips the test, since the item may already have its
  // title.
  if (creating && item.type != "separator" && item.title.empty())
    return "Property 'title' is required for context menu items that are not separators.";
  out = std::move(item);
  return {};
}

// Refusals come before items_ is touched, so an extension without a live context, a content script
// or a caller lacking the permission leaves no entry behind.
void ExtensionMenus::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  if (call.sender.contentScript()) return reply(nullptr, call.space + " is not available to content scripts.");
  if (!context->has("contextMenus") && !context->has("menus"))
    return reply(nullptr, std::string("The \"contextMenus\" permission is required."));
  nlohmann::json result;
  // The first call makes the extension's empty list, and run() edits it in place.
  auto& items = items_[context->id()];
  const auto error = run(call, items, result);
  if (!error.empty()) return reply(nullptr, error);
  // The change is announced before the reply, with the items already in their new state.
  if (call.method != "getAll") changed_.emit(context->id());
  reply(std::move(result), std::nullopt);
}

std::string ExtensionMenus::run(const ExtensionCall& call, Items& items, nlohmann::json& result) {
  const auto& args = call.args.is_array() ? call.args : nlohmann::json::array();
  const auto& method = call.method;
  const std::string signature = "Error in invocation of " + call.space + "." + method + ": No matching signature.";
  // Ids are compared as JSON values, so 1 and "1" are two different items.
  auto validId = [](const nlohmann::json& id) { return id.is_string() || id.is_number_integer(); };
  // An absent or null parentId leaves the item where it is, so an update with null does not move
  // it to the top.
  auto readParent = [&](const nlohmann::json& properties, Item& item) -> std::string {
    if (!properties.contains("parentId") || properties["parentId"].is_null()) return {};
    const auto& parent = properties["parentId"];
    if (!validId(parent)) return "Invalid value for 'parentId'.";
    if (find(items, parent) == items.end()) return "Cannot find menu item with id " + parent.dump();
    // An item cannot hang under itself or its own children.
    for (nlohmann::json at = parent; !at.is_null();) {
      if (at == item.id) return "Cannot set a menu item's parent to itself or one of its children.";
      // The result of find() is used unchecked: a parentId is set only after its item was found,
      // and "remove" takes the children along with their parent, so the chain has no gaps. Code
      // that drops a parent alone would break this.
      at = find(items, at)->parentId;
    }
    // Counts the item itself on top of its parent's depth: under a parent at level 5 it gets level
    // 6 and passes, under one at level 6 it would be at level 7 and is refused.
    if (depth(items, parent) + 1 > maxDepth) return "Menu items can be nested no more than " + std::to_string(maxDepth) + " levels.";
    item.parentId = parent;
    return {};
  };

  if (method == "create") {
    if (args.empty() || !args[0].is_object()) return signature;
    const auto& properties = args[0];
    Item item;
    if (!properties.contains("id") || !validId(properties["id"])) return "Extensions must give each menu item an id.";
    item.id = properties["id"];
    if (find(items, item.id) != items.end()) return "Cannot create item with duplicate id " + item.id.dump();
    if (auto error = apply(properties, item, true); !error.empty()) return error;
    // The item is not in the list yet, so naming its own id as parent fails as an unknown item.
    // The test for a ring matters for "update".
    if (auto error = readParent(properties, item); !error.empty()) return error;
    items.push_back(std::move(item));
    result = items.back().id;
    return {};
  }
  if (method == "update") {
    if (args.size() < 2 || !validId(args[0]) || !args[1].is_object()) return signature;
    auto it = find(items, args[0]);
    if (it == items.end()) return "Cannot find menu item with id " + args[0].dump();
    // Both steps work on a copy, so an error in parentId also discards the title or flags read
    // before it. The id is not read from the properties, and the item keeps its place in the list,
    // on which display order and radio groups depend.
    Item changed = *it;
    if (auto error = apply(args[1], changed, false); !error.empty()) return error;
    if (auto error = readParent(args[1], changed); !error.empty()) return error;
    *find(items, args[0]) = std::move(changed);
    return {};
  }
  if (method == "remove") {
    if (args.empty() || !validId(args[0])) return signature;
    if (find(items, args[0]) == items.end()) return "Cannot find menu item with id " + args[0].dump();
    // The item goes with everything under it.
    std::vector<nlohmann::json> gone{args[0]};
    // gone grows while it is walked, which collects the subtree level by level: with B under A and
    // C under B, it goes from [A] to [A, B] to [A, B, C]. It ends because the parent links form no
    // ring.
    for (size_t i = 0; i < gone.size(); ++i)
      for (const auto& item : items)
        if (item.parentId == gone[i]) gone.push_back(item.id);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item& item) { return std::find(gone.begin(), gone.end(), item.id) != gone.end(); }),
                items.end());
    return {};
  }
  if (method == "removeAll") {
    items.clear();
    return {};
  }
  return signature;
}

// Decides whether one item suits the click: visibility first, then context, then the document's
// address, then the address of the thing clicked. Its ancestors are not looked at here, shown()
// sees to them.
bool ExtensionMenus::applies(const Item& item, const MenuTarget& target) {
  if (!item.visible) return false;
  // A tab's own menu shows only items made for it: "all" stands for the page's contexts alone.
  if (target.tab)
    return among(item.contexts, "tab") &&
           (item.documentUrlPatterns.empty() || anyMatches(item.documentUrlPatterns, target.pageUrl));
  // What the click was on. Selected text on a link inside a frame gives selection, link and frame,
  // so an item left with the default context "page" does not show there.
  std::vector<std::string> here;
  if (!target.selectionText.empty()) here.push_back("selection");
  if (!target.linkUrl.empty()) here.push_back("link");
  if (target.editable) here.push_back("editable");
  if (!target.mediaType.empty()) here.push_back(target.mediaType);
  // "page" stands for a click on nothing more specific. It is added before "frame", so a plain
  // click in a frame counts as both.
  if (here.empty()) here.push_back("page");
  if (!target.frameUrl.empty()) here.push_back("frame");
  const bool shows = among(item.contexts, "all") ||
                     std::any_of(here.begin(), here.end(), [&](const std::string& c) { return among(item.contexts, c); });
  if (!shows) return false;
  const std::string document = target.frameUrl.empty() ? target.pageUrl : target.frameUrl;
  if (!item.documentUrlPatterns.empty() && !anyMatches(item.documentUrlPatterns, document)) return false;
  // For an image inside a link the link's address is the one tested. When there is neither a link
  // nor a source, the target patterns do not hide the item.
  const std::string aim = !target.linkUrl.empty() ? target.linkUrl : target.srcUrl;
  if (!item.targetUrlPatterns.empty() && !aim.empty() && !anyMatches(item.targetUrlPatterns, aim)) return false;
  return true;
}

// Adds the items directly under parent, in list order, and calls itself for each one's children.
// An item that does not apply takes its whole subtree with it, even children that would have
// matched.
void ExtensionMenus::shown(const std::string& extensionId, const Items& items, const nlohmann::json& parent,
                           const MenuTarget& target, std::vector<Shown>& out) const {
  for (const auto& item : items) {
    if (item.parentId != parent || !applies(item, target)) continue;
    Shown entry;
    entry.extensionId = extensionId;
    // As JSON text the id keeps its type: the string 5 becomes "5" with its quotes and the number
    // stays bare, so click() can parse it back to the same item.
    entry.id = item.id.dump();
    entry.type = item.type;
    entry.checked = item.checked;
    entry.enabled = item.enabled;
    entry.title = item.title;
    // The search goes on behind the inserted text, so a selection that itself contains "%s" is not
    // filled again and the loop ends. With the title "Find %s" and the selection "%s", the
    // replacement is at 5 and the search resumes at 7.
    for (size_t at = entry.title.find("%s"); at != std::string::npos; at = entry.title.find("%s", at + target.selectionText.size())) {
      entry.title.replace(at, 2, target.selectionText);
    }
    shown(extensionId, items, item.id, target, entry.children);
    out.push_back(std::move(entry));
  }
}

// Follows the order of the loaded contexts, not that of items_, which is sorted by id. A null
// parent starts at the top level.
std::vector<ExtensionMenus::Shown> ExtensionMenus::itemsFor(const MenuTarget& target) const {
  std::vector<Shown> out;
  for (const auto& context : contexts_.contexts()) {
    auto it = items_.find(context->id());
    if (it != items_.end()) shown(context->id(), it->second, nullptr, target, out);
  }
  return out;
}

// Items may have changed since the menu was built, so the extension, its context and the item are
// looked up afresh. A disabled item also gives false, with no state changed and no event sent.
bool ExtensionMenus::click(const std::string& extensionId, const std::string& id, const MenuTarget& target,
                           const nlohmann::json& tab) {
  auto extension = items_.find(extensionId);
  const auto context = contexts_.context(extensionId);
  if (extension == items_.end() || !context) return false;
  auto& items = extension->second;
  const auto key = JsonText::parse(id);
  auto it = find(items, key);
  if (it == items.end() || !it->enabled) return false;
  nlohmann::json info = {{"menuItemId", it->id}, {"editable", target.editable}, {"frameId", target.frameId}};
  // A tab's address only where the extension may read it, as in the tab it is given.
  if (!target.tab || (tab.is_object() && tab.contains("url"))) info["pageUrl"] = target.pageUrl;
  if (!it->parentId.is_null()) info["parentMenuItemId"] = it->parentId;
  if (!target.frameUrl.empty()) info["frameUrl"] = target.frameUrl;
  if (!target.linkUrl.empty()) info["linkUrl"] = target.linkUrl;
  if (!target.srcUrl.empty()) info["srcUrl"] = target.srcUrl;
  if (!target.mediaType.empty()) info["mediaType"] = target.mediaType;
  if (!target.selectionText.empty()) info["selectionText"] = target.selectionText;
  if (it->type == "checkbox" || it->type == "radio") {
    // Read before the state is switched below, so the listener gets both the old value and the new
    // one.
    info["wasChecked"] = it->checked;
    if (it->type == "checkbox") {
      it->checked = !it->checked;
    } else {
      // A radio item's group: the radio items next to it under the same parent.
      const auto index = static_cast<size_t>(it - items.begin());
      auto sameGroup = [&](size_t i) { return items[i].type == "radio" && items[i].parentId == it->parentId; };
      size_t first = index, last = index;
      while (first > 0 && sameGroup(first - 1)) --first;
      while (last + 1 < items.size() && sameGroup(last + 1)) ++last;
      // For the list normal, radio A, radio B, separator, radio C, a click on B has index 2 and
      // gives the range 1 to 2: A is cleared, B is set and C keeps its state. Clicking a radio
      // already set leaves it set.
      for (size_t i = first; i <= last; ++i) items[i].checked = i == index;
    }
    info["checked"] = it->checked;
  }
  // Granted before the event is dispatched, so the grant is in place when the listener is told of
  // the click.
  if (tab.is_object() && tab.contains("id") && tab["id"].is_number_integer() && context->has("activeTab"))
    activeTabs_.grant(extensionId, tab["id"].get<int>(), target.pageUrl);
  const auto args = nlohmann::json::array({info, tab.is_null() ? nlohmann::json() : tab});
  // Sent under both names, since the same items are reachable through either namespace.
  events_.dispatch(extensionId, "contextMenus.onClicked", args);
  events_.dispatch(extensionId, "menus.onClicked", args);
  return true;
}

}  // namespace tolva
