// The program-world half of passkeys: carries the page script's requests to the browser and its answers
// back. Who is asking (the frame's scheme, host and port, and whether it is the top frame) is read here,
// where the page cannot reach, and travels beside the request, never inside it.
(() => {
  "use strict";
  const handler = window.webkit && webkit.messageHandlers && webkit.messageHandlers.brennoPasskeys;
  if (!handler || window.__bridged) return;
  window.__bridged = true;
  const frame = () => {
    // A sandboxed document has an opaque origin: it is no site at all.
    const opaque = String(self.origin) === "null";
    let top = false;
    try {
      top = window.top === window;
    } catch (e) {}
    return { protocol: String(location.protocol).replace(/:$/, ""),
      host: opaque ? "" : String(location.hostname).replace(/^\[(.*)\]$/, "$1"),
      port: Number(location.port) || 0, top };
  };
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
    handler.postMessage({ message, frame: frame() }).then(answer, () => answer(null));
  });
})();
