/*
 * Runs a small undecorated window that borrows a page widget, shows it under a layer of controls
 * and gives it up again on release. Buttons and a half-second ticker talk to the owner through
 * hooks, while drags, scrolls and pinches on the layer become moves and resizes worked out with
 * FloatGeometry and FloatGestures. Placing the window goes through X11; elsewhere frame() is empty
 * and steps that need a position are skipped. The page enters pageBox_ in the constructor and
 * leaves it in release(), which the destructor calls if nobody did before.
 */
#include "window/FloatPanel.h"

#include <cmath>

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>
#include <gdkmm/seat.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/stylecontext.h>

#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

namespace {

using Rect = FloatGeometry::Rect;

// The X11 window behind a GTK window, or none elsewhere (Wayland).
struct XWindow {
  Display* display = nullptr;
  Window id = 0;
  explicit operator bool() const { return display && id; }
};

XWindow xWindowOf(const Gtk::Window& window) {
  // There is no surface until the window is realized, so before that the result is empty on X11
  // too. The cast is needed because the GTK getter takes a non-const pointer.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(const_cast<GtkWindow*>(window.gobj())));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return {};
  return {gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface)};
}

void sendState(const XWindow& x, const char* state) {
  XEvent event{};
  // A request to change _NET_WM_STATE goes to the root window, with the masks that make it reach
  // the window manager. The event starts zeroed, so l[2] stays 0 and names no second state; l[3] =
  // 1 marks the sender as a normal application.
  event.xclient.type = ClientMessage;
  event.xclient.window = x.id;
  event.xclient.message_type = XInternAtom(x.display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(x.display, state, False));
  event.xclient.data.l[3] = 1;
  XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void styleButton(Gtk::Button& button, const char* icon, int side, const std::string& tip) {
  button.set_icon_name(icon);
  button.set_size_request(side, side);
  button.set_has_frame(false);
  button.add_css_class("tolva-float-button");
  button.set_tooltip_text(tip);
  button.set_focus_on_click(false);
  // Buttons start invisible; reveal() raises the opacity when the pointer enters.
  button.set_opacity(0);
}

void installStyle() {
  // The provider is added for the whole display, so once per process serves later panels too.
  static bool done = false;
  if (done) return;
  done = true;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      ".tolva-float { background-color: black; border-radius: 14px; }"
      ".tolva-float-scrim { background-image: linear-gradient(to bottom, rgba(0,0,0,0.5) 0%, transparent 34%,"
      " transparent 72%, rgba(0,0,0,0.45) 100%); }"
      ".tolva-float-button { background-color: rgba(26,26,26,0.55); color: white; border-radius: 9999px;"
      " min-width: 0; min-height: 0; padding: 0; }");
  Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The monotonic clock does not jump when the system time is set, so differences between two
// readings can time gestures and glides.
double seconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

}  // namespace

FloatPanel::FloatPanel(Gtk::Widget& page, Hooks hooks) : hooks_(std::move(hooks)), page_(&page) {
  installStyle();
  set_decorated(false);
  set_title(tr("Floating video"));
  set_name("tolva-float");
  set_focus_on_click(false);
  add_css_class("tolva-float");

  // The saved frame when it still lies mostly on some screen, else the bottom-right corner.
  const std::string saved = hooks_.savedFrame ? hooks_.savedFrame() : "";
  auto frame = FloatGeometry::savedFrame(saved, visibleFrames());
  initial_ = frame ? *frame : FloatGeometry::defaultFrame(mainVisibleFrame());
  set_default_size(static_cast<int>(initial_.width), static_cast<int>(initial_.height));
  set_size_request(static_cast<int>(FloatGeometry::minWidth), static_cast<int>(FloatGeometry::minHeight));

  build();

  // The page moves in as it is: out of whatever held it, into our box.
  if (auto* parent = page_->get_parent()) {
    if (auto* box = dynamic_cast<Gtk::Box*>(parent)) box->remove(*page_);
    else page_->unparent();
  }
  page_->set_hexpand(true);
  page_->set_vexpand(true);
  // Undoes whatever opacity the page had in its former place.
  page_->set_opacity(1);
  pageBox_.append(*page_);

  // Both handlers must be connected before set_visible(true) below, which realizes and maps the
  // window. The hints go on once the X window exists, the position once it is mapped.
  signal_realize().connect([this] { keepAbove(); });
  signal_map().connect([this] { placeAt(initial_.x, initial_.y); });
  // Returning true keeps the timer going; it runs until release() disconnects it.
  ticker_ = Glib::signal_timeout().connect([this] {
    tick();
    return true;
  }, 500);
  set_visible(true);
}

FloatPanel::~FloatPanel() {
  if (!released_) release();
}

void FloatPanel::build() {
  root_.add_css_class("tolva-float");
  // Clips the page to the rounded corners that the style gives this overlay.
  root_.set_overflow(Gtk::Overflow::HIDDEN);
  pageBox_.set_hexpand(true);
  pageBox_.set_vexpand(true);
  root_.set_child(pageBox_);

  // Above the page: a layer that takes every click, so none reaches the page.
  catcher_.set_hexpand(true);
  catcher_.set_vexpand(true);
  controls_.set_child(catcher_);
  scrim_.add_css_class("tolva-float-scrim");
  scrim_.set_opacity(0);
  // Lying over the catcher, the scrim would otherwise take the presses and scrolls meant for it.
  scrim_.set_can_target(false);
  controls_.add_overlay(scrim_);

  styleButton(close_, "window-close-symbolic", 30, tr("Close"));
  close_.set_halign(Gtk::Align::START);
  close_.set_valign(Gtk::Align::START);
  close_.set_margin(14);
  styleButton(back_, "go-up-symbolic", 30, tr("Back to the tab"));
  back_.set_halign(Gtk::Align::END);
  back_.set_valign(Gtk::Align::START);
  back_.set_margin(14);
  styleButton(rewind_, "media-seek-backward-symbolic", 38, tr("15 seconds back"));
  styleButton(pause_, "media-playback-pause-symbolic", 50, tr("Play or pause"));
  styleButton(forward_, "media-seek-forward-symbolic", 38, tr("15 seconds ahead"));
  for (Gtk::Button* button : {&rewind_, &pause_, &forward_}) {
    button->set_valign(Gtk::Align::CENTER);
    middle_.append(*button);
  }
  middle_.set_halign(Gtk::Align::CENTER);
  middle_.set_valign(Gtk::Align::CENTER);
  controls_.add_overlay(close_);
  controls_.add_overlay(back_);
  controls_.add_overlay(middle_);

  line_.set_content_height(3);
  line_.set_valign(Gtk::Align::END);
  line_.set_can_target(false);
  line_.set_opacity(0);
  // A dim track runs the full width with the played part bright on top: 400 px wide at a progress
  // of 0.25 gives 100 px. The clamp keeps a fraction outside 0 to 1 within the track.
  line_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    cr->set_source_rgba(1, 1, 1, 0.22);
    cr->rectangle(0, 0, width, height);
    cr->fill();
    cr->set_source_rgba(1, 1, 1, 0.85);
    cr->rectangle(0, 0, width * std::clamp(progress_, 0.0, 1.0), height);
    cr->fill();
  });
  controls_.add_overlay(line_);
  root_.add_overlay(controls_);
  set_child(root_);

  close_.signal_clicked().connect([this] {
    if (hooks_.close) hooks_.close();
  });
  back_.signal_clicked().connect([this] {
    if (hooks_.back) hooks_.back();
  });
  rewind_.signal_clicked().connect([this] {
    if (hooks_.skip) hooks_.skip(-15);
  });
  forward_.signal_clicked().connect([this] {
    if (hooks_.skip) hooks_.skip(15);
  });
  pause_.signal_clicked().connect([this] {
    // The button answers at once; the page's own state follows.
    showPlaying(!playing_);
    if (hooks_.playPause) hooks_.playPause([this](bool playing) { showPlaying(playing); });
  });

  // The controller sits on the root overlay rather than the catcher, so the pointer still counts
  // as inside while it is over a button.
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_enter().connect([this](double, double) { reveal(true); });
  motion->signal_leave().connect([this] { reveal(false); });
  root_.add_controller(motion);

  // A press on the video moves the panel through the window manager; one in the grip resizes it.
  auto drag = Gtk::GestureDrag::create();
  drag->signal_drag_begin().connect([this, drag](double x, double y) {
    // A running glide would go on moving the window against the hand, so a press ends it.
    if (glide_) {
      remove_tick_callback(glide_);
      glide_ = 0;
    }
    stretching_ = FloatGeometry::inGrip(x, y, get_width(), get_height());
    // The frame at the press is the base for the whole stretch. Where no position can be had, the
    // size at 0,0 stands in, which is enough to work out a new width.
    origin_ = frame().value_or(Rect{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())});
    if (stretching_) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gobj()));
    GdkEvent* event = drag->get_current_event() ? const_cast<GdkEvent*>(drag->get_current_event()->gobj()) : nullptr;
    if (!surface || !GDK_IS_TOPLEVEL(surface) || !event) return;
    // From here the window manager follows the pointer and moves the window, so the gesture gives
    // up its claim on the press.
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), gdk_event_get_device(event), 1, x, y, gdk_event_get_time(event));
    drag->set_state(Gtk::EventSequenceState::DENIED);
  });
  drag->signal_drag_update().connect([this](double dx, double) {
    if (!stretching_ || !origin_) return;
    const auto main = mainVisibleFrame();
    // dx counts from the start of the drag, hence it is added to the width at the press and not to
    // the present one: 320 px with dx = 40 asks for 360, before the limit. Only the horizontal
    // movement counts, and no fixed point is passed.
    resizeTo(FloatGeometry::resized(origin_->width + dx, *origin_, std::nullopt,
                                    FloatGeometry::widthLimit(main ? std::optional(main->width) : std::nullopt)));
  });
  catcher_.add_controller(drag);

  auto scroll = Gtk::EventControllerScroll::create();
  scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES | Gtk::EventControllerScroll::Flags::KINETIC);
  // The begin and end of a scroll are passed as empty steps with a flag; the end may yield the
  // toss that the steps in between added up to.
  scroll->signal_scroll_begin().connect([this] { gestures_.flick(0, 0, true, false); });
  scroll->signal_scroll_end().connect([this] {
    if (!floatFlicksOn()) return;
    if (auto toss = gestures_.flick(0, 0, false, true)) this->toss(*toss);
  });
  scroll->signal_scroll().connect([this, scroll](double dx, double dy) {
    const bool wheel = scroll->get_unit() == Gdk::ScrollUnit::WHEEL;
    if (!floatFlicksOn()) {
      // The panel follows the fingers, and the pointer stays on the same spot of it.
      auto now = frame();
      if ((dx == 0 && dy == 0) || !now) return true;
      // One wheel notch with dy = 1 moves the panel 40 px down, while a touchpad step of dy = 3
      // moves it 3 px. The warp below has no target window, so it shifts the pointer by the same
      // amount from where it stands.
      const double step = wheel ? 40 : 1;
      placeAt(now->x + dx * step, now->y + dy * step);
      if (XWindow x = xWindowOf(*this))
        XWarpPointer(x.display, None, None, 0, 0, 0, 0, static_cast<int>(dx * step), static_cast<int>(dy * step));
      return true;
    }
    // Without a way to tell natural scrolling here, the device's own direction counts.
    const double x = -dx, y = dy;
    // Wheel steps go in with the time, other steps with begin and end flags that are both off
    // here.
    auto toss = wheel ? gestures_.wheel(x, y, seconds()) : gestures_.flick(x, y, false, false);
    // The local variable hides the method of the same name, so the call needs this->.
    if (toss) this->toss(*toss);
    return true;
  }, false);
  catcher_.add_controller(scroll);

  auto zoom = Gtk::GestureZoom::create();
  zoom->signal_begin().connect([this](Gdk::EventSequence*) {
    lastZoom_ = 1;
    gestures_.pinch(0, true);
  });
  zoom->signal_scale_changed().connect([this](double scale) {
    // GTK reports the scale since the pinch began, while the recogniser takes single steps: scales
    // of 1.10 and then 1.25 give 0.10 and 0.15. It is fed before the checks below, so it also gets
    // the steps that lead to no resize.
    const double step = scale - lastZoom_;
    lastZoom_ = scale;
    auto now = frame();
    auto factor = gestures_.pinch(step, false);
    if (!factor || !now) return;
    const auto main = mainVisibleFrame();
    double px = 0, py = 0;
    if (auto device = Gdk::Display::get_default()->get_default_seat()->get_pointer()) {
      double wx = 0, wy = 0;
      Gdk::ModifierType mask;
      // The position is relative to the window's surface; adding the panel's origin turns it into
      // screen coordinates, the same as the frame's, for the point given to the resize.
      if (auto surface = get_surface()) surface->get_device_position(device, wx, wy, mask);
      px = now->x + wx;
      py = now->y + wy;
    }
    // The factor applies to the present width: 1.1 on 400 px asks for 440, before the limit.
    resizeTo(FloatGeometry::resized(*factor * now->width, *now, FloatGeometry::Point{px, py},
                                    FloatGeometry::widthLimit(main ? std::optional(main->width) : std::nullopt)));
  });
  catcher_.add_controller(zoom);
}

void FloatPanel::keepAbove() {
  XWindow x = xWindowOf(*this);
  if (!x) return;
  // Before the window is mapped, the window manager reads these as its starting state.
  Atom type = XInternAtom(x.display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  // Xlib takes format 32 data as an array of longs, which is what Atom is, so the atoms are passed
  // as they are; the last argument counts items, not bytes.
  XChangeProperty(x.display, x.id, XInternAtom(x.display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  Atom states[] = {XInternAtom(x.display, "_NET_WM_STATE_ABOVE", False),
                   XInternAtom(x.display, "_NET_WM_STATE_STICKY", False)};
  XChangeProperty(x.display, x.id, XInternAtom(x.display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states), 2);
  // A panel that shows a video does not take the keyboard from the window the person works in.
  XWMHints* hints = XAllocWMHints();
  // Only the fields named in flags are valid, so without InputHint the window manager would ignore
  // input = False.
  hints->flags = InputHint;
  hints->input = False;
  XSetWMHints(x.display, x.id, hints);
  XFree(hints);
  // And once mapped, as a running window manager expects a change.
  signal_map().connect([this] {
    if (XWindow mapped = xWindowOf(*this)) {
      sendState(mapped, "_NET_WM_STATE_ABOVE");
      sendState(mapped, "_NET_WM_STATE_STICKY");
    }
  });
}

void FloatPanel::placeAt(double x, double y) {
  XWindow window = xWindowOf(*this);
  if (!window) return;  // Wayland: the compositor places windows
  XMoveWindow(window.display, window.id, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  // Xlib buffers requests; without the flush the move could wait until something else sends the
  // buffer, and a glide would stutter.
  XFlush(window.display);
}

void FloatPanel::resizeTo(const Rect& frame) {
  // GTK is told the size as well, so its layout agrees with the X window. Without X11 this is the
  // only part that takes effect.
  set_default_size(static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
  if (XWindow window = xWindowOf(*this)) {
    // Position and size go in one request, so the panel is not shown in between with the new size
    // at the old place.
    XMoveResizeWindow(window.display, window.id, static_cast<int>(std::lround(frame.x)),
                      static_cast<int>(std::lround(frame.y)), static_cast<unsigned>(std::lround(frame.width)),
                      static_cast<unsigned>(std::lround(frame.height)));
    XFlush(window.display);
  }
}

std::optional<Rect> FloatPanel::frame() const {
  XWindow window = xWindowOf(*this);
  if (!window) return std::nullopt;
  int x = 0, y = 0;
  ::Window child = 0;
  // Translating the window's own 0,0 to the root window gives its place on the screen, whatever
  // frame window the window manager has put around it. The size comes from GTK.
  XTranslateCoordinates(window.display, window.id, DefaultRootWindow(window.display), 0, 0, &x, &y, &child);
  return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(get_width()),
              static_cast<double>(get_height())};
}

std::vector<Rect> FloatPanel::visibleFrames() const {
  std::vector<Rect> out;
  auto display = Gdk::Display::get_default();
  if (!display) return out;
  auto monitors = display->get_monitors();
  for (guint i = 0; i < monitors->get_n_items(); ++i) {
    GdkMonitor* monitor = GDK_MONITOR(g_list_model_get_item(monitors->gobj(), i));
    GdkRectangle area;
    // On X11 the work area leaves out docks and bars; other backends give the monitor's full
    // geometry.
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
    else gdk_monitor_get_geometry(monitor, &area);
    out.push_back({static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                   static_cast<double>(area.height)});
    // The list model hands out a new reference for each item, which has to be given back.
    g_object_unref(monitor);
  }
  return out;
}

// The first monitor in the display's list counts as the main one; the result is empty when there
// is no display or no monitor.
std::optional<Rect> FloatPanel::mainVisibleFrame() const {
  auto frames = visibleFrames();
  if (frames.empty()) return std::nullopt;
  return frames.front();
}

void FloatPanel::reveal(bool near) {
  near_ = near;
  const double value = near ? 1 : 0;
  // Opacity is changed rather than visibility, so the layout stays as it is while the controls
  // come and go.
  for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&close_, &back_, &rewind_, &pause_, &forward_, &line_, &scrim_})
    widget->set_opacity(value);
  // Hidden buttons take no clicks: a press anywhere then moves the panel.
  for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&close_, &back_, &middle_}) widget->set_can_target(near);
}

void FloatPanel::showPlaying(bool playing) {
  playing_ = playing;
  pause_.set_icon_name(playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic");
}

void FloatPanel::tick() {
  if (released_) return;
  // Something else took the page (the tab's stage): the float is over.
  if (page_->get_parent() != &pageBox_) {
    // The panel only asks to be closed here; letting go of the page is left to release().
    if (hooks_.close) hooks_.close();
    return;
  }
  if (hooks_.progress)
    hooks_.progress([this](double fraction, bool playing) {
      progress_ = fraction;
      line_.queue_draw();
      showPlaying(playing);
    });
}

void FloatPanel::toss(const FloatGestures::Toss& toss) {
  auto now = frame();
  auto frames = visibleFrames();
  if (!now || frames.empty()) return;
  Rect screen = frames.front();
  for (const Rect& v : frames)
    if (now->x + now->width / 2 >= v.x && now->x + now->width / 2 < v.right() && now->y + now->height / 2 >= v.y &&
        now->y + now->height / 2 < v.bottom())
      screen = v;
  const auto target = FloatGeometry::tossTarget(toss.x, toss.y, screen, *now);
  // Already at the target: no glide is started.
  if (target == FloatGeometry::Point{now->x, now->y}) return;
  // A new toss replaces a running glide and starts from where the panel is now; two callbacks
  // would pull it to different targets.
  if (glide_) remove_tick_callback(glide_);
  const FloatGeometry::Point from{now->x, now->y};
  const double start = seconds();
  glide_ = add_tick_callback([this, from, target, start](const Glib::RefPtr<Gdk::FrameClock>&) {
    const double t = seconds() - start;
    const double p = FloatGeometry::glideProgress(t);
    // The place follows from elapsed time, not from a count of frames, so slow frames do not
    // lengthen the glide. From x = 100 to 500, p = 0.25 gives 200. Placing comes before the end
    // check, so the first frame past glideSeconds still sets a position.
    placeAt(from.x + p * (target.x - from.x), from.y + p * (target.y - from.y));
    if (t <= FloatGeometry::glideSeconds) return true;
    // Returning false removes the callback, so the id is cleared to keep later code from removing
    // it again.
    glide_ = 0;
    return false;
  });
}

void FloatPanel::saveFrame() {
  // Without a known position nothing is saved, and the frame stored earlier stays untouched.
  if (auto now = frame(); now && hooks_.saveFrame) hooks_.saveFrame(FloatGeometry::frameText(*now));
}

// False after release(), and also once something else has taken the page out of pageBox_.
bool FloatPanel::holds(const Gtk::Widget& page) const { return page_ == &page && page.get_parent() == &pageBox_; }

void FloatPanel::release() {
  if (released_) return;
  // Set first, so a second call, the destructor's included, returns at once and tick() does
  // nothing more.
  released_ = true;
  saveFrame();
  ticker_.disconnect();
  if (glide_) {
    remove_tick_callback(glide_);
    glide_ = 0;
  }
  // A page that has already moved to another parent is left alone; only one still in our box is
  // taken out, so that it does not go down with the window.
  if (page_ && page_->get_parent() == &pageBox_) pageBox_.remove(*page_);
  page_ = nullptr;
  set_visible(false);
}

}  // namespace tolva
