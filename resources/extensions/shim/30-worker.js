  // Services Chrome's extension workers have. Our engine runs the worker in a hidden page whose own
  // WebSocket and ports work, so only what that page lacks is supplied here.

  // requestIdleCallback and cancelIdleCallback, over the engine's when it has one, else over a short timer.
  function installIdleCallbacks() {
    if (typeof global.requestIdleCallback === 'function' && typeof global.cancelIdleCallback === 'function') return;
    const engineRequest = typeof global.requestIdleCallback === 'function' ? global.requestIdleCallback.bind(global) : null;
    const engineCancel = typeof global.cancelIdleCallback === 'function' ? global.cancelIdleCallback.bind(global) : null;
    const requests = new Map();
    let next = 0;
    const requestIdleCallback = (callback, options) => {
      const id = ++next;
      const entry = {};
      requests.set(id, entry);
      if (engineRequest) {
        entry.engine = engineRequest((deadline) => {
          if (!requests.delete(id)) return;
          callback(deadline);
        }, options);
      } else {
        entry.timer = Native.setTimeout.call(global, () => {
          requests.delete(id);
          const started = Date.now();
          callback({didTimeout: false, timeRemaining: () => Math.max(0, 50 - (Date.now() - started))});
        }, 1);
      }
      return id;
    };
    const cancelIdleCallback = (id) => {
      const entry = requests.get(id);
      if (!entry) {
        if (engineCancel) engineCancel(id);
        return;
      }
      requests.delete(id);
      if (entry.timer !== undefined) Native.clearTimeout.call(global, entry.timer);
      if (entry.engine !== undefined && engineCancel) engineCancel(entry.engine);
    };
    for (const [name, value] of [['requestIdleCallback', requestIdleCallback], ['cancelIdleCallback', cancelIdleCallback]]) {
      try {
        Object.defineProperty(global, name, {value, writable: true, configurable: true, enumerable: false});
      } catch (e) {
      }
    }
  }

  function installStaticRoutes() {
    if (typeof InstallEvent === 'function' && typeof InstallEvent.prototype.addRoutes !== 'function')
      put(InstallEvent.prototype, 'addRoutes', () => Promise.resolve());
  }

  // Extensions read the user agent to decide what they run on: the extension's pages and its worker see
  // Chrome's, on the system the browser really runs on. The browser gives the worker that user agent
  // itself (so its requests and WebSockets send it too); it then gets the rest of Chrome's identity.
  function installChromeIdentity() {
    const nav = global.navigator;
    if (!nav || typeof nav.userAgent !== 'string') return;
    const current = nav.userAgent;
    const given = current.endsWith(' Chrome/' + chromeVersion + ' Safari/537.36') && nav.vendor !== 'Google Inc.';
    if (current.includes(' Chrome/') && !given) return;
    const userAgent = given ? current : current.replace(/ Version\/[\d.]+.*$/, '').replace(/ Safari\/[\d.]+$/, '') +
      ' Chrome/' + chromeVersion + ' Safari/537.36';
    const major = chromeVersion.split('.')[0];
    const prototype = Object.getPrototypeOf(nav);
    const getter = (name, get) => {
      try {
        Object.defineProperty(prototype, name, {get, configurable: true, enumerable: true});
      } catch (e) {
      }
    };
    getter('userAgent', () => userAgent);
    getter('appVersion', () => userAgent.replace(/^Mozilla\//, ''));
    getter('vendor', () => 'Google Inc.');
    if ('userAgentData' in nav) return;
    const mac = /Mac OS X/.test(current);
    const platform = mac ? 'macOS' : (/Windows/.test(current) ? 'Windows' : 'Linux');
    const macVersion = /Mac OS X (\d+)(?:[_.](\d+))?(?:[_.](\d+))?/.exec(current);
    const platformVersion = macVersion ? [macVersion[1], macVersion[2] || '0', macVersion[3] || '0'].join('.')
      : (mac ? '10.15.7' : '');
    const brands = () => [{brand: 'Chromium', version: major}, {brand: 'Google Chrome', version: major},
      {brand: 'Not.A/Brand', version: '99'}];
    const low = () => ({brands: brands(), mobile: false, platform});
    const high = {
      architecture: /arm|aarch64/i.test(current) ? 'arm' : 'x86',
      bitness: '64',
      model: '',
      platformVersion,
      wow64: false,
      fullVersionList: () => brands().map((b) => ({brand: b.brand, version: b.version === major ? chromeVersion : '99.0.0.0'})),
      uaFullVersion: chromeVersion,
    };
    const data = Object.assign(low(), {
      getHighEntropyValues(hints) {
        const out = low();
        for (const hint of Array.isArray(hints) ? hints : []) {
          if (!Object.prototype.hasOwnProperty.call(high, hint)) continue;
          out[hint] = typeof high[hint] === 'function' ? high[hint]() : high[hint];
        }
        return Promise.resolve(out);
      },
      toJSON: () => low(),
    });
    getter('userAgentData', () => data);
  }

  // importScripts of a file the extension does not ship fails at once, as in Chrome; an empty one is skipped.
  function installImportGuard() {
    const original = global.importScripts;
    if (typeof original !== 'function') return;
    const shipped = new Set();
    const empty = new Set();
    for (const entry of shippedScripts) {
      if (entry.startsWith('-')) empty.add(entry.slice(1));
      else shipped.add(entry);
    }
    const importScripts = function importScripts(...urls) {
      const load = [];
      for (const url of urls) {
        let resolved;
        try {
          resolved = new Native.URL(String(url), where.href);
        } catch (e) {
          load.push(url);
          continue;
        }
        if (!resolved.href.startsWith(baseUrl)) {
          load.push(resolved.href);
          continue;
        }
        let path;
        try {
          path = decodeURIComponent(resolved.pathname);
        } catch (e) {
          path = resolved.pathname;
        }
        if (empty.has(path)) continue;
        if (!shipped.has(path)) {
          throw new Native.DOMException("Failed to execute 'importScripts' on 'WorkerGlobalScope': The script at '" +
            resolved.href + "' failed to load.", 'NetworkError');
        }
        load.push(resolved.href);
      }
      if (load.length) original.apply(this, load);
    };
    try {
      Object.defineProperty(global, 'importScripts', {value: importScripts, writable: true, configurable: true, enumerable: false});
    } catch (e) {
    }
  }

  // The browser never pushes idle news: the first listener starts a poll that lasts as long as the context.
  function idleWatcher() {
    let detection = 60;
    let last = 'active';
    let timer = null;
    const changed = event();
    const add = changed.addListener;
    const poll = () => {
      native('idle.queryState', [detection]).then((state) => {
        if (state === last) return;
        last = state;
        fire(changed.listeners, [state]);
      }, () => {});
    };
    changed.addListener = (listener) => {
      add(listener);
      if (timer === null && changed.listeners.size) timer = Native.setInterval.call(global, poll, 15000);
    };
    return {
      onStateChanged: changed,
      setDetectionInterval(seconds) {
        detection = Math.max(15, typeof seconds === 'number' && !Number.isNaN(seconds) ? seconds : 60);
      },
    };
  }

  // The extension's .wasm files may come without their type: those are compiled whole instead of streamed.
  if (typeof WebAssembly === 'object' && WebAssembly) {
    for (const [name, whole] of [['instantiateStreaming', 'instantiate'], ['compileStreaming', 'compile']]) {
      const streaming = WebAssembly[name];
      if (typeof streaming !== 'function') continue;
      put(WebAssembly, name, async (source, imports) => {
        const response = await source;
        if (response && /^(chrome|webkit)-extension:/.test(String(response.url))) {
          const bytes = await response.arrayBuffer();
          return whole === 'instantiate' ? WebAssembly.instantiate(bytes, imports) : WebAssembly.compile(bytes);
        }
        return whole === 'instantiate' ? streaming.call(WebAssembly, response, imports) : streaming.call(WebAssembly, response);
      });
    }
  }
