// A Manifest V3 background service worker runs in this hidden page (workers cannot be registered on the
// extension scheme), so the page gets the parts of a worker's global that such scripts use: importScripts
// loading synchronously from the extension, skipWaiting, clients and registration, and the install and
// activate events once the worker script has run.
(() => {
  const me = document.currentScript;
  const nonce = me.nonce;
  me.nonce = '';
  const workerUrl = new URL(me.dataset.worker, location.href).href;
  const moduleWorker = me.dataset.module === 'true';

  const load = (url) => {
    const request = new XMLHttpRequest();
    request.open('GET', url, false);
    try {
      request.send();
    } catch (e) {
      request.failed = true;
    }
    if (request.failed || request.status !== 200)
      throw new DOMException(`Failed to execute 'importScripts' on 'WorkerGlobalScope': The script at '${url}' failed to load.`, 'NetworkError');
    return request.responseText;
  };

  // An inline script with the page's nonce runs at once when it is inserted; its uncaught error is
  // caught here and thrown to the caller, as importScripts does.
  const run = (url, code) => {
    const script = document.createElement('script');
    script.nonce = nonce;
    script.text = `${code}\n//# sourceURL=${url}`;
    let failed = false;
    let error;
    const catcher = (event) => {
      failed = true;
      error = event.error;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    window.addEventListener('error', catcher, true);
    try {
      (document.head || document.documentElement).appendChild(script);
    } finally {
      window.removeEventListener('error', catcher, true);
      script.remove();
    }
    if (failed) throw error;
  };

  const importScripts = function importScripts(...urls) {
    if (moduleWorker) throw new TypeError("Module scripts don't support importScripts().");
    const resolved = urls.map((url) => new URL(String(url), workerUrl).href);
    // A worker runs only the extension's own code, never code fetched from a site.
    const own = new URL(workerUrl).origin;
    for (const url of resolved)
      if (new URL(url).origin !== own)
        throw new DOMException(`Failed to execute 'importScripts' on 'WorkerGlobalScope': The script at '${url}' failed to load.`, 'NetworkError');
    const sources = resolved.map(load);
    resolved.forEach((url, i) => run(url, sources[i]));
  };

  const define = (name, value) =>
    Object.defineProperty(window, name, {value, writable: true, configurable: true, enumerable: false});
  define('importScripts', importScripts);
  define('skipWaiting', () => Promise.resolve());
  define('clients', {
    claim: () => Promise.resolve(),
    matchAll: () => Promise.resolve([]),
    get: () => Promise.resolve(undefined),
  });
  define('registration', {scope: `${location.origin}/`, active: {scriptURL: workerUrl, state: 'activated'}});

  const lifecycle = (type) => {
    const event = new Event(type);
    event.waitUntil = () => {};
    window.dispatchEvent(event);
  };
  window.addEventListener('load', () => {
    lifecycle('install');
    lifecycle('activate');
  }, {once: true});
})();
