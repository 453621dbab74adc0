/*
 * Opens small windows that each hold one page, and keeps a registry of the open ones. A window is
 * allocated in open and deletes itself: a key, the close button or shut hides it, and the hide
 * signal runs closed, which disposes of the tab, leaves the registry and schedules the deletion.
 * Keeping takes the same path, but with kept_ set, so the disposal is skipped.
 */
#include "window/LittleWindow.h"

#include <gtkmm/eventcontrollerkey.h>
#include <glibmm/main.h>

#include <algorithm>

#include "browser/KeyRules.h"
#include "core/InterfaceLanguage.h"
#include "window/KeyReading.h"

namespace tolva {

namespace {

std::vector<LittleWindow*>& registry() {
  static std::vector<LittleWindow*> windows;
  return windows;
}

}  // namespace

const std::vector<LittleWindow*>& LittleWindow::all() { return registry(); }

LittleWindow* LittleWindow::find(const Gtk::Window* window) {
  if (!window) return nullptr;
  // Only addresses are compared, so a window of another kind, or one already closed, gives null.
  for (auto* little : registry())
    if (little == window) return little;
  return nullptr;
}

LittleWindow& LittleWindow::open(const Glib::RefPtr<Gtk::Application>& app, const std::string& host, Gtk::Widget* page,
                                 std::function<bool()> keep, std::function<void()> dispose, bool activate) {
  auto* little = new LittleWindow(host, page, std::move(keep), std::move(dispose));
  if (app) app->add_window(*little);
  registry().push_back(little);
  if (activate) little->present();
  return *little;
}

LittleWindow::LittleWindow(const std::string& host, Gtk::Widget* page, std::function<bool()> keep,
                           std::function<void()> dispose)
    : keep_(std::move(keep)), dispose_(std::move(dispose)) {
  add_css_class("tolva-little");
  set_default_size(width, height);
  set_size_request(minWidth, minHeight);
  // Closing only hides the window, which leaves its deletion to closed.
  set_hide_on_close(true);

  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_size_request(64, -1);
  auto* left = Gtk::make_managed<Gtk::Box>();
  left->set_hexpand(true);
  auto* right = Gtk::make_managed<Gtk::Box>();
  right->set_hexpand(true);
  host_.set_text(host);
  host_.add_css_class("tolva-little-host");
  host_.set_ellipsize(Pango::EllipsizeMode::END);
  keepButton_.set_label(tr("Open in Tolva"));
  keepButton_.set_tooltip_text(tr("Open in Tolva   Ctrl+O"));
  keepButton_.add_css_class("tolva-quick");
  keepButton_.signal_clicked().connect([this] { this->keep(); });
  strip_.set_margin_start(10);
  strip_.set_margin_end(10);
  strip_.set_size_request(-1, 34);
  strip_.append(*spacer);
  strip_.append(*left);
  strip_.append(host_);
  strip_.append(*right);
  strip_.append(keepButton_);
  handle_.set_child(strip_);
  set_titlebar(handle_);
  stage_.host(page);
  set_child(stage_);

  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // The lambda takes a raw pointer because a RefPtr to the controller, held by its own handler,
  // would be a cycle that keeps it alive.
  keys->signal_key_pressed().connect(
      [this, raw = keys.get()](guint keyval, guint keycode, Gdk::ModifierType state) {
        auto event = raw->get_current_event();
        KeyPress key = KeyReading::from(event ? event->gobj() : nullptr, keyval, keycode, static_cast<GdkModifierType>(state));
        switch (KeyRules::littleKey(key)) {
          case KeyRules::Little::close: close(); return true;
          case KeyRules::Little::keep: this->keep(); return true;
          default: return false;
        }
      },
      false);
  add_controller(keys);
  signal_hide().connect([this] { closed(); });
}

void LittleWindow::keep() {
  if (!keep_ || !keep_()) return;  // the browser is gone: nothing happens
  // Set before shut, since closed reads it to decide whether the tab is torn down.
  kept_ = true;
  shut();
}

void LittleWindow::shut() {
  if (get_visible()) close();
  else if (std::find(registry().begin(), registry().end(), this) != registry().end()) closed();
}

void LittleWindow::closed() {
  if (!kept_ && dispose_) dispose_();
  dispose_ = nullptr;
  auto& list = registry();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  stage_.host(nullptr);
  // This usually runs inside the window's own hide signal, so the delete waits for the main loop
  // to be idle, after the emission has finished with the object.
  Glib::signal_idle().connect_once([this] { delete this; });
}

}  // namespace tolva
