(() => {
  if (window.__tolvaSwipe) return;
  window.__tolvaSwipe = true;
  let last = null;
  let lastAt = 0;
  const effectiveRootOverflow = () => {
    const root = getComputedStyle(document.documentElement).overflowX;
    if (root !== "visible") return root;
    return document.body ? getComputedStyle(document.body).overflowX : "visible";
  };
  const takes = (element, dx) => {
    let can, position, extent;
    if (element === document.documentElement || element === document.body) {
      const overflow = effectiveRootOverflow();
      can = overflow !== "hidden" && overflow !== "clip";
      position = window.scrollX || 0;
      extent = document.documentElement.scrollWidth - window.innerWidth;
    } else {
      const overflow = getComputedStyle(element).overflowX;
      can = overflow === "auto" || overflow === "scroll";
      position = element.scrollLeft;
      extent = element.scrollWidth - element.clientWidth;
    }
    if (!can || extent <= 1) return false;
    return dx > 0 ? position < extent - 1 : position > 1;
  };
  window.addEventListener("wheel", (event) => {
    if (Math.abs(event.deltaX) <= Math.abs(event.deltaY)) return;
    let node = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    let side = "free";
    for (; node; node = node.parentElement) {
      if (takes(node, event.deltaX)) {
        side = "taken";
        break;
      }
    }
    const now = Date.now();
    if (side === last && now - lastAt < 100) return;
    last = side;
    lastAt = now;
    if (typeof __tolvaPost === "function") __tolvaPost("brennoScroll", { side });
  }, { capture: true, passive: true });
})();
