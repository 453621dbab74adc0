/*
 * Holds the look of the small controls as one style sheet and hands it to DisplayStyle. A control
 * picks its rules up through CSS classes, as Chip does with settings-chip and on. Colours are
 * named from the palette, so the sheet needs those names defined.
 */
#include "controls/ControlsStyle.h"

#include "controls/DisplayStyle.h"

namespace tolva {

namespace {

// Order matters: .filled and .on weigh the same as :hover and win by coming later, so a chosen
// chip keeps its raised background under the pointer. The unchosen chip has a transparent 1px
// border, so marking it changes the colour without shifting the size. The highlight's 7px radius
// is the segmented frame's 9px less its 2px padding, which keeps the corners parallel.
const char* const css = R"css(
button.control-pill { font-size: 11.5pt; padding: 5px 10px; min-height: 0; min-width: 0; border-radius: 999px;
  background: @tolva_base; color: @tolva_ink; border: 1px solid @tolva_hairline; box-shadow: none;
  transition: background-color 140ms ease-out; }
button.control-pill:hover { background: @tolva_wash; }
button.control-pill.filled { background: @tolva_ink; color: @tolva_base; border-color: transparent; }
button.control-pill:disabled { opacity: 0.5; }
entry.control-field { font-size: 12.5pt; min-height: 0; padding: 7px 10px; border-radius: 9px; border: none;
  background: @tolva_raised; color: @tolva_ink; box-shadow: none; outline: none; }
entry.control-field > text > placeholder { color: alpha(@tolva_ink, 0.3); }
.control-switch { min-width: 30px; min-height: 18px; border-radius: 999px; background-color: @tolva_ink_faint;
  transition: background-color 200ms ease-out; }
.control-switch.on { background-color: @tolva_ink; }
.control-knob { min-width: 14px; min-height: 14px; border-radius: 999px; background-color: @tolva_base;
  box-shadow: 0 1px 1.5px rgba(0,0,0,0.18); }
.control-segmented { background-color: @tolva_raised; border-radius: 9px; padding: 2px; }
.control-segment { font-size: 11.5pt; color: @tolva_ink_soft; padding: 5px 10px; }
.control-segmented.wide .control-segment { padding: 5px 4px; }
.control-segment.chosen { color: @tolva_ink; font-weight: 500; }
.control-highlight { background-color: @tolva_base; border-radius: 7px; box-shadow: 0 1px 3px rgba(0,0,0,0.08); }
button.settings-chip { font-size: 12.5pt; padding: 6px 12px; min-height: 0; border-radius: 8px;
  background: transparent; color: @tolva_ink_soft; border: 1px solid transparent; box-shadow: none;
  transition: background-color 140ms ease-out, color 140ms ease-out; }
button.settings-chip:hover { background: @tolva_wash; color: alpha(@tolva_ink, 0.8); }
button.settings-chip.on { background: @tolva_raised; color: @tolva_ink; font-weight: 500; border-color: @tolva_hairline; }
.setting-line-title { font-size: 13pt; color: @tolva_ink; }
.setting-line-detail { font-size: 11.5pt; color: @tolva_ink_soft; }
)css";

}  // namespace

// Chip calls this in its constructor before adding its class, so it runs again for each chip
// built.
void ControlsStyle::install() { DisplayStyle::install(css, DisplayStyle::overPalette); }

}  // namespace tolva
