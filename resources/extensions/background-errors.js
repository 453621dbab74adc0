// Uncaught errors of an extension's background go to the browser, which lists them for the extension;
// one before the page has loaded means its background could not start.
(() => {
  const post = window.webkit.messageHandlers.tolvaBackground;
  const tell = (message, source, line, column) => {
    try {
      post.postMessage({message: String(message), source: String(source || ''), line: line || 0, column: column || 0,
                        starting: document.readyState !== 'complete'});
    } catch (e) {
    }
  };
  window.addEventListener('error', (event) => {
    const message = event.error && event.error.message !== undefined ? `Uncaught ${event.error.name}: ${event.error.message}` : event.message;
    tell(message, event.filename, event.lineno, event.colno);
  });
  // Once the page has loaded, its scripts have run: the background is up. Messages keep their order, so
  // an error while starting arrives before this.
  window.addEventListener('load', () => {
    try {
      post.postMessage({started: true});
    } catch (e) {
    }
  }, {once: true});
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason;
    tell(`Uncaught (in promise) ${reason && reason.message !== undefined ? reason.message : reason}`, '', 0, 0);
  });
})();
