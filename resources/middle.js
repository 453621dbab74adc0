(() => {
  if (window.__tolvaMiddle) return;
  window.__tolvaMiddle = true;
  const addressOf = (element) => {
    const href = element.href;
    if (href && typeof href === "object" && "baseVal" in href) {
      try {
        return new URL(href.baseVal, element.baseURI).href;
      } catch (e) {
        return "";
      }
    }
    return typeof href === "string" ? href : "";
  };
  document.addEventListener("auxclick", (event) => {
    if (!event.isTrusted || event.button !== 1 || event.defaultPrevented) return;
    for (const node of event.composedPath()) {
      if (!(node instanceof Element)) continue;
      const tag = node.tagName.toLowerCase();
      if (tag !== "a" && tag !== "area") continue;
      const href = addressOf(node);
      if (!href) continue;
      if (typeof __tolvaPost === "function") __tolvaPost("brennoMiddle", { href });
      return;
    }
  });
  // A plain click on a link naming a port: the engine goes nowhere, and says nothing, for an address on a
  // port it never connects to, so the browser is told. Heard last, after the page's own handlers.
  window.addEventListener("click", (event) => {
    if (!event.isTrusted || event.button !== 0 || event.defaultPrevented) return;
    if (event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
    for (const node of event.composedPath()) {
      if (!(node instanceof Element)) continue;
      const tag = node.tagName.toLowerCase();
      if (tag !== "a" && tag !== "area") continue;
      const target = (node.getAttribute("target") || "").toLowerCase();
      if (target && target !== "_self" && target !== "_top" && target !== "_parent") return;
      const href = addressOf(node);
      let port = "";
      try {
        port = new URL(href).port;
      } catch (e) {
        return;
      }
      if (port && typeof __tolvaPost === "function") __tolvaPost("brennoFollow", { href });
      return;
    }
  });
})();
