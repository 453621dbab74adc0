// Sign-in boxes of a page: reports forms, focus, sends and full screen to "brennoForms" and offers
// fill(), hasPassword() and unsaved() to the browser. Runs in the "Tolva" world, main frame only.
(function () {
  "use strict";
  if (window.__tolvaForms) return;

  var typingTypes = ["text", "search", "email", "url", "tel", "password", "number", "date",
                     "datetime-local", "month", "week", "time"];
  var unsavedTypes = ["text", "email", "url", "tel", "number"];
  var userTypes = ["text", "email", "tel"];

  // A handler registered in this world takes the messages; otherwise they go through the page's own
  // report channel, which tells the receiver which frame sent them.
  function post(message) {
    try {
      var handlers = window.webkit && window.webkit.messageHandlers;
      if (handlers && handlers.brennoForms) handlers.brennoForms.postMessage(message);
      else if (typeof __tolvaPost === "function") __tolvaPost("brennoForms", message);
    } catch (e) {}
  }

  function typeOf(input) {
    var t = input.getAttribute("type");
    return t ? t.toLowerCase() : "text";
  }

  function visible(el) {
    var r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  }

  // The sign-in pair, worked out afresh each time.
  function pair() {
    var boxes = document.querySelectorAll("input[type=password i]");
    var password = null;
    for (var i = 0; i < boxes.length; i++) {
      if (visible(boxes[i])) { password = boxes[i]; break; }
    }
    if (!password) return null;
    var scope = password.form || password.closest("form") || document;
    var inputs = scope.querySelectorAll("input");
    var user = null;
    for (var j = 0; j < inputs.length; j++) {
      if (inputs[j] === password) break;
      if (userTypes.indexOf(typeOf(inputs[j])) >= 0) user = inputs[j];
    }
    return { user: user, password: password };
  }

  // Bypasses a framework's own value setter so its state follows the change.
  function write(box, value) {
    if (!box) return;
    var desc = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
    if (desc && desc.set) desc.set.call(box, value); else box.value = value;
    box.dispatchEvent(new Event("input", { bubbles: true }));
    box.dispatchEvent(new Event("change", { bubbles: true }));
  }

  function hostForm(host) {
    host = String(host || "").toLowerCase();
    return host.indexOf("www.") === 0 ? host.slice(4) : host;
  }

  // The values arrive as arguments; the page must still be the site they were picked for.
  // `host` and `scheme` ("http" or "https") name the page the login was picked for.
  function fill(user, password, host, scheme) {
    if (typeof host === "string") {
      if (hostForm(location.hostname) !== host) return "elsewhere";
      if (typeof scheme === "string" && location.protocol !== scheme + ":") return "elsewhere";
    }
    var p = pair();
    if (!p) return false;
    if (p.user && !p.user.value) write(p.user, String(user));
    write(p.password, String(password));
    return true;
  }

  function hasPassword() { return pair() !== null; }

  var typed = [];
  document.addEventListener("input", function (e) {
    if (!e.isTrusted || typed.indexOf(e.target) >= 0) return;
    typed.push(e.target);
    if (typed.length > 40) typed.shift();
  }, true);

  function holdsTyping(el) {
    if (!el.isConnected) return false;
    var tag = el.tagName ? el.tagName.toLowerCase() : "";
    if (tag === "textarea" || (tag === "input" && unsavedTypes.indexOf(typeOf(el)) >= 0)) {
      var v = String(el.value || "");
      return v.trim() !== "" && v !== el.defaultValue;
    }
    if (el.isContentEditable) return String(el.textContent || "").trim() !== "";
    return false;
  }

  function unsaved() {
    for (var i = 0; i < typed.length; i++) if (holdsTyping(typed[i])) return true;
    return false;
  }

  // Sending: the receiver keeps only the last one, so every send is reported.
  function offer() {
    var p = pair();
    if (!p || !p.password.value) return;
    post({ kind: "submit", user: p.user ? String(p.user.value) : "", password: String(p.password.value),
           origin: location.origin });
  }
  document.addEventListener("submit", offer, true);
  document.addEventListener("keydown", function (e) {
    if (e.key !== "Enter") return;
    var p = pair();
    if (p && (document.activeElement === p.password || (p.user && document.activeElement === p.user))) offer();
  }, true);
  document.addEventListener("click", function (e) {
    var t = e.target;
    if (t && t.nodeType !== 1) t = t.parentElement;
    if (t && t.closest && t.closest('button, input[type="submit"], [role="button"]')) setTimeout(offer, 0);
  }, true);

  var told = false;
  var settle = null;
  function tell() {
    if (told || !pair()) return;
    told = true;
    post({ kind: "form", origin: location.origin });
  }
  if (document.readyState === "complete") tell(); else window.addEventListener("load", tell);
  setTimeout(tell, 700);
  setTimeout(tell, 2200);

  new MutationObserver(function () {
    if (!told) { tell(); return; }
    if (pair()) return;
    told = false;
    if (settle) clearTimeout(settle);
    settle = setTimeout(function () {
      settle = null;
      if (!pair()) post({ kind: "settled" });
    }, 400);
  }).observe(document.documentElement, { childList: true, subtree: true });

  function takesTyping(el) {
    if (!el) return false;
    var tag = el.tagName ? el.tagName.toLowerCase() : "";
    if (tag === "textarea" || el.isContentEditable) return true;
    if (el.getAttribute && el.getAttribute("role") === "textbox") return true;
    if (tag === "iframe") {
      try {
        var doc = el.contentDocument;
        return !!doc && takesTyping(doc.activeElement);
      } catch (e) {
        return false;
      }
    }
    return tag === "input" && typingTypes.indexOf(typeOf(el)) >= 0;
  }

  function report() {
    var el = document.activeElement;
    var rect = null;
    var p = pair();
    if (p && el && (el === p.user || el === p.password) && visible(el)) {
      var r = el.getBoundingClientRect();
      rect = { x: r.left, y: r.top, w: r.width, h: r.height };
    }
    post({ kind: "focus", typing: takesTyping(el), rect: rect, origin: location.origin });
  }
  var framed = false;
  function reportNextFrame() {
    if (framed) return;
    framed = true;
    requestAnimationFrame(function () { framed = false; report(); });
  }
  document.addEventListener("focusin", report, true);
  document.addEventListener("focusout", function () { setTimeout(report, 0); }, true);
  document.addEventListener("mouseup", function () { setTimeout(report, 0); }, true);
  window.addEventListener("scroll", reportNextFrame, true);
  window.addEventListener("resize", reportNextFrame);
  report();

  function fullscreenNow() {
    post({ kind: "fullscreen", on: !!(document.fullscreenElement || document.webkitFullscreenElement) });
  }
  document.addEventListener("fullscreenchange", fullscreenNow, true);
  document.addEventListener("webkitfullscreenchange", fullscreenNow, true);
  ["requestFullscreen", "webkitRequestFullscreen", "webkitRequestFullScreen"].forEach(function (name) {
    var original = Element.prototype[name];
    if (typeof original !== "function") return;
    Element.prototype[name] = function () {
      post({ kind: "fullscreen", on: true });
      return original.apply(this, arguments);
    };
  });

  window.__tolvaForms = { unsaved: unsaved, fill: fill, hasPassword: hasPassword };
})();
