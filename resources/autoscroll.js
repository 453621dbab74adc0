(() => {
  window.__varnelAutoScrollOff = false;
  if (window.__varnelAutoScroll) return;
  window.__varnelAutoScroll = true;

  const dead = 12;
  const speed = (d) => (Math.abs(d) <= dead ? 0 : Math.sign(d) * Math.min(60, Math.pow((Math.abs(d) - dead) / 10, 1.4)));
  let active = false, anchorX = 0, anchorY = 0, dx = 0, dy = 0, startedAt = 0;
  let target = null, badge = null, frame = 0, swallow = -1, savedCursor = "";

  const excluded = (node) => {
    for (let el = node instanceof Element ? node : node && node.parentElement; el; el = el.parentElement) {
      const tag = el.tagName.toLowerCase();
      if ((tag === "a" || tag === "area") && el.getAttribute("href")) return true;
      if (["input", "textarea", "select", "button", "video", "audio", "iframe"].includes(tag)) return true;
      const editable = el.getAttribute("contenteditable");
      if (editable === "" || editable === "true") return true;
    }
    return false;
  };
  const scrollable = (el) => {
    const style = getComputedStyle(el);
    const open = (v) => v === "auto" || v === "scroll" || v === "overlay";
    return (open(style.overflowY) && el.scrollHeight - el.clientHeight > 1) ||
      (open(style.overflowX) && el.scrollWidth - el.clientWidth > 1);
  };
  const findTarget = (node) => {
    for (let el = node instanceof Element ? node : node && node.parentElement; el && el !== document.body &&
      el !== document.documentElement; el = el.parentElement) {
      if (scrollable(el)) return el;
    }
    return document.scrollingElement || document.documentElement;
  };
  const showBadge = (x, y) => {
    badge = document.createElement("div");
    badge.style.cssText = "all:initial;position:fixed;width:30px;height:30px;pointer-events:none;z-index:2147483647;" +
      `left:${x - 15}px;top:${y - 15}px`;
    const root = badge.attachShadow({ mode: "closed" });
    root.innerHTML = '<svg width="30" height="30" viewBox="0 0 30 30" style="filter:drop-shadow(0 2px 6px rgba(0,0,0,.25))">' +
      '<circle cx="15" cy="15" r="13.5" fill="rgba(255,255,255,.94)" stroke="rgba(0,0,0,.18)"/>' +
      '<path d="M15 6l4 5h-8zM15 24l4-5h-8z" fill="rgba(0,0,0,.62)"/><circle cx="15" cy="15" r="1.6" fill="rgba(0,0,0,.62)"/></svg>';
    (document.body || document.documentElement).appendChild(badge);
  };
  const onMove = (event) => {
    dx = event.clientX - anchorX;
    dy = event.clientY - anchorY;
  };
  const tick = () => {
    if (!active) return;
    const sx = speed(dx), sy = speed(dy);
    if (sx || sy) target.scrollBy(sx, sy);
    frame = requestAnimationFrame(tick);
  };
  const end = () => {
    if (!active) return;
    active = false;
    cancelAnimationFrame(frame);
    if (badge) badge.remove();
    badge = null;
    document.documentElement.style.cursor = savedCursor;
    window.removeEventListener("mousemove", onMove, true);
  };
  window.addEventListener("mousedown", (event) => {
    swallow = -1;
    if (active) {
      event.preventDefault();
      event.stopPropagation();
      end();
      swallow = event.button;
      return;
    }
    if (event.button !== 1 || window.__varnelAutoScrollOff || excluded(event.target)) return;
    event.preventDefault();
    active = true;
    anchorX = event.clientX;
    anchorY = event.clientY;
    dx = dy = 0;
    startedAt = Date.now();
    target = findTarget(event.target);
    showBadge(anchorX, anchorY);
    savedCursor = document.documentElement.style.cursor;
    document.documentElement.style.cursor = "all-scroll";
    window.addEventListener("mousemove", onMove, true);
    frame = requestAnimationFrame(tick);
  }, true);
  window.addEventListener("mouseup", (event) => {
    if (active && event.button === 1 && Date.now() - startedAt > 250 && (Math.abs(dx) > dead || Math.abs(dy) > dead)) {
      end();
      swallow = 1;
    }
  }, true);
  const click = (event) => {
    if (event.button === swallow) {
      event.preventDefault();
      event.stopPropagation();
      swallow = -1;
    } else if (active && event.button === 1) {
      event.preventDefault();
    }
  };
  window.addEventListener("click", click, true);
  window.addEventListener("auxclick", click, true);
  window.addEventListener("keydown", (event) => {
    if (active && event.key === "Escape") {
      event.preventDefault();
      end();
    }
  }, true);
  window.addEventListener("wheel", end, { capture: true, passive: true });
  window.addEventListener("blur", end, true);
  document.addEventListener("visibilitychange", end, true);
})();
