(() => {
  if (window.__tolvaPick) return;
  window.__tolvaPick = true;
  // The engine's file question does not say whether the field takes a folder; the field clicked (by the
  // pointer, a key, a label or the page's own script) says so just before the question comes.
  window.addEventListener(
    "click",
    (event) => {
      const field = event.target;
      if (!(field instanceof HTMLInputElement) || field.type !== "file") return;
      if (typeof __tolvaPost === "function") __tolvaPost("brennoPick", { folders: field.webkitdirectory === true });
    },
    true
  );
})();
