/*
 * Turns what a popup's page reports about itself into a size within the bounds. The two scripts
 * run in the page and answer with an array; measured() takes the full measurement and may shrink
 * the popup, while grown() takes the probe's answer and only enlarges it. Both reject a malformed
 * answer by returning none, which leaves the caller's size as it was.
 */
#include "browser/extension_models/PopupSizing.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace tolva {

namespace {

std::optional<std::pair<double, double>> twoNumbers(const nlohmann::json& answer) {
  // The size is checked before either element is read, and a null element fails the number test,
  // so the probe's [null, 0] for a page without a root ends here.
  if (!answer.is_array() || answer.size() != 2 || !answer[0].is_number() || !answer[1].is_number()) return std::nullopt;
  const double a = answer[0].get<double>(), b = answer[1].get<double>();
  if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
  return std::pair{a, b};
}

}  // namespace

PopupSize PopupSizing::clamp(double width, double height) {
  // Rounding up keeps a fractional edge from being cut off: 412.3 by 700 becomes 413 by 600, and
  // 10 by 10 becomes 25 by 25.
  return {std::min(widest, std::max(smallest, std::ceil(width))), std::min(tallest, std::max(smallest, std::ceil(height)))};
}

std::optional<PopupSize> PopupSizing::measured(const nlohmann::json& answer) {
  auto numbers = twoNumbers(answer);
  if (!numbers) return std::nullopt;
  return clamp(numbers->first, numbers->second);
}

bool PopupSizing::differs(PopupSize now, PopupSize next, double tolerance) {
  // A move of exactly the tolerance does not count as a difference.
  return std::abs(now.width - next.width) > tolerance || std::abs(now.height - next.height) > tolerance;
}

std::optional<PopupSize> PopupSizing::grown(PopupSize now, const nlohmann::json& answer) {
  auto numbers = twoNumbers(answer);
  if (!numbers) return std::nullopt;
  // Each side is held at its present size or more, on its own: 360 by 240 with the answer [420.2,
  // 0] becomes 421 by 240, and with [300, 0] nothing changes, so none is returned.
  PopupSize next{std::min(std::max(now.width, std::ceil(numbers->first)), widest),
                 std::min(std::max(now.height, std::ceil(numbers->second)), tallest)};
  if (next == now) return std::nullopt;
  return next;
}

// The page keeps what it learnt about itself in window.__tolvaSizing: a width it chose (or was given
// last time) and a height it chose, so a page laid out at the popup's width is not measured narrower.
const char* PopupSizing::measureScript() {
  // A root box more than a pixel off the window's size is the page's own choice and is remembered.
  // Once the popup has taken that size the two match, and the remembered value shows it was
  // chosen: a root 500 wide in a 360 window stays 500 after the resize. Otherwise the content is
  // measured. Width is fixed before height is read, because wrapping depends on it, and the style
  // attributes are put back. The limits 25, 800 and 600 are written out here and must match the
  // constants in PopupSizing.
  return R"JS((() => {
  const d = document.documentElement;
  if (!d) return null;
  const m = window.__tolvaSizing || (window.__tolvaSizing = {});
  const had = d.hasAttribute('style'), style = d.getAttribute('style');
  const restore = () => { if (had) d.setAttribute('style', style); else d.removeAttribute('style'); };
  const widthAs = (how) => {
    d.style.setProperty('width', how, 'important');
    const w = d.getBoundingClientRect().width;
    restore();
    return w;
  };
  // A narrow least width is words stacked one a line: the page then gets the width of its longest line.
  const narrowest = () => {
    const w = widthAs('min-content');
    return w >= 100 ? w : Math.max(w, widthAs('max-content'));
  };
  let width;
  const box = d.getBoundingClientRect();
  if (Math.abs(box.width - innerWidth) > 1) { width = box.width; m.w = width; }
  else if (m.w !== undefined && Math.abs(m.w - innerWidth) <= 1) width = m.w;
  else width = narrowest();
  width = Math.min(800, Math.max(25, Math.ceil(width)));
  d.style.setProperty('width', width + 'px', 'important');
  let h = d.getBoundingClientRect().height;
  if (Math.abs(h - innerHeight) > 1) m.h = h;
  else if (m.h !== undefined && Math.abs(m.h - innerHeight) <= 1) h = m.h;
  else {
    // A page without a doctype stretches its root and body to the window whatever their content: sized
    // by their content instead, they keep their height from growing with the popup.
    const quirks = document.compatMode === 'BackCompat';
    const b = document.body;
    const bodyHad = b && b.hasAttribute('style'), bodyStyle = b && b.getAttribute('style');
    d.style.setProperty('height', quirks ? 'max-content' : 'auto', 'important');
    d.style.setProperty('min-height', '0', 'important');
    if (quirks && b) b.style.setProperty('height', 'max-content', 'important');
    h = d.getBoundingClientRect().height;
    if (quirks && b) { if (bodyHad) b.setAttribute('style', bodyStyle); else b.removeAttribute('style'); }
  }
  restore();
  return [width, Math.min(600, Math.max(25, Math.ceil(h)))];
})())JS";
}

const char* PopupSizing::growScript() {
  // Height is reported only when content overflows: 500 in a popup 240 high gives 500, and a page
  // that fits gives 0. A root already wider than the window is taken as it is; otherwise its least
  // width is tried, and below 100 the scroll width, read after the style is restored, can raise
  // it.
  return R"JS((() => {
  const d = document.documentElement;
  if (!d) return [null, 0];
  const had = d.hasAttribute('style'), style = d.getAttribute('style');
  const own = d.getBoundingClientRect().width;
  let width = own;
  if (!(own > innerWidth + 1)) {
    d.style.setProperty('width', 'min-content', 'important');
    const w = d.getBoundingClientRect().width;
    if (had) d.setAttribute('style', style); else d.removeAttribute('style');
    width = w >= 100 ? w : Math.max(w, d.scrollWidth);
  }
  return [width, d.scrollHeight > d.clientHeight ? d.scrollHeight : 0];
})())JS";
}

}  // namespace tolva
