// The shim put in front of every script of an extension: Chrome APIs our engine lacks, answered by the
// browser through runtime.sendNativeMessage("tolva"). The files of this folder are joined in name order.
(() => {
  const events = new Set(__VARNEL_EVENTS__);
  const scripts = new Set(__VARNEL_SCRIPTS__);
  const chromeVersion = "__VARNEL_CHROME__";
  const verbose = __VARNEL_VERBOSE__;
  void events, scripts, chromeVersion, verbose;
})();
