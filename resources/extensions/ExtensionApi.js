// The `chrome` / `browser` objects of extension pages and content scripts. The web-process module
// evaluates this file in the world it serves and calls the function with two things no other script
// sees: `post(seq, body)`, which sends a call to the browser (the browser learns who sent it from the
// web process, never from the body), `info` ({id, manifest, manifestCut, contentScript, data}; a cut manifest
// lacks its longest strings) and `wholeManifest()`, the whole manifest's text. The function returns
// the receiving end the module calls: reply(seq, result, error) for answers, deliver(text, age) for what the
// browser sends the page (events, messages, ports; `age` is how many ms ago a message or port left its
// sender, -1 when not known); deliver returns a JSON summary.
(function (post, info, wholeManifest) {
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
  //     manifestKey: "action",       // present only when the manifest has this key
  //     prepare: {setIcon(args) {}}, // turns the arguments into data before they are sent (returns them)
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
    'cookies': {permission: 'cookies', methods: ['get', 'getAll', 'set', 'remove', 'getAllCookieStores'],
      events: ['onChanged'], properties: {
        OnChangedCause: {EVICTED: 'evicted', EXPIRED: 'expired', EXPLICIT: 'explicit', EXPIRED_OVERWRITE: 'expired_overwrite',
          OVERWRITE: 'overwrite'},
        SameSiteStatus: {NO_RESTRICTION: 'no_restriction', LAX: 'lax', STRICT: 'strict', UNSPECIFIED: 'unspecified'}}},
    // Either permission gives the namespace; which rules need host access is the browser's business.
    'declarativeNetRequest': {permission: ['declarativeNetRequest', 'declarativeNetRequestWithHostAccess'],
      methods: ['updateDynamicRules', 'getDynamicRules', 'updateSessionRules', 'getSessionRules',
        'updateEnabledRulesets', 'getEnabledRulesets', 'getMatchedRules', 'getAvailableStaticRuleCount',
        'isRegexSupported'],
      events: ['onRuleMatchedDebug'], properties: {DYNAMIC_RULESET_ID: '_dynamic', SESSION_RULESET_ID: '_session',
        MAX_NUMBER_OF_DYNAMIC_RULES: 30000, MAX_NUMBER_OF_UNSAFE_DYNAMIC_RULES: 5000, MAX_NUMBER_OF_SESSION_RULES: 5000,
        MAX_NUMBER_OF_UNSAFE_SESSION_RULES: 5000, MAX_NUMBER_OF_REGEX_RULES: 1000, MAX_NUMBER_OF_STATIC_RULESETS: 100,
        MAX_NUMBER_OF_ENABLED_STATIC_RULESETS: 50, GUARANTEED_MINIMUM_STATIC_RULES: 30000,
        GETMATCHEDRULES_QUOTA_INTERVAL: 10, MAX_GETMATCHEDRULES_CALLS_PER_INTERVAL: 20}},
    // Listeners take filters: webRequest's {urls, types, tabId, windowId}, webNavigation's {url: [UrlFilter]}.
    'webNavigation': {permission: 'webNavigation', methods: ['getFrame', 'getAllFrames'], filtered: 'navigation',
      events: ['onBeforeNavigate', 'onCommitted', 'onDOMContentLoaded', 'onCompleted', 'onErrorOccurred',
        'onHistoryStateUpdated', 'onReferenceFragmentUpdated', 'onCreatedNavigationTarget', 'onTabReplaced']},
    'webRequest': {permission: 'webRequest', methods: ['handlerBehaviorChanged'], filtered: 'request',
      events: ['onBeforeRequest', 'onBeforeSendHeaders', 'onSendHeaders', 'onHeadersReceived', 'onAuthRequired',
        'onResponseStarted', 'onBeforeRedirect', 'onCompleted', 'onErrorOccurred'],
      properties: {MAX_HANDLER_BEHAVIOR_CHANGED_CALLS_PER_10_MINUTES: 20}},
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
    // An ImageData (or a map of them by size) goes as its size and plain pixel values.
    'action': {manifestKey: 'action', events: ['onClicked'], prepare: {setIcon: (args) => args.map((d) => {
      const image = (v) => (v && typeof v === 'object' && 'width' in v && 'height' in v && v.data
        ? {width: v.width, height: v.height, data: Array.from(v.data)} : v);
      if (!d || typeof d !== 'object' || !d.imageData) return d;
      const out = Object.assign({}, d);
      out.imageData = 'width' in d.imageData ? image(d.imageData)
        : Object.fromEntries(Object.entries(d.imageData).map(([size, v]) => [size, image(v)]));
      return out;
    })}, methods: ['setTitle', 'getTitle', 'setIcon', 'setPopup', 'getPopup', 'setBadgeText', 'getBadgeText',
      'setBadgeBackgroundColor', 'getBadgeBackgroundColor', 'setBadgeTextColor', 'getBadgeTextColor', 'enable', 'disable',
      'isEnabled', 'openPopup', 'getUserSettings']},
    'browserAction': {manifestKey: 'browser_action', events: ['onClicked'], methods: ['setTitle', 'getTitle', 'setIcon',
      'setPopup', 'getPopup', 'setBadgeText', 'getBadgeText',
      'setBadgeBackgroundColor', 'getBadgeBackgroundColor', 'setBadgeTextColor', 'getBadgeTextColor', 'enable', 'disable',
      'isEnabled', 'openPopup', 'getUserSettings'],
      prepare: {setIcon: (args) => described.action.prepare.setIcon(args)}},
    'pageAction': {manifestKey: 'page_action', events: ['onClicked'], methods: ['show', 'hide', 'setTitle', 'getTitle',
      'setIcon', 'setPopup', 'getPopup'], prepare: {setIcon: (args) => described.action.prepare.setIcon(args)}},
    'commands': {methods: ['getAll'], events: ['onCommand']},
    'contextMenus': {permission: 'contextMenus', methods: ['create', 'update', 'remove', 'removeAll'], events: ['onClicked'],
      properties: {ACTION_MENU_TOP_LEVEL_LIMIT: 6}},
    'menus': {permission: 'menus', methods: ['create', 'update', 'remove', 'removeAll'], events: ['onClicked'],
      properties: {ACTION_MENU_TOP_LEVEL_LIMIT: 6}},
    // A function travels as its text, its arguments as data.
    'scripting': {permission: 'scripting', methods: ['executeScript', 'insertCSS', 'removeCSS', 'registerContentScripts',
      'getRegisteredContentScripts', 'unregisterContentScripts', 'updateContentScripts'],
      properties: {ExecutionWorld: {ISOLATED: 'ISOLATED', MAIN: 'MAIN'}, StyleOrigin: {AUTHOR: 'AUTHOR', USER: 'USER'}},
      prepare: {executeScript: (args) => args.map((d) => {
        if (!d || typeof d !== 'object') return d;
        const out = Object.assign({}, d);
        for (const key of ['func', 'function'])
          if (typeof out[key] === 'function') out[key] = String(out[key]);
        return out;
      })}},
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
    const prepare = described[space] && described[space].prepare && described[space].prepare[name];
    return function (...given) {
      const [args, callback] = splitCallback(given);
      return call(space, name, prepare ? prepare(args) : args, callback);
    };
  }

  class ExtensionEvent {
    constructor() { this._listeners = []; this._since = new Map(); }
    addListener(listener) {
      if (typeof listener !== 'function') throw new TypeError('A listener must be a function.');
      if (!this._listeners.includes(listener)) {
        this._listeners.push(listener);
        this._since.set(listener, performance.now());
      }
    }
    removeListener(listener) {
      this._listeners = this._listeners.filter((l) => l !== listener);
      this._since.delete(listener);
    }
    // The listeners there when something was sent `age` ms ago (every one when the age is not known).
    _sentTo(age) {
      if (!(age >= 0)) return this._listeners.slice();
      const sentAt = performance.now() - age;
      return this._listeners.filter((l) => this._since.get(l) <= sentAt);
    }
    hasListener(listener) { return this._listeners.includes(listener); }
    hasListeners() { return this._listeners.length > 0; }
    _fire(args) {
      for (const listener of this._listeners.slice()) {
        try { listener(...args); } catch (e) { console.error(e); }
      }
    }
  }
  const events = new Map();  // "space.onName" -> ExtensionEvent
  function event(space, name, kind) {
    const e = kind ? new FilteredEvent(kind) : new ExtensionEvent();
    events.set(space + '.' + name, e);
    return e;
  }

  // A match pattern as a regular expression over a whole URL (the fragment left off).
  function patternRegex(pattern) {
    if (pattern === '<all_urls>') return /^(https?|wss?|ftp|file|data):/;
    const m = /^(\*|[a-z][a-z0-9+.-]*):\/\/([^/]*)(\/.*)$/.exec(String(pattern));
    if (!m) return null;
    const esc = (t) => t.replace(/[.+?^${}()|[\]\\]/g, '\\$&');
    const scheme = m[1] === '*' ? '(https?|wss?)' : esc(m[1]);
    let host = m[2];
    if (host === '*') host = '[^/]*';
    else if (host.startsWith('*.')) host = '([^/]*\\.)?' + esc(host.slice(2));
    else host = esc(host);
    if (!/:/.test(m[2]) && m[2] !== '*') host += '(:\\d+)?';
    const path = m[3].split('*').map(esc).join('.*');
    return new RegExp('^' + scheme + '://' + host + path + '$', 'i');
  }

  // webNavigation's UrlFilter: every given condition must hold.
  function urlFilterHolds(f, url) {
    let u;
    try { u = new URL(url); } catch (e) { return false; }
    const host = u.hostname, path = u.pathname, query = u.search.slice(1), whole = url.split('#')[0];
    const checks = {
      hostContains: (v) => ('.' + host).includes(v), hostEquals: (v) => host === v,
      hostPrefix: (v) => host.startsWith(v), hostSuffix: (v) => host.endsWith(v),
      pathContains: (v) => path.includes(v), pathEquals: (v) => path === v,
      pathPrefix: (v) => path.startsWith(v), pathSuffix: (v) => path.endsWith(v),
      queryContains: (v) => query.includes(v), queryEquals: (v) => query === v,
      queryPrefix: (v) => query.startsWith(v), querySuffix: (v) => query.endsWith(v),
      urlContains: (v) => whole.includes(v), urlEquals: (v) => whole === v,
      urlPrefix: (v) => whole.startsWith(v), urlSuffix: (v) => whole.endsWith(v),
      urlMatches: (v) => new RegExp(v).test(whole), originAndPathMatches: (v) => new RegExp(v).test(u.origin + path),
      schemes: (v) => v.includes(u.protocol.slice(0, -1)),
      ports: (v) => v.some((p) => (Array.isArray(p) ? Number(u.port || 0) >= p[0] && Number(u.port || 0) <= p[1]
        : Number(u.port || (u.protocol === 'https:' ? 443 : 80)) === p)),
    };
    return Object.entries(f).every(([k, v]) => (checks[k] ? checks[k](v) : true));
  }

  // Listeners with a filter each: the browser sends every event, each listener hears what its filter lets
  // through. A blocking webRequest listener's answer cannot reach a request that has already left.
  let warnedBlocking = false;
  const headerKinds = ['requestHeaders', 'responseHeaders'];
  class FilteredEvent extends ExtensionEvent {
    constructor(kind) { super(); this._kind = kind; this._filters = new Map(); }
    addListener(listener, filter, extraInfoSpec) {
      super.addListener(listener);
      if (this._kind === 'request') {
        if (!filter || typeof filter !== 'object' || !Array.isArray(filter.urls))
          throw new TypeError("Error in invocation of webRequest event: 'filter' must have a list of 'urls'.");
        if (Array.isArray(extraInfoSpec) && extraInfoSpec.includes('blocking')) {
          if (!permissions.has('webRequestBlocking'))
            throw new Error('You do not have permission to use blocking webRequest listeners. Be sure to declare the webRequestBlocking permission in your manifest.');
          if (!warnedBlocking) {
            warnedBlocking = true;
            console.warn('Blocking webRequest listeners are heard, but their answers do not change requests; use declarativeNetRequest rules.');
          }
        }
        const patterns = filter.urls.map(patternRegex).filter((r) => r);
        const asked = Array.isArray(extraInfoSpec) ? extraInfoSpec : [];
        this._filters.set(listener, {patterns, types: filter.types, tabId: filter.tabId, windowId: filter.windowId,
          headers: headerKinds.filter((kind) => asked.includes(kind))});
      } else if (filter && Array.isArray(filter.url)) {
        this._filters.set(listener, {url: filter.url});
      } else {
        this._filters.delete(listener);
      }
    }
    removeListener(listener) { super.removeListener(listener); this._filters.delete(listener); }
    _fire(args) {
      const d = args[0] || {};
      for (const listener of this._listeners.slice()) {
        const f = this._filters.get(listener);
        if (f) {
          if (f.patterns && !f.patterns.some((r) => r.test(String(d.url).split('#')[0]))) continue;
          if (f.types && !f.types.includes(d.type)) continue;
          if (f.tabId !== undefined && f.tabId !== d.tabId) continue;
          if (f.windowId !== undefined && d.windowId !== undefined && f.windowId !== d.windowId) continue;
          if (f.url && !f.url.some((one) => urlFilterHolds(one, d.url))) continue;
        }
        let given = args;
        // The browser sends the headers it has; a listener gets those it asked for, as in Chrome.
        if (f && f.headers && headerKinds.some((kind) => kind in d)) {
          const own = Object.assign({}, d);
          for (const kind of headerKinds) if (!f.headers.includes(kind)) delete own[kind];
          given = [own, ...args.slice(1)];
        }
        try { listener(...given); } catch (e) { console.error(e); }
      }
    }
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
    // Long strings are left out of what every frame gets; the whole manifest is asked for here.
    getManifest: () => JSON.parse(info.manifestCut && wholeManifest ? wholeManifest() : JSON.stringify(manifest)),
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
  // A V2 background runs in a view of its own that no other page can reach: only the background page
  // itself can hand out its window; every other page gets null, as in Chrome where it is out of reach.
  const background = manifest.manifest_version === 2 && manifest.background ? manifest.background : null;
  const backgroundPath = !background ? null : background.page ? String(background.page).replace(/^\/+/, '')
    : background.scripts ? '_generated_background_page.html' : null;
  const isBackground = () => !contentScript && backgroundPath !== null && globalThis.window === globalThis.top &&
    location.pathname === '/' + backgroundPath;
  if (!contentScript) {
    Object.assign(runtime, {
      reload: () => send('runtime', 'reload', []),
      openOptionsPage: method('runtime', 'openOptionsPage'),
      getPlatformInfo: method('runtime', 'getPlatformInfo'),
      setUninstallURL: method('runtime', 'setUninstallURL'),
      requestUpdateCheck: method('runtime', 'requestUpdateCheck'),
      getBackgroundPage(...given) {
        if (!isBackground()) return method('runtime', 'getBackgroundPage')(...given);
        const [, callback] = splitCallback(given);
        if (!callback) return Promise.resolve(globalThis.window);
        Promise.resolve().then(() => withLastError(undefined, callback, [globalThis.window]));
        return undefined;
      },
    });
    if (manifest.manifest_version === 2) extension.getBackgroundPage = () => (isBackground() ? globalThis.window : null);
    // Every page lives in a view of its own that no other page reaches: a page lists itself alone, as a tab
    // (a V2 background page answers to no type). The worker's hidden page is no view.
    if (location.pathname !== '/_generated_service_worker.html') {
      extension.getViews = (properties) => {
        const query = properties !== null && typeof properties === 'object' ? properties : {};
        if (query.type !== undefined && (query.type !== 'tab' || isBackground())) return [];
        return [globalThis.window];
      };
    }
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
    if (description.permission && ![].concat(description.permission).some((p) => permissions.has(p))) continue;
    if (description.manifestKey && !(description.manifestKey in manifest)) continue;
    const path = space.split('.');
    let parent = chrome;
    for (const part of path.slice(0, -1)) parent = parent[part] || (parent[part] = {});
    const target = parent[path[path.length - 1]] || (parent[path[path.length - 1]] = {});
    for (const name of description.methods || []) target[name] = method(space, name);
    for (const name of description.events || []) target[name] = event(space, name, description.filtered);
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

  // A menu item's id comes back at once; Manifest V2's onclick stays in this page and runs on its clicks.
  for (const space of ['contextMenus', 'menus']) {
    const target = chrome[space];
    if (!target) continue;
    const clicks = new Map();
    let made = 0;
    const keepClick = (id, properties) => {
      if (properties && typeof properties.onclick === 'function') clicks.set(id, properties.onclick);
      const out = Object.assign({}, properties);
      delete out.onclick;
      return out;
    };
    target.create = (properties, callback) => {
      const given = properties && typeof properties === 'object' ? properties : {};
      const id = given.id === undefined ? ++made : given.id;
      const out = keepClick(id, given);
      out.id = id;
      const done = call(space, 'create', [out], typeof callback === 'function' ? callback : undefined);
      if (done) done.catch((e) => console.error(e));
      return id;
    };
    target.update = (id, properties, callback) => call(space, 'update', [id, keepClick(id, properties)],
      typeof callback === 'function' ? callback : undefined);
    events.get(space + '.onClicked')._fire = ((fire) => function (args) {
      const click = args[0] && clicks.get(args[0].menuItemId);
      if (click) { try { click(...args); } catch (e) { console.error(e); } }
      fire.call(this, args);
    })(events.get(space + '.onClicked')._fire);
  }
  // Manifest V2 runs scripts in tabs through tabs.
  if (!contentScript && manifest.manifest_version === 2) {
    const tabs = chrome.tabs || (chrome.tabs = {});
    tabs.executeScript = method('scripting', 'legacyExecuteScript');
    tabs.insertCSS = method('scripting', 'legacyInsertCSS');
    tabs.removeCSS = method('scripting', 'legacyRemoveCSS');
  }

  // One-shot messages: the first sendResponse wins; returning true or a promise keeps the channel open.
  function deliverMessage(d, age) {
    const listeners = runtime.onMessage._sentTo(age);
    if (!listeners.length) return {listeners: 0};
    let answered = false, later = false, running = true, answer;
    const respond = (value, error) => {
      if (answered) return;
      answered = true;
      value = value === undefined ? null : value;
      // An answer given while the listeners run goes back with the delivery itself, as the value is now,
      // rather than as a call of its own after it: one trip fewer on the way back.
      if (running && alive) answer = {value: JSON.stringify(value), error: error || null};
      else send('runtime', 'respond', [d.messageId, value, error || null]);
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
    running = false;
    const summary = {listeners: listeners.length, waiting: later && !answered};
    if (answer) summary.answer = answer;
    return summary;
  }

  function deliverConnect(d, age) {
    const listeners = runtime.onConnect._sentTo(age);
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
    deliver(text, age) {
      const d = JSON.parse(text);
      let summary = {};
      if (d.kind === 'event') {
        const e = events.get(d.name);
        if (e) {
          summary.listeners = e._listeners.length;
          e._fire(Array.isArray(d.args) ? d.args : []);
        }
      } else if (d.kind === 'message') {
        summary = deliverMessage(d, age);
      } else if (d.kind === 'connect') {
        summary = deliverConnect(d, age);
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

  // A popup that moved on to another of its pages may still close itself: when WebKit refuses the close
  // (the page was not opened by a script), the browser is asked to close the view.
  if (!contentScript && globalThis.window === globalThis.top && typeof globalThis.close === 'function') {
    const closeWindow = globalThis.close;
    globalThis.close = function close() {
      closeWindow.call(globalThis);
      if (!globalThis.closed) send('runtime', 'closeOwnView', []);
    };
  }

  Object.defineProperty(globalThis, 'chrome', {value: chrome, writable: true, configurable: true, enumerable: false});
  Object.defineProperty(globalThis, 'browser', {value: chrome, writable: true, configurable: true, enumerable: false});
  return receiver;
})
