#pragma once
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/enums.h>
#include <sigc++/connection.h>

#include "bench/BenchExtensionViews.h"

namespace Gtk {
class Widget;
}

namespace tolva {

class Browser;
class Clock;
class ExtensionAnchors;
class ExtensionContext;
class ExtensionPopup;
class ExtensionToolbar;
class ExtensionWiring;
class MainWindow;

// The extensions in the window: the toolbar model on the manager and the engine's actions, the slots the
// tab strip and the sidebar show, and the one action popup the engine's presses, openPopup and the
// _execute_action command open. The automation reaches them through it.
class ExtensionToolbarWiring : public BenchExtensionViews {
 public:
  ExtensionToolbarWiring(Browser& browser, ExtensionWiring& extensions, Clock& clock);
  ~ExtensionToolbarWiring() override;
  ExtensionToolbarWiring(const ExtensionToolbarWiring&) = delete;
  ExtensionToolbarWiring& operator=(const ExtensionToolbarWiring&) = delete;

  // The window exists: popups without a shown button hang from it.
  void attach(MainWindow& window);
  // A new slot of buttons for a list; its menu pops up towards the edge.
  Gtk::Widget* makeSlot(Gtk::PositionType edge);
  ExtensionToolbar& toolbar() { return *toolbar_; }

  // BenchExtensionViews
  void press(const std::string& id) override;
  std::optional<std::string> popupID() const override;
  WebKitWebView* popupView() const override;
  GtkWidget* makeMenu() override;
  bool menuOpen() const override;
  void setMenuOpen(bool open) override;
  std::optional<Action> action(const std::string& id) const override;

 private:
  void chooseFolder();
  void prepareAhead();

  ExtensionWiring& extensions_;
  std::unique_ptr<ExtensionToolbar> toolbar_;
  std::unique_ptr<ExtensionAnchors> anchors_;
  std::unique_ptr<ExtensionPopup> popup_;
  MainWindow* window_ = nullptr;
  sigc::connection activated_, closePopup_, popupLikely_, windowGone_, contextsChanged_, buttonsChanged_, ahead_;
  // The running extension the open popup belongs to; a reload or a stop ends that popup, as its page
  // would talk to a background that is gone.
  std::weak_ptr<ExtensionContext> popupContext_;
};

}  // namespace tolva
