/*
 * Lists the context menu entries of one tab, shows them in a popover and carries out the chosen
 * one by its key. Both popup() and run() draw on items(): popup() turns each entry into an action,
 * and run() asks for the list again, so an entry is judged by the tab's state when it is chosen
 * and not when the menu opened. Entries from extensions travel as keys that extensionKey() writes
 * and extensionItem() reads back.
 */
#include "strip/TabMenu.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include "browser/Browser.h"
#include "browser/BrowserServices.h"
#include "core/InterfaceLanguage.h"
#include "pages/ExtensionTabMenu.h"
#include "pages/Tab.h"

namespace tolva {

std::vector<TabMenu::Item> TabMenu::items(const Browser& browser, const Tab& tab) {
  bool blank = tab.isBlank();
  bool pinned = tab.pin().has_value();
  std::vector<Item> out;
  if (!pinned) {
    out.push_back({"pin", tr("Pin"), !blank});
  } else {
    out.push_back({"letter", tr("Change Letter"), true});
    out.push_back({"unpin", tr("Unpin"), true});
  }
  out.push_back({"rename", tr("Rename"), true, true});
  out.push_back({"duplicate", tr("Duplicate"), !blank});
  out.push_back({"info", tr("Site Information…"), !blank && !pinned});
  out.push_back({"copy", tr("Copy Address"), !blank});
  out.push_back({"markdown", tr("Copy as Markdown Link"), !blank});
  out.push_back({"mute", tab.muted() ? tr("Unmute Tab") : tr("Mute Tab"), true});
  out.push_back({"close", tr("Close Tab"), true, true});
  out.push_back({"others", tr("Close Other Tabs"), browser.tabList.tabs().size() >= 2});
  out.push_back({"reopen", tr("Reopen Closed Tab"), !browser.tabList.closedTabs().empty()});
  // The first extension entry carries the divider, so an extension menu with no entries for this
  // tab leaves none behind.
  if (ExtensionTabMenu* extensionMenu = browser.services().extensionTabMenu) {
    bool first = true;
    for (const auto& item : extensionMenu->tabMenu(tab)) {
      out.push_back({extensionKey(item), item.title, item.enabled, first});
      first = false;
    }
  }
  return out;
}

// An action name may hold letters, digits, "-" and "." alone: the item's extension and id go as hex.
std::string TabMenu::extensionKey(const ExtensionTabMenu::Item& item) {
  static const char digits[] = "0123456789abcdef";
  std::string key = "ext-";
  // The newline marks where the extension's id ends: "a" with item "b" gives the bytes 61 0a 62
  // and the key "ext-610a62". Reading each char as unsigned keeps c >> 4 within 0 to 15 for bytes
  // above 127, which UTF-8 text has.
  for (unsigned char c : item.extensionId + '\n' + item.itemId) {
    key += digits[c >> 4];
    key += digits[c & 15];
  }
  return key;
}

std::optional<ExtensionTabMenu::Item> TabMenu::extensionItem(const std::string& key) {
  // The prefix is four characters and each byte takes two, so a whole key has an even length. A
  // bare "ext-" passes here but is turned down below for want of a newline.
  if (key.rfind("ext-", 0) != 0 || key.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (size_t i = 4; i + 1 < key.size(); i += 2) {
    auto value = [](char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= '0' && c <= '9' ? c - '0' : -1; };
    const int high = value(key[i]), low = value(key[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    text += static_cast<char>(high * 16 + low);
  }
  const auto split = text.find('\n');
  if (split == std::string::npos) return std::nullopt;
  ExtensionTabMenu::Item item;
  item.extensionId = text.substr(0, split);
  item.itemId = text.substr(split + 1);
  return item;
}

void TabMenu::run(Browser& browser, Tab& tab, const std::string& key, const std::function<void()>& close) {
  // Items that need a page do nothing on a blank tab, whatever called them.
  for (const auto& item : items(browser, tab))
    if (item.key == key && !item.enabled) return;
  auto keep = browser.tabWithID(tab.id());
  if (key == "pin") {
    browser.tabList.pin(tab);
  } else if (key == "letter") {
    browser.tabList.editPin(tab);
  } else if (key == "unpin") {
    browser.tabList.unpin(tab);
  } else if (key == "rename") {
    browser.tabList.renameTab(tab);
  } else if (key == "duplicate") {
    // duplicateTab() is handed no tab, so the selection has to come first.
    browser.tabList.select(tab);
    browser.duplicateTab();
  } else if (key == "info") {
    if (!(browser.tabList.activeID() && *browser.tabList.activeID() == tab.id())) browser.tabList.select(tab);
    browser.tabEditing.editTabAddress(tab);
  } else if (key == "copy") {
    browser.tabList.select(tab);
    browser.pageCommands.copyAddress(tab);
  } else if (key == "markdown") {
    browser.tabList.select(tab);
    browser.pageCommands.copyMarkdownLink(tab);
  } else if (key == "mute") {
    tab.toggleMuted();
  } else if (key == "close") {
    if (close) close();
  } else if (key == "others") {
    browser.closeOtherTabs(tab);
  } else if (key == "reopen") {
    browser.reopenClosedTab();
  } else if (auto item = extensionItem(key); item && browser.services().extensionTabMenu) {
    browser.services().extensionTabMenu->chooseTabMenuItem(tab, *item);
  }
}

void TabMenu::popup(Gtk::PopoverMenu& popover, Gtk::Widget& at, double x, double y, Browser& browser,
                    std::shared_ptr<Tab> tab, std::function<void()> close) {
  auto menu = Gio::Menu::create();
  auto section = Gio::Menu::create();
  auto group = Gio::SimpleActionGroup::create();
  for (const auto& item : items(browser, *tab)) {
    // A flagged entry closes the section gathered so far and starts the next; the last section is
    // appended after the loop.
    if (item.section) {
      menu->append_section(section);
      section = Gio::Menu::create();
    }
    section->append(item.title, "tab." + item.key);
    // The action shares ownership of the tab, which therefore lives as long as the group does. The
    // browser is held by reference and must outlive it.
    auto action = group->add_action(item.key, [&browser, tab, key = item.key, close] {
      TabMenu::run(browser, *tab, key, close);
    });
    action->set_enabled(item.enabled);
  }
  menu->append_section(section);
  // The group's name must match the "tab." prefix given to the entries above. Inserting it again
  // replaces the group of an earlier opening.
  at.insert_action_group("tab", group);
  popover.set_menu_model(menu);
  popover.set_has_arrow(false);
  popover.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
  popover.popup();
}

}  // namespace tolva
