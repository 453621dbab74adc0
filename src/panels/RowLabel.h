#pragma once
#include <string>

namespace Gtk {
class Label;
}

namespace tolva {

// A one-line, start-aligned label of a panel's list row, styled by its class ("row-title", "row-detail"),
// ending in "…" where the row is narrower than its text.
Gtk::Label* rowLabel(const std::string& text, const char* cssClass);

}  // namespace tolva
