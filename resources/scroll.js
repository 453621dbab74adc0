(() => {
  let waiting = false;
  const report = () => {
    waiting = false;
    const root = document.documentElement;
    const y = window.scrollY || (root && root.scrollTop) || 0;
    const max = Math.max(1, ((root && root.scrollHeight) || 0) - window.innerHeight);
    if (typeof __tolvaPost === "function") __tolvaPost("brennoScroll", { y, max });
  };
  window.addEventListener("scroll", () => {
    if (waiting) return;
    waiting = true;
    requestAnimationFrame(report);
  }, { passive: true });
  report();
})();
