#pragma once
#include <map>
#include <string>

#include <gtkmm/widget.h>

namespace tolva {

// The widgets an extension popup may hang from: each pinned extension's toolbar button under its id, and
// the extensions menu button under menuKey. An entry goes when its widget goes.
class ExtensionAnchors {
 public:
  static constexpr const char* menuKey = "__menu";

  void put(const std::string& key, Gtk::Widget& widget) {
    widgets_[key] = &widget;
    widget.signal_destroy().connect([this, key, w = &widget] {
      auto it = widgets_.find(key);
      if (it != widgets_.end() && it->second == w) widgets_.erase(it);
    });
  }
  // The widget under the key while it is on screen; nullptr otherwise.
  Gtk::Widget* shown(const std::string& key) const {
    auto it = widgets_.find(key);
    return it != widgets_.end() && it->second->get_mapped() ? it->second : nullptr;
  }

 private:
  std::map<std::string, Gtk::Widget*> widgets_;
};

}  // namespace tolva
