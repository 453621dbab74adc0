#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/revealer.h>
#include <gtkmm/windowhandle.h>

#include "browser/Command.h"
#include "browser/KeyRules.h"
#include "core/AnimatedValue.h"
#include "panels/Panels.h"
#include "window/EdgeReveal.h"
#include "window/WindowButtons.h"
#include "window/Notices.h"
#include "window/Chrome.h"
#include "window/SlideIn.h"
#include "window/Scrim.h"
#include "window/Stage.h"

namespace Gtk {
class EventControllerKey;
class PopoverMenuBar;
}  // namespace Gtk

namespace tolva {

class Clock;

// The one main window. It lays out the page stage and the places of the chrome (the tab strip, sidebar,
// bookmarks bar and address field are filled by their owners), the bottom notices and the panels; it
// takes every key first and hands commands to the installed sink. It reads the browser only through the
// hooks below, so the window stands without it.
class MainWindow : public Gtk::ApplicationWindow {
 public:
  static constexpr int defaultWidth = 1180;
  static constexpr int defaultHeight = 780;
  static constexpr int minWidth = 640;
  static constexpr int minHeight = 420;

  MainWindow(const Glib::RefPtr<Gtk::Application>& app, Clock& clock);
  ~MainWindow() override;

  // ---- Hooks the browser side installs ----
  std::function<void(Command, int)> perform;    // menu and key commands
  std::function<KeyState()> keyState;          // browser flags for the key table
  std::function<void(bool ends)> keySeen;       // any key reached the window; ends: Return, which ends typing
  std::function<void()> flagsChanged;           // modifiers changed (the end of Ctrl+K cycling)
  std::function<void(bool)> peekingChanged;     // the folded list peeks or hides
  std::function<void()> scrimClicked;           // a click beside the address field over a page
  std::function<bool(const KeyPress&)> extensionChord;      // an extension's command is bound to the press
  std::function<void(const KeyPress&)> runExtensionChord;   // runs that command

  // ---- What the browser side drives ----
  Stage& stage() { return stage_; }
  Notices& notices() { return notices_; }
  Panels& panels() { return panels_; }
  Gtk::Box& sidebarPlace() { return sidebar_; }
  Gtk::Box& stripPlace() { return strip_; }
  // The tab list, a sidebar or a strip: it stands in its place, or in the peek place while folded.
  void setList(Gtk::Widget& list, bool sidebarForm);
  Gtk::Widget* list() const { return list_; }
  bool listIsSidebar() const { return listSidebar_; }
  Gtk::Box& barPlace() { return bar_; }
  Gtk::Box& omniboxPlace() { return omnibox_; }
  Gtk::Box& peekPlace() { return peek_; }  // the folded list, shown while peeking
  void setChrome(const Chrome& chrome);
  void setOmniboxShown(bool shown);
  // The dimming behind the address field, over the whole window.
  void setScrim(bool shown);
  bool scrimShown() const { return scrim_.shown(); }
  void clickScrim();
  // The address capsule and the room under it are centred; what hangs below the capsule grows downwards.
  static constexpr int omniboxRise = 110;
  static constexpr int omniboxShadowRoom = 28;  // the revealer clips, so the capsule's shadow needs room
  void setFoldMode(EdgeReveal::Mode mode) { fold_.setMode(mode); }
  void setEditingTab(bool editing) { fold_.setEditingTab(editing); }
  const Chrome& chrome() const { return chrome_; }
  // The change of the tab layout (sidebar or strip, strip at the top or the bottom) as it moves: 0 where
  // it stood … 1 in place, and what each frame drawn since the change began showed.
  struct LayoutMotion {
    double now = 1;
    std::vector<double> drawn;
  };
  const LayoutMotion& layoutMotion() const { return layoutMotion_; }
  EdgeReveal& fold() { return fold_; }
  WindowButtons& lights() { return lights_; }
  SlideIn& peekSlide() { return peekSlide_; }
  Gtk::PopoverMenuBar* menuBar() const { return menuBar_; }
  KeyRules& keys() { return keys_; }

  // Runs the key table for a press as the window's key controller would.
  bool handleKey(const KeyPress& key);
  // The defaults key under which size and maximised state are kept.
  static std::string frameKey();

 private:
  bool onKey(Gtk::EventControllerKey& controller, guint keyval, guint keycode, Gdk::ModifierType state);
  bool pageFocused() const;
  bool textFocused() const;
  void layoutChanged();
  // The window buttons follow the fold: away while the list is folded and not peeking.
  void placeLights();
  void placeOmnibox(Gdk::Rectangle& rect);
  bool placeChrome(Gtk::Widget* widget, Gdk::Rectangle& rect);
  // Moves the tab layout from how it stood under `before` to the chrome now, with the layout spring.
  void moveLayout(const Chrome& before);
  void layoutMoved();
  void keepLeaving(const Chrome& before, const Chrome& after);
  static int layoutTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  void placeList();
  void pointerMoved(double x, double y);
  static bool popoverOpen(Gtk::Widget& in);
  void restoreFrame();
  void saveFrame();

  Clock& clock_;
  KeyRules keys_;
  EdgeReveal fold_;
  Chrome chrome_;
  bool chromeSet_ = false;  // chrome_ has been applied once
  AnimatedValue layoutGlide_{1};  // 0 as the layout stood … 1 as it stands now
  LayoutMotion layoutMotion_;
  Chrome::Area pageFrom_, pageShown_;  // where the page stood when the change began, and this frame
  int stripFrom_ = 0, stripShown_ = 0;  // the same for the strip's top edge
  bool sidebarEnters_ = false, stripEnters_ = false, stripTravels_ = false;
  // The list of the layout that went, as it was last drawn, leaving: the sidebar to the leading edge, the
  // strip to its edge while it fades. Only a picture: the list itself is gone.
  Gtk::Picture leaving_;
  bool leavingSidebar_ = false, leavingBottom_ = false;
  int leavingWidth_ = 0, leavingHeight_ = 0;
  guint layoutTicking_ = 0;
  gint64 layoutFrame_ = 0;

  Gtk::WindowHandle titleHandle_;
  Gtk::Box titleRow_{Gtk::Orientation::HORIZONTAL};
  WindowButtons lights_;
  Gtk::PopoverMenuBar* menuBar_ = nullptr;

  Gtk::Overlay root_;
  Gtk::Box background_;
  Gtk::Box pageArea_;
  Stage stage_;
  Gtk::WindowHandle sidebarHandle_, stripHandle_;
  Gtk::Box sidebar_, strip_, bar_, peek_, omnibox_;
  SlideIn peekSlide_;
  Gtk::Widget* list_ = nullptr;  // held by whichever place it stands in
  bool listSidebar_ = false;
  Gtk::Revealer omniboxReveal_;
  Scrim scrim_;
  Gtk::WindowHandle dragStrip_;
  Notices notices_;
  Panels panels_;
};

}  // namespace tolva
