#pragma once

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;

namespace tolva {

class ExtensionBridgeDelegate;
class ExtensionContexts;
class ExtensionMenus;

// Puts extensions' context menu items into a page's context menu: one extension's single item as it is,
// several under the extension's name. Choosing one tells the extension, with the tab the page is in.
class ExtensionPageMenu {
 public:
  static void add(ExtensionMenus& menus, ExtensionContexts& contexts, ExtensionBridgeDelegate* tabs, WebKitWebView* view,
                  WebKitContextMenu* menu, WebKitHitTestResult* hit);
};

}  // namespace tolva
