// The store's item pages: a working "Add to Tolva" copy of the store's own (disabled) install button, the
// banner and card that suggest another browser hidden, and the install state the browser pushes shown on
// the button. The store's host comes as this function's argument; the state arrives through
// window.__tolvaStore.state(...) as a call argument. Only trusted clicks (a person's) count.
(function (storeHost) {
  if (String(location.host).toLowerCase() !== storeHost || window.__tolvaStore) return;
  const post = (message) => {
    if (typeof __tolvaPost === "function") __tolvaPost("brennoStore", message);
    else {
      const handlers = window.webkit && window.webkit.messageHandlers;
      if (handlers && handlers.brennoStore) handlers.brennoStore.postMessage(message);
    }
  };
  let state = { installed: [], busy: null };

  const pageID = () => {
    const found = /\/detail\/(?:[^\/]+\/)?([a-p]{32})/.exec(location.pathname);
    return found ? found[1] : null;
  };
  const marked = (element) => element.dataset && element.dataset.brenno !== undefined;
  const hide = (element, mark) => {
    element.style.setProperty("display", "none", "important");
    element.dataset.brenno = mark;
  };

  const theirs = () => {
    for (const button of document.querySelectorAll("button[disabled]"))
      if (!marked(button) && /chrome/i.test(button.textContent || "")) return button;
    return null;
  };

  // The largest short block around a banner's button that holds no install button.
  const bannerOf = (button) => {
    let box = null;
    for (let at = button.parentElement; at && at !== document.body; at = at.parentElement) {
      if (at.querySelector("button[disabled], button[data-brenno]")) break;
      if ((at.innerText || "").length > 160) break;
      box = at;
    }
    return box;
  };

  const hideBanner = () => {
    for (const dialog of document.querySelectorAll('[role="dialog"]')) {
      if (marked(dialog)) continue;
      for (const image of dialog.querySelectorAll("img"))
        if ((image.getAttribute("src") || "").includes("productlogos/chrome")) {
          hide(dialog, "promo");
          break;
        }
    }
    for (const button of document.querySelectorAll("button:not([disabled])")) {
      if (marked(button) || !/chrome/i.test(button.getAttribute("aria-label") || "")) continue;
      const box = bannerOf(button);
      if (box && !marked(box)) hide(box, "banner");
    }
  };

  // Only the last words change: the button keeps the store's own look.
  const label = (button, text) => {
    const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
    let last = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.nodeValue.trim()) last = node;
    if (last) last.nodeValue = text;
    else button.textContent = text;
  };

  const render = (ours) => {
    const id = pageID();
    const installed = !!id && Array.isArray(state.installed) && state.installed.includes(id);
    const busy = !!id && state.busy === id;
    label(ours, installed ? "Added to Tolva" : busy ? "Adding…" : "Add to Tolva");
    ours.disabled = installed || busy;
  };
  const renderAll = () => document.querySelectorAll('button[data-brenno="add"]').forEach(render);

  const mend = () => {
    hideBanner();
    const id = pageID();
    if (!id) return;
    const store = theirs();
    if (store && store.isConnected) {
      const ours = store.cloneNode(true);
      for (const name of ["disabled", "jsaction", "jscontroller", "jsname", "jslog", "aria-describedby"])
        ours.removeAttribute(name);
      ours.dataset.brenno = "add";
      hide(store, "theirs");
      store.after(ours);
      post({ placed: id });
    }
    renderAll();
  };

  // Before the store's own listeners; synthetic clicks from the page's scripts are swallowed unheard.
  window.addEventListener("click", (event) => {
    const ours = event.target instanceof Element ? event.target.closest('button[data-brenno="add"]') : null;
    if (!ours) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.isTrusted && !ours.disabled) post({ add: true });
  }, true);

  window.__tolvaStore = {
    state(next) {
      if (next !== undefined && next !== null) state = next;
      renderAll();
    },
  };

  let queued = null;
  new MutationObserver(() => {
    if (queued !== null) return;
    queued = setTimeout(() => {
      queued = null;
      mend();
    }, 60);
  }).observe(document.documentElement, { childList: true, subtree: true });
  mend();
})
