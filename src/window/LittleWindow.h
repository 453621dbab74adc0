#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <gtkmm/windowhandle.h>

#include "window/Stage.h"

namespace tolva {

// A small window for one link from another program: the page, its host in a title strip, and a button
// (or Ctrl+O) that moves the tab into the main window. Escape or Ctrl+W closes it. Any number may be open.
class LittleWindow : public Gtk::Window {
 public:
  static constexpr int width = 900;
  static constexpr int height = 640;
  static constexpr int minWidth = 420;
  static constexpr int minHeight = 320;

  // `keep` moves the tab to the main window; `dispose` tears it down when the window closes unkept.
  static LittleWindow& open(const Glib::RefPtr<Gtk::Application>& app, const std::string& host, Gtk::Widget* page,
                            std::function<bool()> keep, std::function<void()> dispose, bool activate);
  static const std::vector<LittleWindow*>& all();
  static LittleWindow* find(const Gtk::Window* window);

  void keep();
  // Closes it as its close button does; a window never shown (it gets no hide) closes all the same.
  void shut();
  void setHost(const std::string& host) { host_.set_text(host); }
  Stage& stage() { return stage_; }
  bool kept() const { return kept_; }
  Gtk::Button& keepButton() { return keepButton_; }
  // The address of the tab it holds ("" without one), as its opener tells it.
  std::function<std::string()> address;

 private:
  LittleWindow(const std::string& host, Gtk::Widget* page, std::function<bool()> keep, std::function<void()> dispose);
  void closed();

  Gtk::WindowHandle handle_;
  Gtk::Box strip_{Gtk::Orientation::HORIZONTAL, 10};
  Gtk::Label host_;
  Gtk::Button keepButton_;
  Stage stage_;
  std::function<bool()> keep_;
  std::function<void()> dispose_;
  bool kept_ = false;
};

}  // namespace tolva
