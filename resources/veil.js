// Hiding parts of a page: pick mode outlines the element under the pointer and sends its selector to
// "brennoVeil" on a press; peek/unpeek show one hidden element for a moment. Every text from the browser
// arrives as a call argument.
(() => {
  if (window.__tolvaVeil) return;
  const post = (message) => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.brennoVeil) handlers.brennoVeil.postMessage(message);
    else __tolvaPost("brennoVeil", message);
  };
  const names = {
    nav: "Navigation", header: "Header", footer: "Footer", aside: "Sidebar", form: "Form", dialog: "Dialog",
    video: "Video", img: "Image", button: "Button", iframe: "Embed", figure: "Figure", table: "Table",
  };
  const hooks = ["data-testid", "data-test", "data-qa", "data-cy", "aria-label", "name", "role"];
  let frame = null;
  let tag = null;
  let target = null;
  let live = false;

  const styleElement = (id) => {
    let style = document.getElementById(id);
    if (!style) {
      style = document.createElement("style");
      style.id = id;
      (document.head || document.documentElement).appendChild(style);
    }
    return style;
  };
  const clip = (text, n) => (text.length > n ? text.slice(0, n) + "…" : text);
  const name = (el) => {
    const own = el.getAttribute("aria-label") || el.getAttribute("title") || "";
    if (own.trim()) return clip(own.trim(), 40);
    const lower = el.tagName.toLowerCase();
    if (names[lower]) return names[lower];
    const role = el.getAttribute("role");
    if (role) return role.charAt(0).toUpperCase() + role.slice(1);
    const text = (el.innerText || "").trim().replace(/\s+/g, " ");
    return text ? clip(text, 40) : lower;
  };
  const shape = (el) => {
    const r = el.getBoundingClientRect();
    const cx = r.left + r.width / 2;
    const cy = r.top + r.height / 2;
    const w = window.innerWidth;
    const h = window.innerHeight;
    const side = cx < w / 3 ? "left" : cx > (2 * w) / 3 ? "right" : "centre";
    const band = cy < h / 3 ? "top" : cy > (2 * h) / 3 ? "bottom" : "middle";
    return Math.round(r.width) + "×" + Math.round(r.height) + " · " + band + " " + side;
  };
  const steady = (c) => /^[a-zA-Z][\w-]{2,29}$/.test(c) && !/\d{3,}/.test(c) &&
      !/^(css|sc|jsx|emotion|svelte|styles?)-/.test(c);
  const unique = (sel) => {
    try {
      return document.querySelectorAll(sel).length === 1;
    } catch (e) {
      return false;
    }
  };
  const selectorFor = (el) => {
    const lower = el.tagName.toLowerCase();
    if (el.id) {
      const sel = "#" + CSS.escape(el.id);
      if (unique(sel)) return sel;
    }
    for (const hook of hooks) {
      const value = el.getAttribute(hook);
      if (!value) continue;
      const sel = lower + "[" + hook + "=\"" + CSS.escape(value) + "\"]";
      if (unique(sel)) return sel;
    }
    if (typeof el.className === "string") {
      const classes = el.className.split(/\s+/).filter((c) => c && steady(c));
      if (classes.length) {
        const sel = lower + "." + classes.map((c) => CSS.escape(c)).join(".");
        if (unique(sel)) return sel;
      }
    }
    const parts = [];
    let node = el;
    while (node && node !== document.documentElement) {
      const nodeTag = node.tagName.toLowerCase();
      if (node.id && unique("#" + CSS.escape(node.id))) {
        parts.unshift("#" + CSS.escape(node.id));
        break;
      }
      const parent = node.parentElement;
      if (!parent) {
        parts.unshift(nodeTag);
        break;
      }
      const same = Array.from(parent.children).filter((c) => c.tagName === node.tagName);
      parts.unshift(same.length > 1 ? nodeTag + ":nth-of-type(" + (same.indexOf(node) + 1) + ")" : nodeTag);
      node = parent;
    }
    return parts.join(" > ");
  };
  const make = () => {
    if (frame) return;
    frame = document.createElement("div");
    Object.assign(frame.style, {
      position: "fixed", zIndex: "2147483646", pointerEvents: "none", border: "2px solid rgba(23,23,23,.9)",
      background: "rgba(23,23,23,.07)", borderRadius: "4px", transition: "all .07s ease-out", display: "none",
    });
    tag = document.createElement("div");
    Object.assign(tag.style, {
      position: "absolute", font: "500 11px -apple-system,BlinkMacSystemFont,sans-serif", color: "#fff",
      background: "#171717", padding: "2px 7px", borderRadius: "5px", whiteSpace: "nowrap", overflow: "hidden",
      textOverflow: "ellipsis",
    });
    frame.appendChild(tag);
    document.documentElement.appendChild(frame);
  };
  const place = (el) => {
    make();
    const r = el.getBoundingClientRect();
    Object.assign(frame.style, {
      display: "block", left: r.left + "px", top: r.top + "px", width: r.width + "px", height: r.height + "px",
    });
    tag.textContent = name(el);
    tag.style.top = r.top >= 26 ? "-21px" : "3px";
    tag.style.left = Math.max(2, 4 - r.left) + "px";
    tag.style.maxWidth = Math.max(80, window.innerWidth - Math.max(0, r.left) - 16) + "px";
  };
  const hide = () => {
    if (frame) frame.style.display = "none";
  };
  const pickable = (el) => el && el !== frame && el !== document.documentElement && el !== document.body &&
      !(frame && frame.contains(el));
  const moved = (event) => {
    if (!live) return;
    const el = document.elementFromPoint(event.clientX, event.clientY);
    if (!pickable(el)) return;
    target = el;
    place(el);
  };
  const pressed = (event) => {
    event.preventDefault();
    event.stopPropagation();
    event.stopImmediatePropagation();
    if (event.type !== "pointerdown") return;
    const el = target || document.elementFromPoint(event.clientX, event.clientY);
    if (!pickable(el)) return;
    try {
      post({ selector: selectorFor(el), label: name(el), note: shape(el) });
    } catch (e) {
      try {
        post({ trouble: String(e) });
      } catch (ignored) {}
    }
    target = null;
    hide();
  };
  const movements = ["mousemove", "pointermove"];
  const presses = ["pointerdown", "mousedown", "pointerup", "mouseup", "click", "dblclick", "contextmenu",
    "touchstart"];
  const on = () => {
    if (live) return;
    live = true;
    make();
    document.documentElement.style.cursor = "crosshair";
    for (const type of movements) document.addEventListener(type, moved, true);
    for (const type of presses) document.addEventListener(type, pressed, { capture: true, passive: false });
  };
  const off = () => {
    if (!live) return;
    live = false;
    target = null;
    hide();
    document.documentElement.style.cursor = "";
    for (const type of movements) document.removeEventListener(type, moved, true);
    for (const type of presses) document.removeEventListener(type, pressed, { capture: true });
    post({ off: true });
  };
  const peek = (css, sel) => {
    styleElement("brenno-veil").textContent = css;
    styleElement("brenno-peek").textContent =
        sel + " { outline: 2px solid rgba(23,23,23,.9) !important; outline-offset: 2px !important; }";
    try {
      const el = document.querySelector(sel);
      if (el) el.scrollIntoView({ behavior: "smooth", block: "center" });
    } catch (e) {}
  };
  const unpeek = (css) => {
    styleElement("brenno-veil").textContent = css;
    styleElement("brenno-peek").textContent = "";
  };
  window.__tolvaVeil = { on, off, peek, unpeek };
})();
