#pragma once

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;

namespace tolva {

// What a page configuration needs of the extension engine. The composition root hands the engine to the
// page builder; pages built without one run without extensions.
class ExtensionController {
 public:
  virtual ~ExtensionController() = default;
  // A page built on a configuration that carries this controller; called once per page.
  virtual void attach(WebKitWebView* view) {}
  // The page goes away.
  virtual void detach(WebKitWebView* view) {}
  // The page's context menu is about to show: extensions' items go at its end.
  virtual void contextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {}
};

}  // namespace tolva
