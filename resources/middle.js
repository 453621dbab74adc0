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
})();
