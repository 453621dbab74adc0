/*
 * Keeps the program's colours in one table of named tones, each with a light and a dark value, and
 * turns them into a GTK stylesheet. The css method walks the table, formats each tone through hex
 * as a named colour, and appends rules that refer to those names; resolve reads the same table for
 * code that needs the numbers, so drawn and styled colours agree. The shake method stands apart
 * and computes an offset from a time. Nothing here changes after the table is built.
 */
#include "window/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolva {

// The names are part of the stylesheet's contract: css puts "tolva_" before each, so "ink_soft" is
// used as @tolva_ink_soft here and in the omnibox's own style. Renaming a tone means changing
// those uses too.
const std::vector<Palette::Tone>& Palette::tones() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<Tone> table = {
      {"base", {0.99, 0.985, 0.98}, {0.10, 0.09, 0.085}},
      {"ink", {0.09, 0.08, 0.075}, {0.95, 0.94, 0.92}},
      {"ink_soft", {0.50, 0.49, 0.47}, {0.58, 0.56, 0.54}},
      {"ink_faint", {0.81, 0.80, 0.78}, {0.29, 0.27, 0.26}},
      {"hairline", {0.89, 0.88, 0.86}, {0.20, 0.18, 0.17}},
      {"raised", {0.955, 0.94, 0.92}, {0.17, 0.14, 0.12}},
      {"wash", {0.97, 0.96, 0.94}, {0.15, 0.13, 0.11}},
      {"accent", {0.82, 0.40, 0.08}, {0.98, 0.62, 0.22}},
      {"good", {0.08, 0.50, 0.24}, {0.29, 0.87, 0.50}},
      {"warn", {0.71, 0.33, 0.04}, {0.98, 0.75, 0.14}},
      {"resting_light", {0.8, 0.8, 0.8}, {0.3, 0.3, 0.3}},
  };
  return table;
}

// Takes the bare table name, such as "base" and not "tolva_base", and compares it exactly, case
// included. The search is linear, which is cheap for a table this short.
std::array<double, 3> Palette::resolve(const std::string& name, bool dark) {
  for (const Tone& tone : tones())
    if (name == tone.name) return dark ? tone.dark : tone.light;
  // An unknown name gives black in both schemes, with no sign to the caller that nothing matched.
  return {0, 0, 0};
}

// Turns channels from 0 to 1 into "#rrggbb". For example {0.99, 0.985, 0.98} scales to 252.45,
// 251.175 and 249.9, rounds to 252, 251 and 250, and comes out as "#fcfbfa".
std::string Palette::hex(const std::array<double, 3>& rgb) {
  // Room for the hash, six digits and the closing zero.
  char out[8];
  // Clamping keeps each channel to two digits: 1.2 would otherwise become 306, which is 132 in hex
  // and one digit too long.
  auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  std::snprintf(out, sizeof out, "#%02x%02x%02x", channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
  return out;
}

// A sine that dies away: as t runs from 0 to 1 it makes three full swings while their height
// shrinks evenly from 7 to 0, so it starts and ends at rest. At t = 1/12 the offset is about 6.4,
// at t = 0.25 it is -5.25. The input isn't clamped, and past 1 the swings grow again, so callers
// keep t within 0 to 1.
double Palette::shake(double t) { return (1 - t) * (7 * std::sin(t * M_PI * 6)); }

// The scheme is fixed in the text returned, so a switch between light and dark needs a new call.
// Only the tone values, the site card's border and the menu hover depend on the flag.
std::string Palette::css(bool dark) {
  std::string out;
  // One line per tone, such as "@define-color tolva_base #fcfbfa;". The definitions are opaque;
  // rules that want transparency wrap the name in alpha().
  for (const Tone& tone : tones())
    out += std::string("@define-color tolva_") + tone.name + " " + hex(dark ? tone.dark : tone.light) + ";\n";
  // The site card floats over the page on a ground of its own, with a hairline that holds on either ground.
  out += std::string(".site-card-anchor { background-color: @tolva_base; color: @tolva_ink; border-radius: 12px;\n"
                     "  border: 0.5px solid ") +
         (dark ? "rgba(255,255,255,0.18)" : "rgba(0,0,0,0.26)") + "; box-shadow: 0 8px 26px rgba(0,0,0,0.18); }\n";
  // The hover of menu-like rows: the desktop's accent, darkened a little on a dark ground, paled on a light one.
  out += std::string("@define-color tolva_menu_hover mix(@accent_bg_color, ") + (dark ? "black, 0.15" : "white, 0.42") +
         ");\n";
  // The same text serves both schemes because it mostly names tones; the banner, for instance,
  // uses ink as its ground and base as its text, and so inverts by itself. Order matters where
  // selectors weigh the same: the resting rule for the lights must follow the close, minimize and
  // maximize rules to grey them, and a bookmark row's drop colour must follow its hover colour to
  // show during a drag. Hover and focus share one rule for menu lines, since a MenuLine takes the
  // focus when the pointer enters it.
  out += R"css(
window.tolva, window.tolva-little { background-color: @tolva_base; color: @tolva_ink; }
.tolva-base { background-color: @tolva_base; }
.tolva-black { background-color: black; }
.tolva-ink { color: @tolva_ink; }
.tolva-soft { color: @tolva_ink_soft; }
.tolva-faint { color: @tolva_ink_faint; }
.tolva-fade { transition: opacity 140ms ease-out; }
.tolva-menubar { background: transparent; }
button.tolva-menu-line { min-height: 30px; padding: 0 12px; border-radius: 6px; font-weight: normal; }
button.tolva-menu-line:hover, button.tolva-menu-line:focus { background-color: alpha(currentColor, 0.1); outline: none; }
.tolva-dim { background-color: rgba(0,0,0,0.1); }
.tolva-title { font-size: 20pt; font-weight: 600; color: @tolva_ink; }
.tolva-detail { font-size: 13pt; color: @tolva_ink_soft; }
.tolva-code { font-size: 11pt; font-family: monospace; color: @tolva_ink_faint; }
.tolva-address { font-size: 12pt; color: @tolva_ink_soft; }
.tolva-note { font-size: 12pt; color: @tolva_ink_faint; }
.tolva-trouble { background-color: alpha(@tolva_base, 0.92); }
.tolva-floating { background-color: @tolva_base; color: @tolva_ink_soft; font-size: 13pt; }
button.tolva-edit { background: @tolva_raised; color: @tolva_ink; font-size: 12pt; font-weight: 500;
  border-radius: 999px; padding: 6px 12px; border: none; box-shadow: none; }
button.tolva-retry { background: none; color: @tolva_ink_soft; font-size: 12pt; padding: 6px 12px;
  border: none; box-shadow: none; }
.tolva-plate { background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 16px;
  box-shadow: 0 12px 34px rgba(0,0,0,0.16); }
.tolva-plate-title { font-size: 17pt; font-weight: 600; color: @tolva_ink; }
.tolva-card { background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 11px; }
.tolva-rule { background-color: @tolva_hairline; min-height: 1px; }
.account-list { background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 11px;
  box-shadow: 0 6px 18px rgba(0,0,0,0.14); padding: 4px; }
button.account-row.marked { background-color: @tolva_raised; }
.tolva-line-title { font-size: 13pt; color: @tolva_ink; }
.tolva-line-detail { font-size: 11.5pt; color: @tolva_ink_soft; }
.tolva-caption { font-size: 11.5pt; font-weight: 500; color: @tolva_ink_soft; }
.tolva-nothing { font-size: 13pt; color: @tolva_ink_soft; }
.tolva-hunt { background-color: @tolva_raised; border-radius: 10px; padding: 8px 12px; }
.tolva-hunt entry, .tolva-hunt text { background: none; border: none; box-shadow: none; color: @tolva_ink; }
button.tolva-quick { background: @tolva_raised; border-radius: 999px; padding: 4px 8px; font-size: 11.5pt;
  border: none; box-shadow: none; }
.tolva-toast { background-color: @tolva_base; color: @tolva_ink; font-size: 12pt; padding: 9px 15px;
  border: 1px solid @tolva_hairline; border-radius: 19px; box-shadow: 0 6px 18px rgba(0,0,0,0.10); }
.tolva-capsule { background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 999px;
  padding: 9px 10px 9px 16px; box-shadow: 0 6px 20px rgba(0,0,0,0.12); }
.tolva-capsule.password-offer { padding-right: 12px; }
.tolva-banner { background-color: alpha(@tolva_ink, 0.92); color: alpha(@tolva_base, 0.92); font-size: 11.5pt;
  padding: 9px 15px; border-radius: 999px; box-shadow: 0 6px 18px rgba(0,0,0,0.18); }
.tolva-lights button { min-width: 12px; min-height: 12px; padding: 0; border-radius: 999px; border: none;
  box-shadow: none; }
.tolva-lights button.close { background-color: #ff5f57; }
.tolva-lights button.minimize { background-color: #febc2e; }
.tolva-lights button.maximize { background-color: #28c840; }
.tolva-lights.resting button { background-color: @tolva_resting_light; }
.tolva-scrim { color: alpha(@tolva_base, 0.74); }
.tolva-pull { color: @tolva_ink; }
.tolva-spinner { color: alpha(@tolva_ink_soft, 0.7); }
.find-bar { background-color: @tolva_base; border: 1px solid @tolva_hairline; border-radius: 14px;
  padding: 8px 8px 8px 16px; box-shadow: 0 5px 18px rgba(0,0,0,0.10); transition: border-color 140ms ease-out; }
.find-bar.missed { border-color: rgba(255,0,0,0.35); }
.find-bar entry { background: none; border: none; box-shadow: none; outline: none; min-height: 24px; padding: 0;
  font-size: 12.5pt; color: @tolva_ink; }
.find-bar entry > text > placeholder { color: alpha(@tolva_ink, 0.3); }
.find-bar button { min-width: 24px; min-height: 24px; padding: 0; background: none; border: none; box-shadow: none;
  color: @tolva_ink_soft; -gtk-icon-size: 9pt; }
.link-bubble { background-color: @tolva_base; color: @tolva_ink; font-size: 12pt; padding: 0 11px; min-height: 24px;
  border: 1px solid @tolva_hairline; border-radius: 999px; box-shadow: 0 3px 12px rgba(0,0,0,0.08); }
.tolva-peek-dim { background-color: rgba(0,0,0,0.22); }
.tolva-peek-page { border-radius: 12px; border: 1px solid @tolva_hairline; box-shadow: 0 10px 30px rgba(0,0,0,0.25); }
button.tolva-knob { min-width: 28px; min-height: 28px; padding: 0; border-radius: 999px; background: @tolva_base;
  border: 1px solid @tolva_hairline; box-shadow: none; color: @tolva_ink; }
button.tolva-knob:hover { background: @tolva_raised; }
.tolva-peek { background-color: @tolva_base; box-shadow: 0 4px 20px rgba(0,0,0,0.14); }
.tolva-peek.side { box-shadow: 4px 0 20px rgba(0,0,0,0.14); }
.tolva-little-host { font-size: 12.5pt; font-weight: 500; color: @tolva_ink_soft; }
.tolva-capture-icon { color: @tolva_ink_soft; -gtk-icon-size: 11pt; }
.tolva-capture-text { font-size: 12.5pt; color: @tolva_ink; }
button.tolva-allow { background: @tolva_ink; color: @tolva_base; font-size: 12pt; padding: 5px 11px;
  border-radius: 999px; border: none; box-shadow: none; min-height: 0; }
.bookmark-outline listview, .bookmark-outline listview > row { background: none; padding: 0; }
.bookmark-outline listview.bookmark-outline-list:drop(active) { background-color: @tolva_raised; box-shadow: none; }
.bookmark-row { padding: 6px 10px 6px 0; border-radius: 9px; }
.bookmark-row:hover { background-color: @tolva_raised; }
.bookmark-row:drop(active) { background-color: @tolva_hairline; box-shadow: none; }
.bookmark-row.dragging { opacity: 0.35; }
.bookmark-title { font-size: 12.5pt; color: @tolva_ink; }
.bookmark-count { font-size: 11pt; color: @tolva_ink_faint; }
.bookmark-empty { font-size: 12pt; color: @tolva_ink_faint; }
button.bookmark-foot { padding: 6px 10px; border-radius: 9px; min-height: 0; }
button.bookmark-foot:hover { background-color: @tolva_raised; }
.bar-item { padding: 0 8px; border-radius: 9px; }
.bar-item:hover { background-color: @tolva_hairline; }
.bar-title { font-size: 12pt; color: @tolva_ink; }
button.tolva-deny { background: none; color: @tolva_ink_soft; font-size: 12pt; padding: 5px 6px; border: none;
  box-shadow: none; min-height: 0; }
)css";
  return out;
}

}  // namespace tolva
