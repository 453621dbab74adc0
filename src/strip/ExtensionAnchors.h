#pragma once
#include <map>
#include <string>

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace tolva {

// The widgets an extension popup may hang from: each pinned extension's toolbar button under its id, and
// the extensions menu button under menuKey. An entry goes when its widget goes.
class ExtensionAnchors {
 public:
  static constexpr const char* menuKey = "__menu";

  ExtensionAnchors() = default;
  ExtensionAnchors(const ExtensionAnchors&) = delete;
  ExtensionAnchors& operator=(const ExtensionAnchors&) = delete;
  // The widgets may outlive it (the window goes last).
  ~ExtensionAnchors() {
    for (auto& [key, entry] : widgets_) entry.gone.disconnect();
  }

  void put(const std::string& key, Gtk::Widget& widget) {
    if (auto it = widgets_.find(key); it != widgets_.end()) it->second.gone.disconnect();
    Entry& entry = widgets_[key];
    entry.widget = &widget;
    entry.gone = widget.signal_destroy().connect([this, key] { widgets_.erase(key); });
  }
  // The widget under the key while it is on screen; nullptr otherwise.
  Gtk::Widget* shown(const std::string& key) const {
    auto it = widgets_.find(key);
    return it != widgets_.end() && it->second.widget->get_mapped() ? it->second.widget : nullptr;
  }

 private:
  struct Entry {
    Gtk::Widget* widget = nullptr;
    sigc::connection gone;
  };
  std::map<std::string, Entry> widgets_;
};

}  // namespace tolva
