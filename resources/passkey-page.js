// The page-world half of passkeys: navigator.credentials and PublicKeyCredential for pages.
// Requests go out as "varnel-passkeys-ask" events for the bridge in the program's world; answers come
// back as "varnel-passkeys-answer" events. Everything this script knows arrives as event details: it
// holds no text of its own about any page, so one copy serves every page and every extension.
(() => {
  "use strict";
  const askEvent = "varnel-passkeys-ask";
  const answerEvent = "varnel-passkeys-answer";
  const refusal = "The operation either timed out or was not allowed.";
  const mark = Symbol.for("varnel.passkeys");
  const hidden = (target, name, value) =>
    Object.defineProperty(target, name, { value, writable: true, configurable: true, enumerable: false });
  const fixed = (target, name, value, enumerable) =>
    Object.defineProperty(target, name, { value, writable: false, configurable: true, enumerable });
  const illegal = (name) => {
    const made = function () { throw new TypeError("Illegal constructor"); };
    Object.defineProperty(made, "name", { value: name });
    return made;
  };

  // This engine may offer no credentials API at all: the missing pieces are made here.
  try {
    if (!window.CredentialsContainer) hidden(window, "CredentialsContainer", illegal("CredentialsContainer"));
    if (!window.AuthenticatorResponse) hidden(window, "AuthenticatorResponse", illegal("AuthenticatorResponse"));
    for (const name of ["AuthenticatorAttestationResponse", "AuthenticatorAssertionResponse"]) {
      if (window[name]) continue;
      const made = illegal(name);
      made.prototype = Object.create(window.AuthenticatorResponse.prototype, {
        constructor: { value: made, writable: true, configurable: true } });
      hidden(window, name, made);
    }
    if (!window.PublicKeyCredential) {
      const made = illegal("PublicKeyCredential");
      if (window.Credential) {
        made.prototype = Object.create(window.Credential.prototype, {
          constructor: { value: made, writable: true, configurable: true } });
      }
      hidden(window, "PublicKeyCredential", made);
    }
    if (!navigator.credentials) {
      const container = Object.create(window.CredentialsContainer.prototype);
      Object.defineProperty(Navigator.prototype, "credentials", {
        get() { return container; }, configurable: true, enumerable: true });
    }
  } catch (e) {
    return;
  }
  if (!window.PublicKeyCredential || !window.CredentialsContainer) return;
  const proto = window.CredentialsContainer.prototype;
  if (Object.prototype.hasOwnProperty.call(proto, mark)) return;
  try {
    Object.defineProperty(proto, mark, { value: navigator.credentials });
  } catch (e) {
    return;
  }

  const ownGet = proto.get;
  const ownCreate = proto.create;
  const waiting = {};
  let claimed = false;

  const extensionAnswers = () => {
    if (claimed) return true;
    try {
      if (Object.prototype.hasOwnProperty.call(navigator.credentials, "get") ||
          String(new Error().stack || "").includes("-extension://")) claimed = true;
    } catch (e) {}
    return claimed;
  };

  const encode = (value) => {
    let bytes;
    if (value instanceof ArrayBuffer) bytes = new Uint8Array(value);
    else if (ArrayBuffer.isView(value)) bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    else throw new TypeError("Expected an ArrayBuffer or a view of one.");
    let binary = "";
    for (let i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
    return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  };
  const decode = (text) => {
    let b64 = String(text || "").replace(/-/g, "+").replace(/_/g, "/");
    while (b64.length % 4) b64 += "=";
    const binary = atob(b64);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out.buffer;
  };
  const token = () => Math.random().toString(36).slice(2);
  const aborted = (signal) =>
    signal.reason !== undefined ? signal.reason : new DOMException("The operation was aborted.", "AbortError");
  const descriptors = (list) => Array.from(list || [], (d) => ({
    id: encode(d.id), transports: Array.isArray(d.transports) ? d.transports.slice() : [] }));

  window.addEventListener(answerEvent, (event) => {
    let detail;
    try {
      detail = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    if (!detail || typeof detail.token !== "string" || !(detail.token in waiting)) return;
    const resolve = waiting[detail.token];
    delete waiting[detail.token];
    resolve(detail.reply);
  });

  const ask = (message) => new Promise((resolve) => {
    if (message.kind === "cancel") resolve(true);
    else waiting[message.token] = resolve;
    window.dispatchEvent(new CustomEvent(askEvent, { detail: JSON.stringify(message) }));
  });

  const credential = (reply, inputs) => {
    const registration = reply.kind === "create";
    const response = Object.create(registration ? window.AuthenticatorAttestationResponse.prototype
                                                : window.AuthenticatorAssertionResponse.prototype);
    const jsonResponse = { clientDataJSON: reply.clientDataJSON };
    fixed(response, "clientDataJSON", decode(reply.clientDataJSON), true);
    if (registration) {
      fixed(response, "attestationObject", decode(reply.attestationObject), true);
      const transports = Array.isArray(reply.transports) ? reply.transports : [];
      const algorithm = reply.publicKeyAlgorithm == null ? -7 : reply.publicKeyAlgorithm;
      fixed(response, "getTransports", () => transports.slice(), false);
      fixed(response, "getAuthenticatorData", () => decode(reply.authenticatorData || ""), false);
      fixed(response, "getPublicKey", () => (reply.publicKey ? decode(reply.publicKey) : null), false);
      fixed(response, "getPublicKeyAlgorithm", () => algorithm, false);
      Object.assign(jsonResponse, { attestationObject: reply.attestationObject,
        authenticatorData: reply.authenticatorData || "", transports: transports.slice(),
        publicKeyAlgorithm: algorithm });
      if (reply.publicKey) jsonResponse.publicKey = reply.publicKey;
    } else {
      fixed(response, "authenticatorData", decode(reply.authenticatorData), true);
      fixed(response, "signature", decode(reply.signature), true);
      fixed(response, "userHandle", reply.userHandle ? decode(reply.userHandle) : null, true);
      Object.assign(jsonResponse, { authenticatorData: reply.authenticatorData, signature: reply.signature });
      if (reply.userHandle) jsonResponse.userHandle = reply.userHandle;
    }
    const results = {};
    if (registration && reply.attachment === "platform" && inputs && inputs.credProps) results.credProps = { rk: true };
    const attachment = reply.attachment || null;
    const whole = { id: reply.id, rawId: reply.id, type: "public-key", authenticatorAttachment: attachment,
      clientExtensionResults: results, response: jsonResponse };
    const result = Object.create(window.PublicKeyCredential.prototype);
    fixed(result, "id", reply.id, true);
    fixed(result, "rawId", decode(reply.id), true);
    fixed(result, "type", "public-key", true);
    fixed(result, "authenticatorAttachment", attachment, true);
    fixed(result, "response", response, true);
    fixed(result, "getClientExtensionResults", () => JSON.parse(JSON.stringify(results)), false);
    fixed(result, "toJSON", () => JSON.parse(JSON.stringify(whole)), false);
    return result;
  };

  const send = (message, signal, inputs) => new Promise((resolve, reject) => {
    if (signal && signal.aborted) return reject(aborted(signal));
    message.token = token();
    if (signal) {
      signal.addEventListener("abort", () => {
        ask({ kind: "cancel", token: message.token });
        reject(aborted(signal));
      }, { once: true });
    }
    ask(message).then((reply) => {
      if (!reply || reply.error) {
        const name = (reply && reply.error) || "NotAllowedError";
        const text = (reply && reply.message) || refusal;
        reject(name === "TypeError" ? new TypeError(text) : new DOMException(text, name));
        return;
      }
      try {
        resolve(credential(reply, inputs));
      } catch (e) {
        reject(new DOMException(refusal, "NotAllowedError"));
      }
    });
  });

  const engine = (own, self, args) =>
    own ? own.apply(self, args) : Promise.reject(new DOMException("Not supported.", "NotSupportedError"));

  hidden(proto, "get", function get(options) {
    if (!options || !options.publicKey) return engine(ownGet, this, arguments);
    if (options.mediation === "conditional") {
      return new Promise((resolve, reject) => {
        const signal = options.signal;
        if (!signal) return;
        if (signal.aborted) return reject(aborted(signal));
        signal.addEventListener("abort", () => reject(aborted(signal)), { once: true });
      });
    }
    let message;
    try {
      const p = options.publicKey;
      message = { kind: "get", challenge: encode(p.challenge), rpId: p.rpId ? String(p.rpId) : null,
        allowCredentials: descriptors(p.allowCredentials), userVerification: p.userVerification || "preferred" };
    } catch (e) {
      return Promise.reject(e);
    }
    return send(message, options.signal, options.publicKey.extensions);
  });

  hidden(proto, "create", function create(options) {
    if (!options || !options.publicKey) return engine(ownCreate, this, arguments);
    if (options.mediation === "conditional") return Promise.reject(new DOMException(refusal, "NotAllowedError"));
    let message;
    try {
      const p = options.publicKey;
      const selection = p.authenticatorSelection || {};
      message = { kind: "create", challenge: encode(p.challenge),
        rp: { id: p.rp && p.rp.id ? String(p.rp.id) : null },
        excludeCredentials: descriptors(p.excludeCredentials),
        userVerification: selection.userVerification || "preferred",
        user: { id: encode(p.user.id), name: String(p.user.name), displayName: p.user.displayName ? String(p.user.displayName) : "" },
        algorithms: Array.from(p.pubKeyCredParams || [], (entry) => entry.alg),
        authenticatorAttachment: selection.authenticatorAttachment || null,
        residentKey: selection.residentKey || (selection.requireResidentKey === true ? "required" : "discouraged"),
        attestation: p.attestation || "none" };
    } catch (e) {
      return Promise.reject(e);
    }
    return send(message, options.signal, options.publicKey.extensions);
  });

  // There is no platform authenticator on this system: only security keys answer.
  const PKC = window.PublicKeyCredential;
  hidden(PKC, "isUserVerifyingPlatformAuthenticatorAvailable", function () { return Promise.resolve(false); });
  hidden(PKC, "isConditionalMediationAvailable", function () { return Promise.resolve(extensionAnswers()); });
  const ownCapabilities = PKC.getClientCapabilities;
  const capabilities = (own) => {
    const out = {};
    for (const [key, value] of Object.entries(own || {})) {
      out[key] = key.startsWith("extension:") && key !== "extension:credProps" ? false : value;
    }
    const conditional = extensionAnswers();
    return Object.assign(out, { conditionalCreate: false, conditionalGet: conditional,
      conditionalMediation: conditional, relatedOrigins: false, signalAllAcceptedCredentials: false,
      signalCurrentUserDetails: false, signalUnknownCredential: false, hybridTransport: false,
      passkeyPlatformAuthenticator: false, userVerifyingPlatformAuthenticator: false });
  };
  hidden(PKC, "getClientCapabilities", function getClientCapabilities() {
    if (!ownCapabilities) return Promise.resolve(capabilities({}));
    return Promise.resolve().then(() => ownCapabilities.call(PKC))
      .then((own) => capabilities(Object.assign({}, own)), () => capabilities({}));
  });
})();
