#pragma once
#include <functional>
#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

// The forms page script: its text, its installation, and the browser's calls into it. Every call runs
// in the "Tolva" world of the main frame and passes its values as arguments, never inside the code.
struct FormsScript {
  static const std::string& source();
  // At document end, main frame only, in the "Tolva" world.
  static void install(WebKitUserContentManager* manager);

  enum class Filled { yes, no, elsewhere };  // elsewhere: the page is no longer the expected site
  // Fills into the sign-in boxes only while the page is still `host` over the expected scheme.
  static void fill(WebKitWebView* view, const std::string& user, const std::string& password,
                   const std::string& host, bool clear, std::function<void(Filled)> done);
  static void hasPassword(WebKitWebView* view, std::function<void(bool)> done);
  static void unsaved(WebKitWebView* view, std::function<void(bool)> done);
};

}  // namespace tolva
