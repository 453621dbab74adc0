#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

// What a page configuration needs of the extension engine. Until an engine registers itself, shared()
// answers nullptr: pages run without extensions.
class ExtensionController {
 public:
  virtual ~ExtensionController() = default;
  // A page built on a configuration that carries this controller; called once per page.
  virtual void attach(WebKitWebView* view) {}
  // The page goes away.
  virtual void detach(WebKitWebView* view) {}

  static ExtensionController* shared();
  static void setShared(ExtensionController* controller);
};

}  // namespace tolva
