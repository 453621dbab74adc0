// The shim put in front of every script of an extension: Chrome interfaces our engine lacks, filled in here
// or answered by the browser through runtime.sendNativeMessage("tolva"). The files of this folder are joined
// in name order into one function that runs once in each of the extension's script contexts: its
// background, each of its pages and each of its content scripts.
(() => {
  'use strict';
  const global = globalThis;
  const mentionedEvents = new Set(__VARNEL_EVENTS__);
  const shippedScripts = __VARNEL_SCRIPTS__;
  const chromeVersion = '__VARNEL_CHROME__';
  const verbose = __VARNEL_VERBOSE__;
  const noResponse = 'The message port closed before a response was received.';
  const noReceiver = 'Could not establish connection. Receiving end does not exist.';

  // Taken once: an extension's sandboxing code may remove globals later.
  const grab = (name) => {
    try {
      return global[name];
    } catch (e) {
      return undefined;
    }
  };
  const Native = {
    URL: grab('URL'), FileReader: grab('FileReader'), Response: grab('Response'), Blob: grab('Blob'),
    File: grab('File'), DOMException: grab('DOMException'), Image: grab('HTMLImageElement'),
    Anchor: grab('HTMLAnchorElement'), Element: grab('Element'), setTimeout: grab('setTimeout'),
    clearTimeout: grab('clearTimeout'), setInterval: grab('setInterval'),
  };
  const later = (f, ms) => Native.setTimeout.call(global, f, ms || 0);

  // Only a context that holds the extension interfaces is ours: in a page's own world (where page-world
  // content scripts run) there is nothing to fill.
  const api = (() => {
    try {
      const found = global.chrome || global.browser;
      return found && found.runtime && found.runtime.id ? found : null;
    } catch (e) {
      return null;
    }
  })();
  if (!api || global.__varnelShim) return;

  const hide = (name, value, fixed) => {
    try {
      Object.defineProperty(global, name, {value, writable: !fixed, configurable: !fixed, enumerable: false});
    } catch (e) {
    }
  };
  installIdleCallbacks();
  try {
    if (!('__varnelCredentials' in global) && global.navigator && navigator.credentials)
      hide('__varnelCredentials', navigator.credentials);
  } catch (e) {
  }
  hide('__varnelShim', true, true);

  // Objects whose members the shim set stay referenced for the life of the context.
  const kept = new Set();
  hide('__varnelKept', kept);

  const isObject = (v) => v !== null && (typeof v === 'object' || typeof v === 'function');
  function put(target, key, value) {
    try {
      Object.defineProperty(target, key, {value, configurable: true, writable: true, enumerable: true});
    } catch (e) {
      try {
        target[key] = value;
      } catch (e2) {
      }
    }
    if (isObject(target)) kept.add(target);
  }
  // Own names along the prototype chain, the plain object's own left out.
  function memberNames(object) {
    const names = new Set();
    for (let o = object; o && o !== Object.prototype && o !== Function.prototype; o = Object.getPrototypeOf(o))
      for (const name of Object.getOwnPropertyNames(o)) names.add(name);
    return names;
  }
  function lookup(object, name) {
    for (let o = object; o; o = Object.getPrototypeOf(o)) {
      const d = Object.getOwnPropertyDescriptor(o, name);
      if (d) return d;
    }
    return undefined;
  }
  const reportLater = (error) => later(() => {
    throw error;
  });

  // runtime.lastError exists while the callback runs; our engine's own accessor comes back afterwards.
  function withLastError(error, callback) {
    const runtime = api.runtime;
    const message = error && error.message !== undefined ? error.message : String(error);
    const before = Object.getOwnPropertyDescriptor(runtime, 'lastError');
    try {
      Object.defineProperty(runtime, 'lastError', {value: {message}, configurable: true, writable: true, enumerable: true});
    } catch (e) {
    }
    try {
      callback();
    } finally {
      try {
        if (before) Object.defineProperty(runtime, 'lastError', before);
        else delete runtime.lastError;
      } catch (e) {
      }
    }
  }

  const nativeSend = typeof api.runtime.sendNativeMessage === 'function' ? api.runtime.sendNativeMessage.bind(api.runtime) : null;
  // One call to the browser: {api, args} to the application "tolva"; {value} or {error} comes back.
  function native(name, args) {
    return new Promise((resolve, reject) => {
      if (!nativeSend) {
        reject(new Error(name + " isn't available in Tolva"));
        return;
      }
      const list = JSON.parse(JSON.stringify(args === undefined ? [] : Array.from(args)));
      Promise.resolve(nativeSend('tolva', {api: name, args: list})).then((reply) => {
        if (reply && reply.error !== undefined && reply.error !== null) reject(new Error(String(reply.error)));
        else resolve(reply ? reply.value : undefined);
      }, reject);
    });
  }
  const takeCallback = (given) => (given.length && typeof given[given.length - 1] === 'function' ? given.pop() : null);
  // A promise without a callback; the callback, or lastError on failure, with one.
  function settle(promise, callback) {
    if (!callback) return promise;
    promise.then((value) => callback(value), (error) => withLastError(error, callback)).catch(reportLater);
    return undefined;
  }
  function call(name) {
    return function (...given) {
      const callback = takeCallback(given);
      return settle(native(name, given), callback);
    };
  }
  function fire(listeners, args) {
    for (const listener of Array.from(listeners)) {
      try {
        listener(...args);
      } catch (e) {
        reportLater(e);
      }
    }
  }
  // An event of the shim's own; the browser never fires it (namespaces that need news poll).
  function event() {
    const listeners = new Set();
    return {
      listeners,
      addListener(listener) {
        if (typeof listener === 'function') listeners.add(listener);
      },
      removeListener(listener) {
        listeners.delete(listener);
      },
      hasListener(listener) {
        return listeners.has(listener);
      },
      hasListeners() {
        return listeners.size > 0;
      },
    };
  }
  // Each listener given to `target` is wrapped once; removal and the test find the same wrapper.
  function wrapListeners(target, wrap) {
    if (!target || typeof target.addListener !== 'function') return;
    const add = target.addListener.bind(target);
    const remove = typeof target.removeListener === 'function' ? target.removeListener.bind(target) : () => {};
    const has = typeof target.hasListener === 'function' ? target.hasListener.bind(target) : null;
    const wrapped = new Map();
    put(target, 'addListener', (listener, ...rest) => {
      if (typeof listener !== 'function') return add(listener, ...rest);
      let w = wrapped.get(listener);
      if (!w) {
        w = wrap(listener);
        wrapped.set(listener, w);
      }
      return add(w, ...rest);
    });
    put(target, 'removeListener', (listener) => {
      const w = wrapped.get(listener);
      wrapped.delete(listener);
      return remove(w || listener);
    });
    put(target, 'hasListener', (listener) => {
      const w = wrapped.get(listener);
      return !!w && (has ? has(w) : true);
    });
  }

  // A replacement that hides the extension interfaces is ignored; one that carries them is taken.
  for (const name of ['browser', 'chrome']) {
    const d = Object.getOwnPropertyDescriptor(global, name);
    if (!d || !d.configurable) continue;
    let current = 'value' in d ? d.value : (d.get ? d.get.call(global) : undefined);
    try {
      Object.defineProperty(global, name, {
        configurable: false, enumerable: d.enumerable,
        get: () => current,
        set: (value) => {
          let carries = false;
          try {
            carries = !!(value && value.runtime && value.runtime.id);
          } catch (e) {
          }
          if (carries) current = value;
        },
      });
    } catch (e) {
    }
  }

  const where = global.location;
  const inContent = !!where && !/^(chrome|webkit)-extension:$/.test(where.protocol);
  let embedded = false;
  if (!inContent && typeof window !== 'undefined' && window !== window.top) {
    try {
      const ancestors = where.ancestorOrigins;
      if (ancestors && typeof ancestors.length === 'number') embedded = Array.from(ancestors).some((o) => o !== where.origin);
      else embedded = window.top.location.origin !== where.origin;
    } catch (e) {
      embedded = true;
    }
  }
  const runtime = api.runtime;
  const manifest = (() => {
    try {
      return runtime.getManifest() || {};
    } catch (e) {
      return {};
    }
  })();
  const pagePath = where ? where.pathname : '';
  const baseUrl = (() => {
    try {
      return runtime.getURL('');
    } catch (e) {
      return 'chrome-extension://' + runtime.id + '/';
    }
  })();
  // Our engine runs a Manifest V3 worker in a hidden page of its own and background scripts in a generated page.
  const backgroundInfo = isObject(manifest.background) ? manifest.background : {};
  const worker = (typeof ServiceWorkerGlobalScope === 'function' && global instanceof ServiceWorkerGlobalScope) ||
    (!inContent && pagePath === '/_generated_service_worker.html');
  const background = worker || (!inContent && (pagePath === '/_generated_background_page.html' ||
    (typeof backgroundInfo.page === 'string' && pagePath === '/' + backgroundInfo.page.replace(/^\/+/, '')) ||
    (() => {
      try {
        return !!api.extension && typeof api.extension.getBackgroundPage === 'function' &&
          api.extension.getBackgroundPage() === global;
      } catch (e) {
        return false;
      }
    })()));

  // Every namespace and its events stay referenced, and each namespace is a plain data member.
  for (const name of memberNames(api)) {
    let space;
    try {
      space = api[name];
    } catch (e) {
      continue;
    }
    if (!isObject(space)) continue;
    kept.add(space);
    const d = Object.getOwnPropertyDescriptor(api, name);
    if (!d || d.get) put(api, name, space);
    for (const member of memberNames(space)) {
      if (!/^on[A-Z]/.test(member) && !['local', 'sync', 'session', 'managed'].includes(member)) continue;
      try {
        if (isObject(space[member])) kept.add(space[member]);
      } catch (e) {
      }
    }
  }

  if (worker) installStaticRoutes();
  if (!inContent) installChromeIdentity();
  if (worker) installImportGuard();

  // The verdict channel: the extension's own ends tell each other whether they answer a message.
  const endId = Math.random().toString(36).slice(2);
  const me = background ? 'worker' : endId;
  const peers = new Set();
  const verdicts = new Map();  // message text -> {at, worker, pages: Map(id -> verdict)}
  let listening = false;
  let channel = null;
  // When this page last heard its background, by an answer or by anything it sent: a background that keeps
  // sending is busy, not lost, however late it answers.
  let workerHeardAt = 0;
  const backgroundPaths = ['/_generated_service_worker.html', '/_generated_background_page.html'];
  if (typeof backgroundInfo.page === 'string') backgroundPaths.push('/' + backgroundInfo.page.replace(/^\/+/, ''));
  const fromBackground = (sender) => {
    if (!isObject(sender) || typeof sender.url !== 'string' || !sender.url.startsWith(baseUrl)) return false;
    const path = '/' + sender.url.slice(baseUrl.length).split(/[?#]/)[0];
    return backgroundPaths.includes(path);
  };
  // The worker's verdicts are heard only in the extension's pages, each of which says it is there: with
  // none open, each would cost the browser a trip for nobody. They are kept a while and told once the
  // first page appears, so a page that arrives with a message misses none.
  const pagesThere = new Set();
  let untold = [];
  if (!inContent && !embedded && typeof BroadcastChannel === 'function') {
    try {
      channel = new BroadcastChannel('varnel-messages');
      channel.onmessage = (e) => heardOnChannel(e.data);
    } catch (e) {
      channel = null;
    }
  }
  function tell(post) {
    if (!channel) return;
    if (background && typeof post.key === 'string' && pagesThere.size === 0) {
      while (untold.length && (untold.length >= 200 || post.at - untold[0].at > 30000)) untold.shift();
      untold.push(post);
      return;
    }
    try {
      channel.postMessage(post);
    } catch (e) {
    }
  }
  function record(post) {
    const entry = verdicts.get(post.key) || {at: post.at, worker: undefined, pages: new Map()};
    entry.at = Math.max(entry.at, post.at);
    if (post.from === 'worker') entry.worker = post.verdict;
    else entry.pages.set(post.from, post.verdict);
    verdicts.delete(post.key);
    verdicts.set(post.key, entry);
    const now = Date.now();
    for (const [key, old] of verdicts) {
      if (now - old.at <= 30000) break;
      verdicts.delete(key);
    }
  }
  function heardOnChannel(post) {
    if (!isObject(post) || post.from === me) return;
    if (post.from === 'worker') workerHeardAt = Date.now();
    if (post.from !== 'worker' && typeof post.from === 'string') {
      if (post.left) pagesThere.delete(post.from);
      else pagesThere.add(post.from);
      if (pagesThere.size && untold.length) {
        const now = Date.now();
        const waiting = untold;
        untold = [];
        for (const old of waiting) if (now - old.at <= 30000) tell(old);
      }
    }
    if (post.there || post.left) return;
    if (post.hello) {
      const known = peers.has(post.from);
      peers.add(post.from);
      if (!known && listening && !background) tell({hello: true, from: me, where: pagePath});
    } else if (post.bye) {
      peers.delete(post.from);
    } else if (post.roll) {
      if (listening && !background) tell({here: true, from: me, to: post.from});
      else if (!background) tell({there: true, from: me});
    } else if (typeof post.key === 'string') {
      if (post.from !== 'worker') peers.add(post.from);
      record(post);
    }
  }
  function verdictKey(message) {
    try {
      const text = JSON.stringify(message);
      return typeof text === 'string' && text.length < 4000 ? text : null;
    } catch (e) {
      return null;
    }
  }
  function tellVerdict(message, verdict, heard) {
    const key = verdictKey(message);
    if (key === null || !channel) return;
    const post = {key, from: me, verdict, heard, at: Date.now()};
    record(post);
    tell(post);
  }

  // Our engine takes an answer only from a listener that gives one or promises one, so a page that
  // passes on a message simply says so; nobody has to wait for it.
  let ownTabId;
  function dispatchMessage(gathered, message, sender, sendResponse) {
    if (!background && !inContent && fromBackground(sender)) workerHeardAt = Date.now();
    let answered = false;
    const respond = (value) => {
      if (answered) return;
      answered = true;
      try {
        sendResponse(value);
      } catch (e) {
      }
    };
    if (isObject(message) && message.__varnelPing === true) {
      if (!background) return false;
      respond('pong');
      return false;
    }
    if (isObject(message) && message.__varnelUserScript === true) {
      const router = global.__varnelUserScriptMessage;
      const keep = typeof router === 'function' && router(message.message, sender, respond);
      return !!keep && !answered;
    }
    if (isObject(message) && isObject(message.__varnelToFrame)) {
      const {tabId, urls, message: inner} = message.__varnelToFrame;
      if (!embedded || !Array.isArray(urls) || !urls.includes(where.href)) return false;
      const run = () => {
        if (ownTabId !== tabId) {
          respond(undefined);
          return;
        }
        if (!runListeners(gathered, inner, sender, respond)) respond(undefined);
      };
      if (ownTabId !== undefined) {
        run();
      } else {
        Promise.resolve(api.tabs && api.tabs.getCurrent ? api.tabs.getCurrent() : undefined)
          .then((tab) => {
            ownTabId = tab ? tab.id : null;
          }, () => {
            ownTabId = null;
          })
          .then(run);
      }
      return !answered;
    }
    if (isObject(message) && isObject(message.__varnelCall)) {
      if (!background) return false;
      answerCall(message.__varnelCall, sender).then(respond);
      return true;
    }
    const kept = runListeners(gathered, message, sender, respond);
    if (!inContent) tellVerdict(message, kept || answered ? 'answers' : 'passes', true);
    return kept && !answered;
  }
  // Runs every listener; true when one answered or keeps the channel for a later answer.
  function runListeners(gathered, message, sender, respond) {
    let keep = false;
    let answered = false;
    const once = (value) => {
      answered = true;
      respond(value);
    };
    for (const listener of Array.from(gathered)) {
      let result;
      try {
        result = listener(message, sender, once);
      } catch (e) {
        reportLater(e);
        continue;
      }
      if (result === true) {
        keep = true;
      } else if (result && typeof result.then === 'function') {
        keep = true;
        result.then((value) => once(value), () => once(undefined));
      }
    }
    return keep || answered;
  }
  // A call an extension page framed in a website asks the background to make for it.
  function answerCall(request, sender) {
    const space = String(request.space);
    const method = String(request.method);
    const fromOwnPage = sender && typeof sender.url === 'string' && (sender.url + '/').startsWith(baseUrl);
    if (!fromOwnPage) return Promise.resolve({error: 'chrome.' + space + " isn't available to content scripts"});
    if (space === 'tabs' && method === 'getCurrent') return Promise.resolve({value: sender.tab});
    const target = api[space];
    if (!target || typeof target[method] !== 'function')
      return Promise.resolve({error: 'chrome.' + space + '.' + method + " isn't available"});
    return Promise.resolve()
      .then(() => target[method](...(Array.isArray(request.args) ? request.args : [])))
      .then((value) => ({value}), (e) => ({error: e && e.message !== undefined ? e.message : String(e)}));
  }
  // The extension's listeners gathered behind one listener of the engine's, there only while the extension
  // listens: our engine tells a sender that nobody listens by counting its listeners, and lets a worker add
  // its first one at any time.
  function gather(eventName, announce) {
    const target = runtime[eventName];
    if (!target || typeof target.addListener !== 'function') return;
    const add = target.addListener.bind(target);
    const remove = target.removeListener.bind(target);
    const gathered = new Set();
    let registered = false;
    const dispatcher = (message, sender, sendResponse) => dispatchMessage(gathered, message, sender, sendResponse);
    const register = () => {
      if (registered) return;
      try {
        add(dispatcher);
        registered = true;
      } catch (e) {
      }
    };
    put(target, 'addListener', (listener) => {
      if (typeof listener !== 'function') return;
      const first = gathered.size === 0;
      gathered.add(listener);
      register();
      if (first && announce && !background) {
        listening = true;
        tell({hello: true, from: me, where: pagePath});
      }
    });
    put(target, 'removeListener', (listener) => {
      if (!gathered.delete(listener) || gathered.size) return;
      if (registered) {
        try {
          remove(dispatcher);
        } catch (e) {
        }
        registered = false;
      }
      if (announce && !background) {
        listening = false;
        tell({bye: true, from: me});
      }
    });
    put(target, 'hasListener', (listener) => gathered.has(listener));
    put(target, 'hasListeners', () => gathered.size > 0);
  }
  if (!inContent) {
    gather('onMessage', true);
    gather('onMessageExternal', false);
    // A worker that starts (again) asks who is there.
    tell(background ? {roll: true, from: me} : {there: true, from: me});
    if (typeof addEventListener === 'function')
      addEventListener('pagehide', () => {
        if (listening) tell({bye: true, from: me});
        if (!background) tell({left: true, from: me});
      });
  }

  const engineSendMessage = runtime.sendMessage;
  const engineConnect = runtime.connect;
  for (const name of memberNames(runtime)) {
    if (name === 'constructor' || /^on[A-Z]/.test(name)) continue;
    const d = lookup(runtime, name);
    if (d && typeof d.value === 'function') put(runtime, name, d.value.bind(runtime));
  }

  if (inContent) return;

  // Below: the extension's own pages and its background only.

  // The worker check: a background can be lost without the engine knowing, and then every message to it
  // goes unanswered. A page that has heard nothing from it for a while pings it, has the browser wake it,
  // and asks for a restart when it stays silent. The message that set the check off never waits for it.
  const declaresBackground = typeof backgroundInfo.service_worker === 'string' || typeof backgroundInfo.page === 'string' ||
    (Array.isArray(backgroundInfo.scripts) && backgroundInfo.scripts.length > 0);
  let workerChecking = false;
  const workerHeard = () => {
    workerHeardAt = Date.now();
  };
  function pingWorker() {
    return new Promise((resolve) => {
      const late = later(() => resolve('late'), 15000);
      let sent;
      try {
        sent = Promise.resolve(engineSendMessage.call(api.runtime, {__varnelPing: true}));
      } catch (e) {
        sent = Promise.reject(e);
      }
      sent.then((answer) => resolve(answer), () => resolve(undefined)).finally(() => Native.clearTimeout.call(global, late));
    });
  }
  function checkWorker() {
    if (background || !declaresBackground || workerChecking || Date.now() - workerHeardAt < 5000) return;
    workerChecking = true;
    const startedAt = Date.now();
    const pause = (ms) => new Promise((resolve) => later(resolve, ms));
    const settled = (answer) => answer === 'pong' || workerHeardAt >= startedAt;
    (async () => {
      let answer = await pingWorker();
      for (let tries = 0; tries < 2 && !settled(answer); tries++) {
        await pause(1000);
        answer = await pingWorker();
      }
      if (!settled(answer)) {
        await native('background.wake', []).catch(() => {});
        await pause(1000);
        answer = await pingWorker();
      }
      if (settled(answer)) {
        workerHeard();
        return;
      }
      if (verbose) native('debug.error', ['worker check: ' + String(answer) + ' from ' + pagePath]).catch(() => {});
      // The browser keeps a background that called it while this page waited: busy, not hung.
      native('background.revive', [(Date.now() - startedAt) / 1000]).catch(() => {});
    })().catch(reportLater).finally(() => {
      workerChecking = false;
    });
  }

  runtime.sendMessage && put(runtime, 'sendMessage', function (...given) {
    const callback = takeCallback(given);
    const message = typeof given[0] === 'string' && given.length > 1 ? given[1] : given[0];
    tellVerdict(message, 'passes', false);
    checkWorker();
    let promise;
    try {
      promise = Promise.resolve(engineSendMessage.apply(api.runtime, given));
    } catch (e) {
      promise = Promise.reject(e);
    }
    promise.then((reply) => {
      if (reply !== undefined) workerHeard();
    }, () => {});
    if (!callback) return promise;
    promise.then((reply) => {
      if (reply === undefined) withLastError(new Error(noResponse), callback);
      else callback(reply);
    }, (error) => withLastError(error, callback)).catch(reportLater);
    return undefined;
  });

  // A tab's answer may also come from the extension's own pages framed in it, which our engine's tab
  // messages do not reach: the background hands the message to them through the runtime.
  if (background && isObject(api.tabs) && typeof api.tabs.sendMessage === 'function') {
    const engineTabSend = api.tabs.sendMessage;
    const framedPages = (tabId, options) => {
      const navigation = api.webNavigation;
      if (!isObject(navigation) || typeof navigation.getAllFrames !== 'function') return Promise.resolve([]);
      return Promise.resolve(navigation.getAllFrames({tabId})).then((frames) => (Array.isArray(frames) ? frames : [])
        .filter((f) => typeof f.url === 'string' && f.url.startsWith(baseUrl) && f.frameId !== 0 &&
          (!isObject(options) || typeof options.frameId !== 'number' || f.frameId === options.frameId))
        .map((f) => f.url), () => []);
    };
    put(api.tabs, 'sendMessage', (tabId, message, options, callback) => {
      if (typeof options === 'function') {
        callback = options;
        options = undefined;
      }
      const direct = Promise.resolve()
        .then(() => engineTabSend.apply(api.tabs, options === undefined ? [tabId, message] : [tabId, message, options]))
        .then((value) => ({value}), (error) => ({error}));
      const framed = framedPages(tabId, options).then((urls) => (urls.length
        ? Promise.resolve(engineSendMessage.call(api.runtime, {__varnelToFrame: {tabId, urls, message}})) : undefined))
        .catch(() => undefined);
      const result = new Promise((resolve, reject) => {
        let left = 2;
        let failed = null;
        const settled = () => {
          if (--left) return;
          if (failed) reject(failed);
          else resolve(undefined);
        };
        direct.then((outcome) => {
          if (outcome.error) failed = outcome.error;
          else if (outcome.value !== undefined) resolve(outcome.value);
          settled();
        });
        framed.then((value) => {
          if (value !== undefined) resolve(value);
          settled();
        });
      });
      if (typeof callback !== 'function') return result;
      result.then((value) => {
        if (value === undefined) withLastError(new Error(noReceiver), callback);
        else callback(value);
      }, (error) => withLastError(error, callback)).catch(reportLater);
      return undefined;
    });
  }

  // Ports between two of the extension's own ends carry numbered messages; one seen before is dropped.
  const numberedPorts = new WeakMap();
  function numbered(port) {
    if (!isObject(port) || !isObject(port.onMessage)) return port;
    if (numberedPorts.has(port)) return numberedPorts.get(port);
    numberedPorts.set(port, port);
    const id = Math.random().toString(36).slice(2);
    let count = 0;
    const lastHeard = new Map();
    const listeners = new Set();
    const incoming = port.onMessage;
    const post = port.postMessage;
    incoming.addListener((message, ...rest) => {
      if (isObject(message) && Array.isArray(message.__varnelPort)) {
        const [from, number] = message.__varnelPort;
        if (!(number > (lastHeard.get(from) || 0))) return;
        lastHeard.set(from, number);
        message = message.message;
      }
      fire(listeners, [message, ...rest]);
    });
    const set = (target, key, value) => Object.defineProperty(target, key, {value, configurable: true, writable: true});
    set(incoming, 'addListener', (listener) => {
      if (typeof listener === 'function') listeners.add(listener);
    });
    set(incoming, 'removeListener', (listener) => listeners.delete(listener));
    set(incoming, 'hasListener', (listener) => listeners.has(listener));
    set(incoming, 'hasListeners', () => listeners.size > 0);
    set(port, 'postMessage', (message) => post.call(port, {__varnelPort: [id, ++count], message}));
    return port;
  }
  const fromOurselves = (port) => {
    const url = port && port.sender && port.sender.url;
    return typeof url === 'string' && (url + '/').startsWith(baseUrl);
  };
  if (typeof engineConnect === 'function') {
    put(runtime, 'connect', (...given) => {
      const port = engineConnect.apply(api.runtime, given);
      if (typeof given[0] === 'string' && given[0] !== runtime.id) return port;
      checkWorker();
      if (isObject(port) && isObject(port.onMessage) && typeof port.onMessage.addListener === 'function')
        port.onMessage.addListener(workerHeard);
      return numbered(port);
    });
  }

  // Listeners a worker adds after it started: the engine may refuse them, so one listener added at once
  // for every event the extension's code mentions hands events on to them.
  if (background) {
    for (const spaceName of memberNames(api)) {
      if (spaceName === 'webRequest') continue;
      const space = api[spaceName];
      if (!isObject(space)) continue;
      for (const name of memberNames(space)) {
        if (!/^on[A-Z]/.test(name)) continue;
        // Our engine counts onConnect's listeners to tell whether anybody took a port.
        if (spaceName === 'runtime' && (name.startsWith('onMessage') || name === 'onConnect')) continue;
        const target = space[name];
        if (!isObject(target) || typeof target.addListener !== 'function' || target.listeners instanceof Set) continue;
        lateListeners(target, mentionedEvents.has(spaceName + '.' + name));
      }
    }
  }
  function lateListeners(target, mentioned) {
    const add = target.addListener.bind(target);
    const remove = typeof target.removeListener === 'function' ? target.removeListener.bind(target) : () => {};
    const has = typeof target.hasListener === 'function' ? target.hasListener.bind(target) : () => false;
    const late = new Set();
    if (mentioned) {
      try {
        add((...args) => {
          let result;
          for (const listener of Array.from(late)) {
            try {
              const r = listener(...args);
              if (r !== undefined) result = r;
            } catch (e) {
              reportLater(e);
            }
          }
          return result;
        });
      } catch (e) {
      }
    }
    put(target, 'addListener', (listener, ...rest) => {
      try {
        return add(listener, ...rest);
      } catch (e) {
        if (!/startup/i.test(String(e && e.message))) throw e;
        if (typeof listener === 'function') late.add(listener);
        return undefined;
      }
    });
    put(target, 'removeListener', (listener) => {
      late.delete(listener);
      try {
        remove(listener);
      } catch (e) {
      }
    });
    put(target, 'hasListener', (listener) => late.has(listener) || !!has(listener));
  }

  wrapListeners(runtime.onConnect, (listener) => (port, ...rest) => listener(fromOurselves(port) ? numbered(port) : port, ...rest));

  // A second install in one run of the browser is an update to the extension.
  if (background) {
    let loadedBefore = null;
    wrapListeners(runtime.onInstalled, (listener) => (details, ...rest) => {
      if (!isObject(details) || details.reason !== 'install') return listener(details, ...rest);
      if (!loadedBefore) loadedBefore = native('background.loadedBefore', []).then((v) => !!v, () => false);
      loadedBefore.then((again) => {
        listener(again ? Object.assign({}, details, {reason: 'update', previousVersion: manifest.version}) : details, ...rest);
      }).catch(reportLater);
      return undefined;
    });
  }

  // Errors go to the browser, which lists them for the extension.
  const reportError = (text) => {
    native('debug.error', [String(text).slice(0, 2000)]).catch(() => {});
  };
  if (typeof addEventListener === 'function') {
    addEventListener('error', (e) => {
      const file = String(e.filename || '').split('/').slice(3).join('/');
      reportError((e.message || 'error') + ' @ ' + file + ':' + e.lineno);
    });
    addEventListener('unhandledrejection', (e) => {
      const reason = e.reason;
      const described = isObject(reason) && (reason.message !== undefined || reason.stack !== undefined);
      reportError('unhandled: ' + (described ? reason.message + ' — ' + reason.stack : reason));
    });
    if (verbose && global.console) {
      let told = 0;
      const describe = (v) => {
        if (v instanceof Error) return v.message + ' — ' + v.stack;
        if (typeof v === 'string') return v;
        try {
          return JSON.stringify(v);
        } catch (e) {
          return String(v);
        }
      };
      for (const level of ['error', 'warn']) {
        const original = console[level];
        if (typeof original !== 'function') continue;
        console[level] = function (...args) {
          const result = original.apply(this, args);
          if (told < 60) {
            told++;
            reportError('console.' + level + ': ' + args.map(describe).join(' '));
          }
          return result;
        };
      }
    }
  }
