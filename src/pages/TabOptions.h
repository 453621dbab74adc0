#pragma once

namespace tolva {

// How a new tab is made and placed, named at each call instead of a row of bare true/false.

// A private tab keeps nothing once it closes: its store is never persistent.
enum class Privacy { normal, isPrivate };

// Bench tabs are driven by the automation bench, not by the person at the window.
enum class Purpose { browsing, bench };

// Whether an opened tab becomes the current one or waits behind it.
enum class Focus { select, background };

// Where an opened tab goes: right after the current tab (past the pinned group), or after every tab.
enum class Placement { afterCurrent, atEnd };

}  // namespace tolva
