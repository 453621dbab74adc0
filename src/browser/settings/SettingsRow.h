#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// One row of a settings page as decided by its page model: the texts already translated, and what
// control it carries. The view builds widgets from these and hands presses back by `key`.
struct SettingsRow {
  enum class Control {
    toggle,     // on/off switch; `key` is the setting (or "shield.pause", "sponsor.<id>")
    choice,     // segmented choice; `options`, `chosen`; `key` is the setting
    menu,       // drop-down menu; `options`, `chosen`; `key` is the setting
    button,     // outlined pill; `key` names the action
    prominent,  // filled pill; `key` names the action
    check,      // a check mark, nothing to press
    progress,   // work under way
    keys,       // a shortcut: `detail` holds the key symbols
    field,      // a text field; `detail` is its text, `label` the sample shown while empty
    none,
  };
  std::string title;
  std::string detail;
  Control control = Control::none;
  std::string key;
  bool on = false;                   // toggle
  std::vector<std::string> options;  // choice, menu
  std::optional<int> chosen;         // choice, menu
  std::string label;                 // button text
  bool enabled = true;

  bool operator==(const SettingsRow&) const = default;
};

// A page is cards of rows, one after another.
using SettingsCard = std::vector<SettingsRow>;

}  // namespace tolva
