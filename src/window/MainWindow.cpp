#include "window/MainWindow.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/text.h>
#include <gtkmm/textview.h>
#include <webkit/webkit.h>

#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "core/Storage.h"
#include "controls/Animations.h"
#include "window/KeyReading.h"
#include "window/MenuBarFocus.h"

namespace tolva {

std::string MainWindow::frameKey() {
  // The stored key keeps the spelling earlier versions wrote, so a window comes back where it was.
  static const std::string stored = "window.varnel";
  const auto& probe = Storage::probeName();
  return probe ? stored + " (" + *probe + ")" : stored;
}

MainWindow::MainWindow(const Glib::RefPtr<Gtk::Application>& app, Clock& clock)
    : Gtk::ApplicationWindow(app), clock_(clock), fold_(clock), lights_(*this) {
  set_title(tr("Tolva"));
  add_css_class("tolva");
  set_default_size(defaultWidth, defaultHeight);
  set_size_request(minWidth, minHeight);
  set_show_menubar(false);
  restoreFrame();

  // Title row: our own window buttons and the menu bar; it drags the window.
  titleRow_.append(lights_);
  if (auto model = app->get_menubar()) {
    menuBar_ = Gtk::make_managed<Gtk::PopoverMenuBar>(model);
    menuBar_->add_css_class("tolva-menubar");
    titleRow_.append(*menuBar_);
    MenuBarFocus::watch(*this, *menuBar_);
  }
  titleRow_.set_size_request(-1, 34);
  titleHandle_.set_child(titleRow_);
  set_titlebar(titleHandle_);

  // Root: background, page area, chrome places, address field, panels, notices (back to front): a toast
  // told while a panel is open (an update refused, a setting's answer) is read over the panel, not under
  // its dimming or its card.
  background_.add_css_class("tolva-base");
  background_.set_hexpand(true);
  background_.set_vexpand(true);
  root_.set_child(background_);
  root_.set_overflow(Gtk::Overflow::HIDDEN);

  pageArea_.append(stage_);
  root_.add_overlay(pageArea_);

  sidebar_.set_orientation(Gtk::Orientation::VERTICAL);
  sidebarHandle_.set_child(sidebar_);
  sidebarHandle_.set_halign(Gtk::Align::START);
  sidebarHandle_.set_valign(Gtk::Align::FILL);
  root_.add_overlay(sidebarHandle_);

  stripHandle_.set_child(strip_);
  stripHandle_.set_valign(Gtk::Align::START);
  stripHandle_.set_size_request(-1, 52);
  root_.add_overlay(stripHandle_);
  leaving_.set_can_target(false);
  leaving_.set_can_shrink(true);
  leaving_.set_visible(false);
  root_.add_overlay(leaving_);

  bar_.set_valign(Gtk::Align::START);
  bar_.set_size_request(-1, 30);
  root_.add_overlay(bar_);

  // The folded list: an edge strip that still drags the window, and the list peeking over the page.
  dragStrip_.set_valign(Gtk::Align::START);
  dragStrip_.set_size_request(-1, 8);
  root_.add_overlay(dragStrip_);
  peek_.add_css_class("tolva-peek");
  peekSlide_.setChild(peek_);
  root_.add_overlay(peekSlide_);

  scrim_.add_css_class("tolva-scrim");
  scrim_.set_hexpand(true);
  scrim_.set_vexpand(true);
  auto scrimClick = Gtk::GestureClick::create();
  scrimClick->set_button(1);
  scrimClick->signal_released().connect([this](int, double, double) { clickScrim(); });
  scrim_.add_controller(scrimClick);
  root_.add_overlay(scrim_);

  omniboxReveal_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
  omniboxReveal_.set_transition_duration(140);
  omnibox_.set_margin(omniboxShadowRoom);
  omniboxReveal_.set_child(omnibox_);
  omniboxReveal_.set_can_target(false);
  root_.add_overlay(omniboxReveal_);

  root_.add_overlay(panels_);
  root_.add_overlay(notices_);
  set_child(root_);

  // The page area is placed by hand beside the chrome, from the same numbers in the same frame: left at
  // its old size meanwhile, it would show cut off at the window's far edge until it took the new one.
  root_.signal_get_child_position().connect(
      [this](Gtk::Widget* widget, Gdk::Rectangle& rect) {
        if (widget == &omniboxReveal_) {
          placeOmnibox(rect);
          return true;
        }
        return placeChrome(widget, rect);
      },
      false);

  fold_.peekingChanged = [this](bool peeking) {
    placeLights();
    if (peekingChanged) peekingChanged(peeking);
  };
  // Watched on the window itself, not the page area: its invisible margin is what lies at the screen's edge
  // when the window stands against it.
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_motion().connect([this](double x, double y) { pointerMoved(x, y); });
  motion->signal_leave().connect([this] {
    // A menu opened from the peeking list is a surface of its own; the pointer over it is still over the list.
    fold_.pointerMoved(-1, -1, 1, 1, popoverOpen(peek_) ? EdgeReveal::Topmost::ours : EdgeReveal::Topmost::foreign);
  });
  add_controller(motion);

  // Keys: first in the capture phase; a chord the page left unused comes back in the bubble phase.
  for (auto phase : {Gtk::PropagationPhase::CAPTURE, Gtk::PropagationPhase::BUBBLE}) {
    auto controller = Gtk::EventControllerKey::create();
    controller->set_propagation_phase(phase);
    auto* raw = controller.get();
    controller->signal_key_pressed().connect(
        [this, raw](guint keyval, guint keycode, Gdk::ModifierType state) {
          return onKey(*raw, keyval, keycode, state);
        },
        false);
    controller->signal_modifiers().connect(
        [this](Gdk::ModifierType state) {
          if ((state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType::CONTROL_MASK && flagsChanged)
            flagsChanged();
          return false;
        },
        false);
    add_controller(controller);
  }

  signal_close_request().connect(
      [this] {
        saveFrame();
        return false;
      },
      false);
  setChrome(chrome_);
}

MainWindow::~MainWindow() {
  if (layoutTicking_) gtk_widget_remove_tick_callback(GTK_WIDGET(root_.gobj()), layoutTicking_);
}

bool MainWindow::onKey(Gtk::EventControllerKey& controller, guint keyval, guint keycode, Gdk::ModifierType state) {
  if (keySeen && controller.get_propagation_phase() == Gtk::PropagationPhase::CAPTURE)
    keySeen(keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter);
  auto event = controller.get_current_event();
  return handleKey(KeyReading::from(event ? event->gobj() : nullptr, keyval, keycode, static_cast<GdkModifierType>(state)));
}

bool MainWindow::handleKey(const KeyPress& key) {
  KeyState s = keyState ? keyState() : KeyState{};
  s.pageFocused = pageFocused();
  s.textFocused = textFocused();
  s.extensionChord = extensionChord && extensionChord(key);
  KeyOutcome out = keys_.handle(key, s);
  if (out.extensionCommand && runExtensionChord) runExtensionChord(key);
  if (out.swallow && out.command != Command::none && perform) perform(out.command, out.argument);
  return out.swallow;
}

bool MainWindow::pageFocused() const {
  auto* focus = const_cast<MainWindow*>(this)->get_focus();
  for (auto* w = focus; w; w = w->get_parent())
    if (WEBKIT_IS_WEB_VIEW(w->gobj())) return true;
  return false;
}

bool MainWindow::textFocused() const {
  auto* focus = const_cast<MainWindow*>(this)->get_focus();
  if (!focus) return false;
  return GTK_IS_TEXT(focus->gobj()) || GTK_IS_TEXT_VIEW(focus->gobj()) || GTK_IS_EDITABLE(focus->gobj());
}

void MainWindow::setChrome(const Chrome& chrome) {
  // The same chrome again (every change of the current page tells it) lays nothing out anew.
  const bool same = chromeSet_ && chrome == chrome_;
  // Nor does it touch the window buttons' and the folded list's slides, whose every call lays the window
  // out again: on X11 that asks the display for the monitor and its work area, twice a load.
  if (same) return;
  const Chrome before = chrome_;
  const bool relaid = chromeSet_ && (before.sidebar != chrome.sidebar || before.bottom != chrome.bottom);
  if (relaid) keepLeaving(before, chrome);
  chromeSet_ = true;
  chrome_ = chrome;
  background_.remove_css_class(chrome_.hidden() ? "tolva-base" : "tolva-black");
  background_.add_css_class(chrome_.hidden() ? "tolva-black" : "tolva-base");

  sidebarHandle_.set_visible(chrome_.sidebarShown());
  sidebarHandle_.set_size_request(static_cast<int>(chrome_.sideWidth), -1);
  stripHandle_.set_visible(chrome_.stripShown());
  stripHandle_.set_valign(chrome_.bottom ? Gtk::Align::END : Gtk::Align::START);
  bar_.set_visible(chrome_.barShown());
  bar_.set_margin_start(static_cast<int>(chrome_.leadingInset()));
  bar_.set_margin_top(static_cast<int>(chrome_.barTop()));
  dragStrip_.set_visible(chrome_.sidebar && !chrome_.hidden());

  bool folded = chrome_.folded && !chrome_.hidden();
  peekSlide_.set_halign(chrome_.sidebar ? Gtk::Align::START : Gtk::Align::FILL);
  peekSlide_.set_valign(chrome_.sidebar ? Gtk::Align::FILL : Gtk::Align::START);
  peek_.set_size_request(chrome_.sidebar ? static_cast<int>(chrome_.sideWidth) : -1, chrome_.sidebar ? -1 : 52);
  fold_.setFolded(folded);
  placeList();
  placeLights();
  if (relaid) moveLayout(before);
  layoutChanged();
}

// The strip, the sidebar and the page area are placed by hand: each exactly where the chrome puts it, or,
// while the tab layout changes, where the spring has them this frame.
bool MainWindow::placeChrome(Gtk::Widget* widget, Gdk::Rectangle& rect) {
  const int w = root_.get_width(), h = root_.get_height();
  const bool moving = layoutTicking_ != 0;
  const double v = layoutGlide_.value();
  auto between = [v](double from, double to) { return static_cast<int>(std::lround(from + (to - from) * v)); };
  // The strip is as wide as the window, never as wide as its tabs' whole titles would like: an overlay
  // grants a child its natural width, and a wider strip would push its trailing buttons out.
  if (widget == &stripHandle_) {
    int min = 0, natural = 0, ignored = 0;
    stripHandle_.measure(Gtk::Orientation::VERTICAL, w, min, natural, ignored, ignored);
    const int height = std::min(h, std::max(min, 52));
    int y = chrome_.bottom ? h - height : 0;
    // It comes in from the edge it stands at, or travels from the other one.
    if (moving && stripTravels_) y = between(stripFrom_, y);
    else if (moving && stripEnters_) y = between(chrome_.bottom ? y + height : y - height, y);
    stripShown_ = y;
    rect.set_x(0);
    rect.set_y(y);
    rect.set_width(w);
    rect.set_height(height);
    return true;
  }
  // The sidebar is exactly its set width, whatever its content asks; it comes in from the leading edge.
  if (widget == &sidebarHandle_) {
    const int width = static_cast<int>(chrome_.sideWidth);
    rect.set_x(moving && sidebarEnters_ ? between(-width, 0) : 0);
    rect.set_y(0);
    rect.set_width(width);
    rect.set_height(h);
    return true;
  }
  if (widget == &leaving_) {
    rect.set_width(std::max(1, leavingWidth_));
    rect.set_height(std::max(1, leavingHeight_));
    if (leavingSidebar_) {
      rect.set_x(between(0, -leavingWidth_));
      rect.set_y(0);
    } else {
      rect.set_x(0);
      rect.set_y(leavingBottom_ ? between(h - leavingHeight_, h) : between(0, -leavingHeight_));
    }
    return true;
  }
  if (widget != &pageArea_) return false;
  Chrome::Area area = chrome_.pageArea(w, h);
  if (moving) {
    area.x = between(pageFrom_.x, area.x);
    area.y = between(pageFrom_.y, area.y);
    area.width = std::max(1, between(pageFrom_.width, area.width));
    area.height = std::max(1, between(pageFrom_.height, area.height));
  }
  pageShown_ = area;
  rect.set_x(area.x);
  rect.set_y(area.y);
  rect.set_width(area.width);
  rect.set_height(area.height);
  return true;
}

void MainWindow::moveLayout(const Chrome& before) {
  const int w = root_.get_width(), h = root_.get_height();
  // Interrupted, the parts start again from where they stand.
  const bool moving = layoutTicking_ != 0;
  pageFrom_ = moving ? pageShown_ : before.pageArea(w, h);
  stripFrom_ = moving ? stripShown_ : (before.bottom ? h - 52 : 0);
  sidebarEnters_ = chrome_.sidebarShown() && !before.sidebarShown();
  stripTravels_ = chrome_.stripShown() && before.stripShown();
  stripEnters_ = chrome_.stripShown() && !before.stripShown();
  layoutMotion_ = LayoutMotion{0, {}};
  if (!get_mapped() || w <= 0 || h <= 0 || !Animations::wanted()) {
    layoutGlide_.jump(1);
    layoutMoved();
    return;
  }
  layoutGlide_.jump(0);
  layoutGlide_.spring(1, AnimatedValue::gentle, 0.002);
  stripHandle_.set_opacity(stripEnters_ ? 0 : 1);
  if (!layoutTicking_) {
    layoutFrame_ = 0;
    layoutTicking_ = gtk_widget_add_tick_callback(GTK_WIDGET(root_.gobj()), &MainWindow::layoutTick, this, nullptr);
  }
}

// At rest: everything where the chrome puts it.
void MainWindow::layoutMoved() {
  if (layoutTicking_) gtk_widget_remove_tick_callback(GTK_WIDGET(root_.gobj()), layoutTicking_);
  layoutTicking_ = 0;
  layoutMotion_.now = 1;
  stripHandle_.set_opacity(1);
  leaving_.set_visible(false);
  leaving_.set_paintable({});
  root_.queue_allocate();
}

// The list that stood under `before` and goes under `after` is kept as it was last drawn, to leave.
void MainWindow::keepLeaving(const Chrome& before, const Chrome& after) {
  leaving_.set_visible(false);
  leaving_.set_paintable({});
  const bool sidebarGoes = before.sidebarShown() && !after.sidebarShown();
  const bool stripGoes = before.stripShown() && !after.stripShown();
  Gtk::Widget& handle = sidebarGoes ? static_cast<Gtk::Widget&>(sidebarHandle_) : stripHandle_;
  if ((!sidebarGoes && !stripGoes) || !get_mapped() || !handle.get_mapped() || !Animations::wanted()) return;
  GdkPaintable* live = gtk_widget_paintable_new(GTK_WIDGET(handle.gobj()));
  GdkPaintable* still = gdk_paintable_get_current_image(live);
  g_object_unref(live);
  if (!still) return;
  leaving_.set_paintable(Glib::wrap(still));
  leavingSidebar_ = sidebarGoes;
  leavingBottom_ = before.bottom;
  leavingWidth_ = handle.get_width();
  leavingHeight_ = handle.get_height();
  leaving_.set_opacity(1);
  leaving_.set_visible(true);
}

int MainWindow::layoutTick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  const double seconds = window->layoutFrame_ ? static_cast<double>(now - window->layoutFrame_) / 1e6 : 1.0 / 60;
  window->layoutFrame_ = now;
  // The list of the new layout is built as the motion starts, which can hold a frame back: a late frame
  // moves the spring on no further than a slow one would, so the motion is still seen on its way.
  window->layoutGlide_.advance(std::min(seconds, 0.05));
  const double v = window->layoutGlide_.value();
  window->layoutMotion_.now = v;
  window->layoutMotion_.drawn.push_back(v);
  if (window->stripEnters_) window->stripHandle_.set_opacity(std::clamp(v, 0.0, 1.0));
  if (!window->leavingSidebar_) window->leaving_.set_opacity(std::clamp(1 - v, 0.0, 1.0));
  if (window->layoutGlide_.moving()) {
    window->root_.queue_allocate();
    return G_SOURCE_CONTINUE;
  }
  window->layoutTicking_ = 0;
  window->layoutMoved();
  return G_SOURCE_REMOVE;
}

void MainWindow::setList(Gtk::Widget& list, bool sidebarForm) {
  if (list_ && list_ != &list) {
    if (auto* box = dynamic_cast<Gtk::Box*>(list_->get_parent())) box->remove(*list_);
  }
  list_ = &list;
  listSidebar_ = sidebarForm;
  placeList();
}

// Folded, the list is what peeks at the edge; otherwise it stands in the sidebar's or the strip's place.
void MainWindow::placeList() {
  if (!list_) return;
  const bool folded = chrome_.folded && !chrome_.hidden();
  Gtk::Box& place = folded ? peek_ : (listSidebar_ ? sidebar_ : strip_);
  peek_.remove_css_class(listSidebar_ ? "across" : "side");
  peek_.add_css_class(listSidebar_ ? "side" : "across");
  auto* parent = list_->get_parent();
  if (parent == &place) return;
  // Moved, not rebuilt: the list keeps its scroll, its open popovers' owners and its watchers.
  g_object_ref(list_->gobj());
  if (auto* box = dynamic_cast<Gtk::Box*>(parent)) box->remove(*list_);
  place.append(*list_);
  g_object_unref(list_->gobj());
}

void MainWindow::setOmniboxShown(bool shown) {
  omniboxReveal_.set_can_target(shown);
  if (shown && !omniboxReveal_.get_reveal_child()) {
    // Mapped at once, without the fade in: a fade maps the field on its first frame, and keys typed before
    // that would reach a field that is not mapped, which drops them.
    const unsigned fade = omniboxReveal_.get_transition_duration();
    omniboxReveal_.set_transition_duration(0);
    omniboxReveal_.set_reveal_child(true);
    omniboxReveal_.set_transition_duration(fade);
    return;
  }
  omniboxReveal_.set_reveal_child(shown);
}

void MainWindow::setScrim(bool shown) {
  scrim_.show(shown);
}

void MainWindow::clickScrim() {
  if (scrimShown() && scrimClicked) scrimClicked();
}

// Centred over the page area, the capsule where it always is, the card and offers hanging under it.
void MainWindow::placeOmnibox(Gdk::Rectangle& rect) {
  const int w = root_.get_width(), h = root_.get_height();
  const int lead = static_cast<int>(chrome_.leadingInset());
  int minimum = 0, natural = 0, minBase = 0, natBase = 0;
  omniboxReveal_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minBase, natBase);
  const int width = std::min(std::max(natural, 1), std::max(1, w - lead));
  omniboxReveal_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minBase, natBase);
  const int top = std::max(0, (h - omniboxRise) / 2 - omniboxShadowRoom);
  rect.set_x(lead + std::max(0, (w - lead - width) / 2));
  rect.set_y(top);
  rect.set_width(width);
  rect.set_height(std::max({1, minimum, std::min(natural, h - top)}));
}

void MainWindow::layoutChanged() { root_.queue_allocate(); }

// The pointer, in the window's coordinates, as a distance from its outer edges: from the title row's top
// and the content's left. A point in the margin outside them counts as on the edge.
void MainWindow::pointerMoved(double x, double y) {
  graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), in;
  if (!gtk_widget_compute_point(GTK_WIDGET(gobj()), GTK_WIDGET(titleHandle_.gobj()), &at, &in)) return;
  const double title = titleHandle_.get_visible() ? titleHandle_.get_height() : 0;
  const double width = root_.get_width(), height = root_.get_height() + title;
  const double px = std::clamp<double>(in.x, 0, std::max(0.0, width - 1));
  const double py = std::clamp<double>(in.y, 0, std::max(0.0, height - 1));
  fold_.setTopRoom(title);
  fold_.pointerMoved(px, py, width, height, EdgeReveal::Topmost::thisWindow);
}

bool MainWindow::popoverOpen(Gtk::Widget& in) {
  for (auto* child = in.get_first_child(); child; child = child->get_next_sibling()) {
    if (GTK_IS_POPOVER(child->gobj()) && child->get_mapped()) return true;
    if (popoverOpen(*child)) return true;
  }
  return false;
}

void MainWindow::placeLights() {
  const bool away = chrome_.folded && !chrome_.hidden() && !fold_.peeking();
  const double distance = chrome_.sidebar ? chrome_.sideWidth : EdgeReveal::stripHeight;
  lights_.slide(away, distance, !chrome_.sidebar, get_mapped());
  // The folded list comes in with the buttons, on the same spring; unfolding takes it away at once.
  const bool peeking = chrome_.folded && !chrome_.hidden() && fold_.peeking();
  peekSlide_.slide(peeking, distance, !chrome_.sidebar, get_mapped() && chrome_.folded);
}

void MainWindow::restoreFrame() {
  auto frame = Storage::defaults().object(frameKey());
  if (!frame || !frame->is_object()) return;
  int w = frame->value("width", defaultWidth), h = frame->value("height", defaultHeight);
  set_default_size(std::max(w, minWidth), std::max(h, minHeight));
  if (frame->value("maximized", false)) maximize();
}

void MainWindow::saveFrame() {
  int w = 0, h = 0;
  get_default_size(w, h);
  if (w <= 0 || h <= 0) return;
  Storage::defaults().set(frameKey(), {{"width", w}, {"height", h}, {"maximized", is_maximized()}});
}

}  // namespace tolva
