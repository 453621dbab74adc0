// The `chrome` / `browser` objects of extension pages and content scripts. The web-process module
// evaluates this file in the world it serves and calls the function with two things no other script
// sees: `post(seq, body)`, which sends a call to the browser (the browser learns who sent it from the
// web process, never from the body), and `info` ({id, manifest, contentScript, data}). The function returns
// the receiving end the module calls: reply(seq, result, error) for answers, deliver(text) for what the
// browser sends the page (events, messages, ports); deliver returns a JSON summary.
(function (post, info) {
  'use strict';

  // Namespaces beyond runtime and extension are described here, not written: one entry each.
  //   "space": {
  //     methods: ["get", "set"],     // each becomes space.get(...args, [callback]) -> Promise, answered by the
  //                                  // browser's ExtensionApi for "space" (callbacks taken off the arguments)
  //     events: ["onChanged"],       // space.onChanged.addListener(...); fired by ExtensionEvents::dispatch
  //                                  // (extensionId, "space.onChanged", [args...])
  //     properties: {QUOTA_BYTES: 10485760},   // plain values copied onto the namespace
  //     local: {getMessage(data, ...args) {}}, // answered in the page, synchronously, from info.data
  //     permission: "storage",       // present only when the manifest asks for this permission
  //     content: true,               // content scripts get it too (the browser checks this again)
  //   }
  // A dotted space ("storage.local") hangs under its parent ("storage").
  // A test reads this table alone: from its opening brace to the line with the closing one.
  const described = {
    'storage': {permission: 'storage', content: true, events: ['onChanged'],
      properties: {AccessLevel: {TRUSTED_CONTEXTS: 'TRUSTED_CONTEXTS',
        TRUSTED_AND_UNTRUSTED_CONTEXTS: 'TRUSTED_AND_UNTRUSTED_CONTEXTS'}}},
    'storage.local': {permission: 'storage', content: true,
      methods: ['get', 'getKeys', 'set', 'remove', 'clear', 'getBytesInUse', 'setAccessLevel'],
      events: ['onChanged'], properties: {QUOTA_BYTES: 10485760}},
    'storage.sync': {permission: 'storage', content: true,
      methods: ['get', 'getKeys', 'set', 'remove', 'clear', 'getBytesInUse', 'setAccessLevel'],
      events: ['onChanged'], properties: {QUOTA_BYTES: 102400, QUOTA_BYTES_PER_ITEM: 8192, MAX_ITEMS: 512,
        MAX_WRITE_OPERATIONS_PER_HOUR: 1800, MAX_WRITE_OPERATIONS_PER_MINUTE: 120,
        MAX_SUSTAINED_WRITE_OPERATIONS_PER_MINUTE: 1000000}},
    // Content scripts get the area; the browser refuses them until the extension opens it with setAccessLevel.
    'storage.session': {permission: 'storage', content: true,
      methods: ['get', 'getKeys', 'set', 'remove', 'clear', 'getBytesInUse', 'setAccessLevel'],
      events: ['onChanged'], properties: {QUOTA_BYTES: 10485760}},
    'storage.managed': {permission: 'storage', content: true, methods: ['get', 'getKeys', 'getBytesInUse'],
      events: ['onChanged']},
    'alarms': {permission: 'alarms', methods: ['create', 'get', 'getAll', 'clear', 'clearAll'], events: ['onAlarm']},
    'permissions': {methods: ['contains', 'getAll', 'request', 'remove'], events: ['onAdded', 'onRemoved']},
    'tabs': {methods: ['query', 'get', 'getCurrent', 'create', 'update', 'remove', 'reload', 'goBack', 'goForward',
      'duplicate', 'move', 'highlight', 'getZoom', 'setZoom', 'getZoomSettings', 'setZoomSettings', 'sendMessage',
      'captureVisibleTab'],
      events: ['onCreated', 'onUpdated', 'onActivated', 'onRemoved', 'onMoved', 'onReplaced', 'onHighlighted',
        'onDetached', 'onAttached', 'onZoomChange'],
      properties: {TAB_ID_NONE: -1, TAB_INDEX_NONE: -1, MAX_CAPTURE_VISIBLE_TAB_CALLS_PER_SECOND: 2,
        WindowType: {NORMAL: 'normal', POPUP: 'popup', PANEL: 'panel', APP: 'app', DEVTOOLS: 'devtools'},
        TabStatus: {UNLOADED: 'unloaded', LOADING: 'loading', COMPLETE: 'complete'},
        ZoomSettingsMode: {AUTOMATIC: 'automatic', MANUAL: 'manual', DISABLED: 'disabled'},
        ZoomSettingsScope: {PER_ORIGIN: 'per-origin', PER_TAB: 'per-tab'}}},
    'windows': {methods: ['getAll', 'get', 'getCurrent', 'getLastFocused', 'create', 'update', 'remove'],
      events: ['onCreated', 'onRemoved', 'onFocusChanged', 'onBoundsChanged'],
      properties: {WINDOW_ID_NONE: -1, WINDOW_ID_CURRENT: -2,
        WindowType: {NORMAL: 'normal', POPUP: 'popup', PANEL: 'panel', APP: 'app', DEVTOOLS: 'devtools'},
        WindowState: {NORMAL: 'normal', MINIMIZED: 'minimized', MAXIMIZED: 'maximized', FULLSCREEN: 'fullscreen',
          LOCKED_FULLSCREEN: 'locked-fullscreen'},
        CreateType: {NORMAL: 'normal', POPUP: 'popup', PANEL: 'panel'}}},
    'i18n': {content: true, methods: ['getAcceptLanguages', 'detectLanguage'], local: {
      // Synchronous in Chrome, so it is answered here: messages holds each name (lower-case) with its named
      // placeholders already filled; $1…$9 and $$ are filled now, as ExtensionLocales::fill does.
      getMessage(data, name, substitutions, options) {
        const messages = (data.i18n && data.i18n.messages) || {};
        const template = messages[String(name).toLowerCase()];
        if (typeof template !== 'string') return '';
        const list = substitutions === undefined || substitutions === null ? []
          : (Array.isArray(substitutions) ? substitutions : [substitutions]).slice(0, 9).map(String);
        let text = template.replace(/\$(\$|[1-9])/g, (all, c) => (c === '$' ? '$' : (list[c - 1] === undefined ? '' : list[c - 1])));
        if (options && options.escapeLt) text = text.replace(/</g, '&lt;');
        return text;
      },
      getUILanguage(data) { return (data.i18n && data.i18n.uiLanguage) || 'en'; },
    }},
  };

  const id = info.id;
  // An extension page in a sandboxed frame has an opaque origin and, as a sandbox should, no API.
  if (!info.contentScript && globalThis.origin !== 'chrome-extension://' + id) return null;
  const manifest = info.manifest || {};
  const data = info.data || {};
  const contentScript = !!info.contentScript;
  const baseUrl = 'chrome-extension://' + id + '/';
  const noResponse = 'The message port closed before a response was received.';
  let alive = true;

  // Calls and their answers.
  let lastCall = 0;
  const waiting = new Map();
  function send(space, method, args, done) {
    if (!alive) {
      if (done) Promise.resolve().then(() => done(null, 'Extension context invalidated.'));
      return;
    }
    const seq = done ? ++lastCall : 0;
    if (done) waiting.set(seq, done);
    post(seq, JSON.stringify({space, method, args}));
  }

  // runtime.lastError exists only while a callback runs; an error nobody read is reported.
  let lastError;
  let lastErrorRead = false;
  function withLastError(error, callback, args) {
    lastError = error === null || error === undefined ? undefined : {message: String(error)};
    lastErrorRead = false;
    try {
      callback(...args);
    } finally {
      if (lastError && !lastErrorRead) console.error('Unchecked runtime.lastError: ' + lastError.message);
      lastError = undefined;
    }
  }

  // Promise when no callback is given; the callback with lastError otherwise.
  function call(space, method, args, callback) {
    if (callback) {
      send(space, method, args, (result, error) => withLastError(error, callback, error ? [] : [result]));
      return undefined;
    }
    return new Promise((resolve, reject) => {
      send(space, method, args, (result, error) => {
        // Chrome resolves a message nobody answered with undefined; only callbacks hear why.
        if (error === noResponse) resolve(undefined);
        else if (error) reject(new Error(error));
        else resolve(result);
      });
    });
  }

  function splitCallback(args) {
    args = Array.from(args);
    let callback;
    if (args.length && typeof args[args.length - 1] === 'function') callback = args.pop();
    while (args.length && args[args.length - 1] === undefined) args.pop();
    return [args, callback];
  }

  function method(space, name) {
    return function (...given) {
      const [args, callback] = splitCallback(given);
      return call(space, name, args, callback);
    };
  }

  class ExtensionEvent {
    constructor() { this._listeners = []; }
    addListener(listener) {
      if (typeof listener !== 'function') throw new TypeError('A listener must be a function.');
      if (!this._listeners.includes(listener)) this._listeners.push(listener);
    }
    removeListener(listener) { this._listeners = this._listeners.filter((l) => l !== listener); }
    hasListener(listener) { return this._listeners.includes(listener); }
    hasListeners() { return this._listeners.length > 0; }
    _fire(args) {
      for (const listener of this._listeners.slice()) {
        try { listener(...args); } catch (e) { console.error(e); }
      }
    }
  }
  const events = new Map();  // "space.onName" -> ExtensionEvent
  function event(space, name) {
    const e = new ExtensionEvent();
    events.set(space + '.' + name, e);
    return e;
  }

  // runtime.getURL and friends.
  function urlOf(path) {
    path = String(path === undefined ? '' : path);
    return baseUrl + (path.startsWith('/') ? path.slice(1) : path);
  }

  // Ports: the browser knows each end by the frame and world it lives in; the id only names the pair.
  const ports = new Map();
  function newPortId() {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  class Port {
    constructor(portId, name, sender) {
      this._id = portId;
      this._open = true;
      this.name = name;
      if (sender) this.sender = sender;
      this.onMessage = new ExtensionEvent();
      this.onDisconnect = new ExtensionEvent();
      ports.set(portId, this);
    }
    postMessage(message) {
      if (!this._open) throw new Error('Attempting to use a disconnected port object');
      send('runtime', 'portPost', [this._id, message === undefined ? null : message]);
    }
    disconnect() {
      if (!this._open) return;
      this._open = false;
      ports.delete(this._id);
      send('runtime', 'portDisconnect', [this._id]);
    }
    _closed(error) {
      if (!this._open) return;
      this._open = false;
      ports.delete(this._id);
      const listeners = this.onDisconnect._listeners.slice();
      for (const listener of listeners) {
        try { withLastError(error || null, listener, [this]); } catch (e) { console.error(e); }
      }
    }
  }

  function targetAndRest(args, restCount) {
    // sendMessage([extensionId], message, [options]) and connect([extensionId], [connectInfo]).
    if (args.length > restCount) return [args[0], args.slice(1)];
    return [null, args];
  }

  const runtime = {
    id,
    getURL: urlOf,
    getManifest: () => JSON.parse(JSON.stringify(manifest)),
    get lastError() { lastErrorRead = true; return lastError; },
    onMessage: event('runtime', 'onMessage'),
    onConnect: event('runtime', 'onConnect'),
    onInstalled: event('runtime', 'onInstalled'),
    onStartup: event('runtime', 'onStartup'),
    onSuspend: event('runtime', 'onSuspend'),
    onUpdateAvailable: event('runtime', 'onUpdateAvailable'),
    sendMessage(...given) {
      let [args, callback] = splitCallback(given);
      let target = null, message, options;
      if (args.length >= 3) [target, message, options] = args;
      else if (args.length === 2 && (typeof args[0] === 'string' || args[0] === null) &&
               !(args[1] && typeof args[1] === 'object' && Object.keys(args[1]).every((k) => k === 'includeTlsChannelId') &&
                 Object.keys(args[1]).length)) [target, message] = args;
      else [message, options] = args;
      if (target !== null && target !== undefined && typeof target !== 'string') throw new TypeError('Invalid extension id.');
      return call('runtime', 'sendMessage', [target || null, message === undefined ? null : message, options || {}], callback);
    },
    connect(...given) {
      let target = null, connectInfo = {};
      if (given.length >= 2 || typeof given[0] === 'string') [target, connectInfo = {}] = given;
      else if (given.length === 1) connectInfo = given[0] || {};
      const name = connectInfo && connectInfo.name !== undefined ? String(connectInfo.name) : '';
      const port = new Port(newPortId(), name);
      send('runtime', 'connect', [target || null, {name}, port._id], (result, error) => {
        if (error) port._closed(error);
      });
      return port;
    },
  };
  const extension = {
    getURL: urlOf,
    get lastError() { lastErrorRead = true; return lastError; },
    inIncognitoContext: !!data.incognito,
  };
  if (!contentScript) {
    Object.assign(runtime, {
      reload: () => send('runtime', 'reload', []),
      openOptionsPage: method('runtime', 'openOptionsPage'),
      getPlatformInfo: method('runtime', 'getPlatformInfo'),
      setUninstallURL: method('runtime', 'setUninstallURL'),
      requestUpdateCheck: method('runtime', 'requestUpdateCheck'),
      getBackgroundPage: method('runtime', 'getBackgroundPage'),
    });
    if (manifest.manifest_version === 2) extension.getBackgroundPage = () => null;
    if ((manifest.permissions || []).includes('nativeMessaging')) {
      runtime.sendNativeMessage = method('runtime', 'sendNativeMessage');
      runtime.connectNative = (application) => {
        const port = new Port(newPortId(), String(application));
        send('runtime', 'connectNative', [String(application), port._id], (result, error) => {
          if (error) port._closed(error);
        });
        return port;
      };
    }
  }

  const chrome = {runtime, extension};
  const permissions = new Set(manifest.permissions || []);
  for (const [space, description] of Object.entries(described)) {
    if (contentScript && !description.content) continue;
    if (description.permission && !permissions.has(description.permission)) continue;
    const path = space.split('.');
    let parent = chrome;
    for (const part of path.slice(0, -1)) parent = parent[part] || (parent[part] = {});
    const target = parent[path[path.length - 1]] || (parent[path[path.length - 1]] = {});
    for (const name of description.methods || []) target[name] = method(space, name);
    for (const name of description.events || []) target[name] = event(space, name);
    Object.assign(target, description.properties || {});
    for (const [name, fn] of Object.entries(description.local || {})) target[name] = (...args) => fn(data, ...args);
  }
  // A port to a tab's content scripts (its main frame's, or one frame's with frameId).
  if (chrome.tabs) {
    chrome.tabs.connect = (tabId, connectInfo) => {
      connectInfo = connectInfo || {};
      const name = connectInfo.name !== undefined ? String(connectInfo.name) : '';
      const info = {name};
      if (connectInfo.frameId !== undefined) info.frameId = connectInfo.frameId;
      const port = new Port(newPortId(), name);
      send('tabs', 'connect', [tabId, info, port._id], (result, error) => {
        if (error) port._closed(error);
      });
      return port;
    };
  }

  // One-shot messages: the first sendResponse wins; returning true or a promise keeps the channel open.
  function deliverMessage(d) {
    const listeners = runtime.onMessage._listeners.slice();
    if (!listeners.length) return {listeners: 0};
    let answered = false, later = false;
    const respond = (value, error) => {
      if (answered) return;
      answered = true;
      send('runtime', 'respond', [d.messageId, value === undefined ? null : value, error || null]);
    };
    const sendResponse = (value) => respond(value);
    for (const listener of listeners) {
      let result;
      try {
        result = listener(d.message, d.sender, sendResponse);
      } catch (e) {
        console.error(e);
        continue;
      }
      if (result === true) later = true;
      else if (result && typeof result.then === 'function') {
        later = true;
        result.then((value) => respond(value), (e) => respond(null, (e && e.message) || String(e)));
      }
    }
    return {listeners: listeners.length, waiting: later && !answered};
  }

  function deliverConnect(d) {
    const listeners = runtime.onConnect._listeners.slice();
    if (!listeners.length) return {listeners: 0};
    const port = new Port(d.portId, d.name, d.sender);
    for (const listener of listeners) {
      try { listener(port); } catch (e) { console.error(e); }
    }
    return {listeners: listeners.length};
  }

  const receiver = {
    reply(seq, result, error) {
      const done = waiting.get(seq);
      if (!done) return;
      waiting.delete(seq);
      let value = null;
      try { value = result ? JSON.parse(result) : null; } catch (e) { error = error || 'The browser sent an answer that is not JSON.'; }
      done(value, error === undefined ? null : error);
    },
    deliver(text) {
      const d = JSON.parse(text);
      let summary = {};
      if (d.kind === 'event') {
        const e = events.get(d.name);
        if (e) {
          summary.listeners = e._listeners.length;
          e._fire(Array.isArray(d.args) ? d.args : []);
        }
      } else if (d.kind === 'message') {
        summary = deliverMessage(d);
      } else if (d.kind === 'connect') {
        summary = deliverConnect(d);
      } else if (d.kind === 'portMessage') {
        const port = ports.get(d.portId);
        if (port) port.onMessage._fire([d.message, port]);
      } else if (d.kind === 'portDisconnect') {
        const port = ports.get(d.portId);
        if (port) port._closed(d.error || null);
      } else if (d.kind === 'unload') {
        alive = false;
        for (const port of Array.from(ports.values())) port._closed(null);
        for (const done of waiting.values()) done(null, 'Extension context invalidated.');
        waiting.clear();
      }
      return JSON.stringify(summary);
    },
  };

  // A document going away closes its ports and any answer it still owes. Only the browser's own event
  // counts: a page script may dispatch a made-up one.
  addEventListener('pagehide', (e) => {
    if (!e.isTrusted) return;
    for (const port of Array.from(ports.values())) port._open = false;
    ports.clear();
    send('runtime', 'contextGone', []);
  }, true);

  Object.defineProperty(globalThis, 'chrome', {value: chrome, writable: true, configurable: true, enumerable: false});
  Object.defineProperty(globalThis, 'browser', {value: chrome, writable: true, configurable: true, enumerable: false});
  return receiver;
})
