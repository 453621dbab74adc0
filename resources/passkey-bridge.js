// The program-world half of passkeys: carries the page script's requests to the browser and its answers
// back. Who is asking (the frame's scheme, host and port, and whether it is the top frame) is read here,
// where the page cannot reach, and travels beside the request, never inside it.
//
// A frame below the top one may use passkeys only with its parent's leave, as browsers decide it from
// the parent's iframe element ("allow" attribute, the page's own origin by default). The parent's bridge
// decides and tells the browser under a ticket the child's bridge chose; the child then names that ticket
// beside its request. Pages see neither the tickets nor these messages: only bridges post to the browser.
(() => {
  "use strict";
  const handler = window.webkit && webkit.messageHandlers && webkit.messageHandlers.brennoPasskeys;
  if (!handler || window.__bridged) return;
  window.__bridged = true;
  const features = ["publickey-credentials-get", "publickey-credentials-create"];
  const note = "tolvaPasskeys";
  // A sandboxed document has an opaque origin: it is no site at all.
  const opaque = () => String(self.origin) === "null";
  const isTop = () => {
    try {
      return window.top === window;
    } catch (e) {
      return false;
    }
  };
  const frame = (ticket) => ({ protocol: String(location.protocol).replace(/:$/, ""),
    host: opaque() ? "" : String(location.hostname).replace(/^\[(.*)\]$/, "$1"),
    port: Number(location.port) || 0, top: isTop(), opaque: opaque(), ticket });

  // The child's side: asks the parent for leave; resolves with the ticket (null for the top frame).
  const asking = new Map();
  const leave = () => new Promise((resolve) => {
    if (isTop() || opaque()) return resolve(null);
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    const ticket = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    asking.set(ticket, resolve);
    window.parent.postMessage({ [note]: "may", ticket }, "*");
  });

  // The parent's side: whether its iframe element lets a document of `origin` use the feature.
  const own = () => String(self.origin);
  const declared = (element) => {
    const src = element.getAttribute("src");
    if (element.hasAttribute("srcdoc") || !src || src === "about:blank") return own();
    try {
      return new URL(src, document.baseURI).origin;
    } catch (e) {
      return "null";
    }
  };
  const allows = (element, feature, origin) => {
    let list = null;
    for (const part of String(element.getAttribute("allow") || "").split(";")) {
      const words = part.trim().split(/\s+/).filter(Boolean);
      if (words.length && words[0].toLowerCase() === feature) {
        list = words.length > 1 ? words.slice(1) : ["'src'"];
        break;
      }
    }
    if (!list) return origin === own();
    return list.some((word) => {
      const w = word.toLowerCase();
      if (w === "*") return true;
      if (w === "'self'") return origin === own();
      if (w === "'src'") return origin === declared(element);
      try {
        return new URL(word).origin === origin;
      } catch (e) {
        return false;
      }
    });
  };
  const give = async (event, ticket) => {
    const child = event.source;
    const origin = String(event.origin);
    const element = Array.from(document.querySelectorAll("iframe, frame")).find((e) => e.contentWindow === child);
    const allowed = element && origin !== "null" && !opaque() ? features.filter((f) => allows(element, f, origin)) : [];
    if (allowed.length) {
      // This frame can pass on only what it holds itself.
      const held = await leave();
      try {
        await handler.postMessage({ grant: { ticket, origin, features: allowed, held }, frame: frame(null) });
      } catch (e) {}
    }
    child.postMessage({ [note]: "given", ticket }, origin === "null" ? "*" : origin);
  };

  window.addEventListener("message", (event) => {
    const data = event.data;
    if (!event.isTrusted || !data || typeof data !== "object" || typeof data[note] !== "string") return;
    // These are the browser's own notes between frames, not the page's messages.
    event.stopImmediatePropagation();
    const ticket = data.ticket;
    if (typeof ticket !== "string" || !/^[0-9a-f]{32}$/.test(ticket)) return;
    if (data[note] === "given" && event.source === window.parent && asking.has(ticket)) {
      const resolve = asking.get(ticket);
      asking.delete(ticket);
      resolve(ticket);
    } else if (data[note] === "may" && event.source && event.source !== window) {
      give(event, ticket);
    }
  });

  window.addEventListener("varnel-passkeys-ask", (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    if (!message || typeof message !== "object" || typeof message.token !== "string") return;
    const answer = (reply) => {
      if (message.kind === "cancel") return;
      window.dispatchEvent(new CustomEvent("varnel-passkeys-answer",
        { detail: JSON.stringify({ token: message.token, reply }) }));
    };
    const ticket = message.kind === "cancel" ? Promise.resolve(null) : leave();
    ticket.then((held) => handler.postMessage({ message, frame: frame(held) })).then(answer, () => answer(null));
  });
})();
