/*
 * Puts the items of extensions into the context menu of a web view. add() turns WebKit's hit test
 * into a MenuTarget, asks ExtensionMenus which items fit it, and groups them by extension.
 * itemFor() builds the WebKit items recursively and gives each clickable one an action with its
 * own Choice. When the user picks one, chosen() reads that Choice and passes the click back to
 * ExtensionMenus.
 */
#include "extensions/engine/ExtensionPageMenu.h"

#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionBridgeDelegate.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionMenus.h"

namespace tolva {
namespace {

// What a chosen item needs when the menu is long gone: the menus outlive no engine, so the view is checked
// again through a weak pointer.
struct Choice {
  ExtensionMenus* menus;
  ExtensionBridgeDelegate* tabs;
  GWeakRef view;
  std::string extensionId;
  std::string itemId;
  MenuTarget target;
};

void chosen(GSimpleAction*, GVariant*, gpointer data) {
  auto* choice = static_cast<Choice*>(data);
  // The weak reference yields a strong one or null, so the view cannot vanish during tabOf() and
  // has to be released afterwards.
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&choice->view));
  // Stays null when the view is gone, there is no delegate or the delegate knows no tab; the click
  // is reported all the same.
  nlohmann::json tab;
  if (view) {
    if (choice->tabs)
      if (auto described = choice->tabs->tabOf(view)) tab = *described;
    g_object_unref(view);
  }
  choice->menus->click(choice->extensionId, choice->itemId, choice->target, tab);
}

WebKitContextMenuItem* itemFor(const ExtensionMenus::Shown& shown, const Choice& base) {
  if (shown.type == "separator") return webkit_context_menu_item_new_separator();
  // An item with children only opens its submenu: it gets no action, so it never reaches chosen().
  if (!shown.children.empty()) {
    WebKitContextMenu* submenu = webkit_context_menu_new();
    for (const auto& child : shown.children) webkit_context_menu_append(submenu, itemFor(child, base));
    return webkit_context_menu_item_new_with_submenu(shown.title.c_str(), submenu);
  }
  // Counts on across menus, so no two actions share a name.
  static unsigned serial = 0;
  const std::string name = "extension-item-" + std::to_string(++serial);
  GSimpleAction* action = shown.type == "checkbox" || shown.type == "radio"
                              ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(shown.checked))
                              : g_simple_action_new(name.c_str(), nullptr);
  g_simple_action_set_enabled(action, shown.enabled);
  auto* choice = new Choice{base.menus, base.tabs, {}, shown.extensionId, shown.id, base.target};
  GObject* view = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&base.view)));
  // A GWeakRef must not be copied as plain bytes, because GLib tracks its address. So the view is
  // fetched from base and a new reference is set up in place; a null view is allowed.
  g_weak_ref_init(&choice->view, view);
  if (view) g_object_unref(view);
  // The action owns the Choice: the closure's destroy notify frees it, whether or not the item was
  // ever chosen. With a handler on "activate", GSimpleAction does not toggle a checkbox by itself,
  // so the new state is left to click().
  g_signal_connect_data(action, "activate", G_CALLBACK(chosen), choice,
                        [](gpointer data, GClosure*) {
                          auto* choice = static_cast<Choice*>(data);
                          g_weak_ref_clear(&choice->view);
                          delete choice;
                        },
                        GConnectFlags(0));
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), shown.title.c_str(), nullptr);
  // The menu item holds its own reference, which keeps the action and its Choice alive from here
  // on.
  g_object_unref(action);
  return item;
}

}  // namespace

void ExtensionPageMenu::add(ExtensionMenus& menus, ExtensionContexts& contexts, ExtensionBridgeDelegate* tabs,
                            WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  MenuTarget target;
  const char* page = webkit_web_view_get_uri(view);
  target.pageUrl = page ? page : "";
  if (webkit_hit_test_result_context_is_link(hit))
    if (const char* link = webkit_hit_test_result_get_link_uri(hit)) target.linkUrl = link;
  if (webkit_hit_test_result_context_is_image(hit)) {
    target.mediaType = "image";
    if (const char* src = webkit_hit_test_result_get_image_uri(hit)) target.srcUrl = src;
  } else if (webkit_hit_test_result_context_is_media(hit)) {
    // WebKit does not tell audio from video here.
    target.mediaType = "video";
    if (const char* src = webkit_hit_test_result_get_media_uri(hit)) target.srcUrl = src;
  }
  target.editable = webkit_hit_test_result_context_is_editable(hit);
  // The selected text itself is not in the hit test: a selection still shows selection items, with "%s" empty.
  if (webkit_hit_test_result_context_is_selection(hit)) target.selectionText = " ";
  const auto shown = menus.itemsFor(target);
  if (shown.empty()) return;
  // The single space only served to make itemsFor() see a selection. It has to go before target is
  // copied into base, or the click would report a space as the selected text.
  if (target.selectionText == " ") target.selectionText.clear();

  Choice base{&menus, tabs, {}, {}, {}, target};
  g_weak_ref_init(&base.view, view);
  // The pointers lead into shown, which stays unchanged until the end. The map sorts by id, so
  // order keeps the sequence in which extensions first appear: items of b, a, b give b a submenu
  // of two, followed by a's single item directly in the menu.
  std::map<std::string, std::vector<const ExtensionMenus::Shown*>> byExtension;
  std::vector<std::string> order;
  for (const auto& item : shown) {
    if (!byExtension.count(item.extensionId)) order.push_back(item.extensionId);
    byExtension[item.extensionId].push_back(&item);
  }
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (const auto& id : order) {
    const auto& items = byExtension[id];
    if (items.size() == 1) {
      webkit_context_menu_append(menu, itemFor(*items.front(), base));
      continue;
    }
    auto context = contexts.context(id);
    WebKitContextMenu* submenu = webkit_context_menu_new();
    for (const auto* item : items) webkit_context_menu_append(submenu, itemFor(*item, base));
    // Without a context for the id, the id itself serves as the submenu's title.
    const std::string name = context ? context->extension().name() : id;
    webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu(name.c_str(), submenu));
  }
  // Each Choice has its own weak reference by now, and this one must be cleared before base leaves
  // the stack.
  g_weak_ref_clear(&base.view);
}

}  // namespace tolva
