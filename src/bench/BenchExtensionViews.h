#pragma once
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace tolva {

// What the extension commands reach of the extensions' place in the window: a press on an action as its
// button makes it, the open action popup, the extensions menu and each action as the current tab shows it.
class BenchExtensionViews {
 public:
  struct Action {
    std::string label;
    std::string badge;
    bool popup = false;  // pressing it opens a popup
    bool popupReady = false;  // that popup's page has been made ahead
    bool popupLoaded = false;  // and holds that popup's page, loaded while the pointer rested on the button
  };

  virtual ~BenchExtensionViews() = default;
  virtual void press(const std::string& id) = 0;
  // The extension whose popup is open and the popup's page; none while no popup is open.
  virtual std::optional<std::string> popupID() const = 0;
  virtual WebKitWebView* popupView() const = 0;
  // A new extensions menu as it would show now, for a picture; the caller places it.
  virtual GtkWidget* makeMenu() = 0;
  virtual bool menuOpen() const = 0;
  virtual void setMenuOpen(bool open) = 0;
  // The running extension's action for the current tab; none without one.
  virtual std::optional<Action> action(const std::string& id) const = 0;
};

}  // namespace tolva
