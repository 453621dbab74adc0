  // Members the engine has but answers differently from Chrome, wrapped so that Chrome's answers come out.
  const permissionList = Array.isArray(manifest.permissions) ? manifest.permissions : [];
  const declaresTabs = permissionList.includes('tabs');

  // The popup is a page of its own, without a place in the row: Chrome gives it no current tab.
  const popupPath = (() => {
    const action = isObject(manifest.action) ? manifest.action : manifest.browser_action;
    const path = isObject(action) && typeof action.default_popup === 'string' ? action.default_popup : '';
    if (!path || !Native.URL) return null;
    try {
      return new Native.URL(path, baseUrl).pathname;
    } catch (e) {
      return null;
    }
  })();
  let isPopup = !background && popupPath !== null && popupPath === pagePath;

  // Tabs as Chrome describes them: each has a group, and with "tabs" its address and title.
  function tabsIn(value, out) {
    if (Array.isArray(value)) {
      for (const one of value) tabsIn(one, out);
    } else if (isObject(value)) {
      if (Array.isArray(value.tabs)) tabsIn(value.tabs, out);
      if (typeof value.id === 'number' && typeof value.index === 'number') out.push(value);
    }
    return out;
  }
  const undescribed = (tabs) => (declaresTabs ? tabs.filter((t) => t.url === undefined && t.index >= 0) : []);
  function mendNow(value) {
    const tabs = tabsIn(value, []);
    for (const tab of tabs) {
      if (tab.groupId === undefined) tab.groupId = -1;
    }
    return undescribed(tabs);
  }
  function mendTabs(value) {
    const missing = mendNow(value);
    if (!missing.length) return Promise.resolve(value);
    return native('tabs.describe', [missing.map((t) => t.index)]).then((described) => {
      if (!Array.isArray(described)) return value;
      missing.forEach((tab, i) => {
        const d = described[i];
        if (!isObject(d)) return;
        if (d.url !== undefined) tab.url = d.url;
        if (tab.title === undefined && d.title !== undefined) tab.title = d.title;
      });
      return value;
    }, () => value);
  }
  function mendResults(target, names) {
    if (!isObject(target)) return;
    for (const name of names) {
      const original = target[name];
      if (typeof original !== 'function') continue;
      put(target, name, function (...given) {
        const callback = takeCallback(given);
        return settle(Promise.resolve().then(() => original.apply(target, given)).then(mendTabs), callback);
      });
    }
  }
  function mendListeners(target, position) {
    wrapListeners(target, (listener) => (...args) => {
      if (!mendNow(args[position]).length) return listener(...args);
      mendTabs(args[position]).then(() => listener(...args)).catch(reportLater);
      return undefined;
    });
  }

  if (isObject(api.tabs) && typeof api.tabs.getCurrent === 'function' && !embedded && !background) {
    const engineGetCurrent = api.tabs.getCurrent;
    const current = () => Promise.resolve(engineGetCurrent.call(api.tabs)).then((tab) => {
      if (!isObject(tab)) return tab;
      isPopup = !(typeof tab.index === 'number' && tab.index >= 0 && tab.index < 1000000);
      return isPopup ? undefined : tab;
    });
    current().catch(() => {});
    put(api.tabs, 'getCurrent', (...given) => settle(current().then(mendTabs), takeCallback(given)));
  }
  if (isObject(api.extension) && typeof api.extension.getViews === 'function') {
    const engineViews = api.extension.getViews;
    put(api.extension, 'getViews', (properties) => {
      const query = isObject(properties) ? properties : {};
      let views = Array.from(engineViews.call(api.extension, query) || []);
      if (isPopup) {
        if (query.type === 'tab') views = views.filter((v) => v !== global);
        else if ((query.type === undefined || query.type === 'popup') && !views.includes(global)) views.push(global);
      }
      return views;
    });
  }
  mendResults(api.tabs, ['query', 'get', 'create', 'update', 'duplicate', 'move', 'reload']);
  mendResults(api.windows, ['get', 'getAll', 'getCurrent', 'getLastFocused', 'create']);
  if (isObject(api.tabs)) {
    mendListeners(api.tabs.onCreated, 0);
    mendListeners(api.tabs.onUpdated, 2);
  }
  if (isObject(api.action)) mendListeners(api.action.onClicked, 0);
  for (const space of ['contextMenus', 'menus', 'commands']) {
    if (isObject(api[space])) mendListeners(api[space][space === 'commands' ? 'onCommand' : 'onClicked'], 1);
  }

  // Permission names the engine does not know are the browser's to grant, or simply not held.
  const enginePermissions = new Set(['activeTab', 'alarms', 'clipboardWrite', 'contextMenus', 'cookies', 'declarativeNetRequest',
    'declarativeNetRequestFeedback', 'declarativeNetRequestWithHostAccess', 'menus', 'nativeMessaging', 'scripting', 'storage',
    'tabs', 'unlimitedStorage', 'webNavigation', 'webRequest']);
  const browserPermissions = new Set(['bookmarks', 'history', 'downloads', 'downloads.open', 'downloads.shelf', 'downloads.ui',
    'tabGroups', 'sidePanel', 'offscreen', 'notifications', 'tts', 'fontSettings', 'management', 'identity', 'identity.email',
    'idle', 'power', 'privacy', 'browsingData', 'sessions', 'topSites', 'search', 'system.cpu', 'system.memory',
    'system.storage', 'system.display', 'readingList', 'contentSettings', 'proxy', 'favicon', 'clipboardRead',
    'geolocation', 'userScripts']);
  function splitPermissions(request) {
    const names = isObject(request) && Array.isArray(request.permissions) ? request.permissions : [];
    const origins = isObject(request) && Array.isArray(request.origins) ? request.origins : [];
    return {
      engine: names.filter((n) => enginePermissions.has(n)),
      browser: names.filter((n) => browserPermissions.has(n)),
      foreign: names.filter((n) => !enginePermissions.has(n) && !browserPermissions.has(n)),
      origins,
    };
  }
  if (isObject(api.permissions)) {
    const p = api.permissions;
    const engine = {};
    for (const name of ['contains', 'request', 'getAll', 'remove']) engine[name] = typeof p[name] === 'function' ? p[name].bind(p) : null;
    const granted = () => native('permissions.granted', []).then(
      (list) => new Set(permissionList.concat(Array.isArray(list) ? list : [])), () => new Set(permissionList));
    const askEngine = (name, parts) => {
      if (!parts.engine.length && !parts.origins.length) return Promise.resolve(true);
      if (!engine[name]) return Promise.resolve(false);
      return Promise.resolve(engine[name]({permissions: parts.engine, origins: parts.origins}));
    };
    put(p, 'contains', chromeStyle(async (request) => {
      const parts = splitPermissions(request);
      if (parts.foreign.length) return false;
      if (parts.browser.length) {
        const held = await granted();
        if (!parts.browser.every((n) => held.has(n))) return false;
      }
      return askEngine('contains', parts);
    }));
    put(p, 'request', chromeStyle(async (request) => {
      const parts = splitPermissions(request);
      if (parts.foreign.length) return false;
      if (parts.browser.length) {
        const held = await granted();
        const missing = parts.browser.filter((n) => !held.has(n));
        if (missing.length && !(await native('permissions.request', [missing]).catch(() => false))) return false;
      }
      return askEngine('request', parts);
    }));
    put(p, 'getAll', chromeStyle(async () => {
      const all = engine.getAll ? (await Promise.resolve(engine.getAll())) || {} : {};
      const held = await granted();
      const names = Array.isArray(all.permissions) ? all.permissions.slice() : [];
      for (const name of held) {
        if (browserPermissions.has(name) && !names.includes(name)) names.push(name);
      }
      return Object.assign({}, all, {permissions: names, origins: Array.isArray(all.origins) ? all.origins : []});
    }));
    put(p, 'remove', chromeStyle(async (request) => {
      const parts = splitPermissions(request);
      if (parts.browser.length) await native('permissions.remove', [parts.browser]).catch(() => {});
      return askEngine('remove', parts);
    }));
  }

  // Network rules: addresses of the extension become its paths, types the engine cannot name are left out,
  // and a rule the engine refuses is reported and left out instead of failing the whole update.
  const unnamedTypes = ['webtransport', 'webbundle', 'object'];
  function mendRule(rule) {
    if (!isObject(rule)) return rule;
    const out = Object.assign({}, rule);
    if (isObject(rule.action)) {
      out.action = Object.assign({}, rule.action);
      const redirect = out.action.redirect;
      if (isObject(redirect) && typeof redirect.url === 'string' && redirect.url.startsWith(baseUrl))
        out.action.redirect = {extensionPath: '/' + redirect.url.slice(baseUrl.length)};
    }
    if (isObject(rule.condition)) {
      out.condition = Object.assign({}, rule.condition);
      if (Array.isArray(out.condition.resourceTypes)) {
        out.condition.resourceTypes = out.condition.resourceTypes.filter((t) => !unnamedTypes.includes(t));
        if (!out.condition.resourceTypes.length) return null;
      }
      if (Array.isArray(out.condition.excludedResourceTypes))
        out.condition.excludedResourceTypes = out.condition.excludedResourceTypes.filter((t) => !unnamedTypes.includes(t));
    }
    return out;
  }
  const rules = api.declarativeNetRequest;
  if (isObject(rules)) {
    for (const name of ['updateSessionRules', 'updateDynamicRules']) {
      const original = rules[name];
      if (typeof original !== 'function') continue;
      put(rules, name, chromeStyle(async (options) => {
        const update = Object.assign({}, isObject(options) ? options : {});
        if (Array.isArray(update.addRules)) update.addRules = update.addRules.map(mendRule).filter((r) => r !== null);
        for (let leftOut = 0; ; leftOut++) {
          try {
            return await Promise.resolve(original.call(rules, update));
          } catch (e) {
            const found = /rule at index (\d+)/.exec(String(e && e.message));
            const index = found ? Number(found[1]) : -1;
            if (index < 0 || leftOut >= 100 || !Array.isArray(update.addRules) || index >= update.addRules.length) throw e;
            const rule = update.addRules[index];
            update.addRules = update.addRules.filter((r, i) => i !== index);
            reportError('declarativeNetRequest: rule ' + (isObject(rule) ? rule.id : rule) + ' left out — ' + e.message);
          }
        }
      }));
    }
    if (typeof rules.isRegexSupported === 'function') {
      const original = rules.isRegexSupported;
      const unsupported = {isSupported: false, reason: 'syntaxError'};
      put(rules, 'isRegexSupported', chromeStyle((options) => Promise.resolve(original.call(rules, options))
        .then((answer) => answer || unsupported, () => unsupported)));
    }
  }

  // Menu contexts Chrome knows and the engine does not.
  function mendContexts(properties) {
    if (!isObject(properties) || !Array.isArray(properties.contexts)) return properties;
    const contexts = [];
    for (let context of properties.contexts) {
      if (context === 'browser_action' || context === 'page_action') context = 'action';
      if (context === 'launcher' || contexts.includes(context)) continue;
      contexts.push(context);
    }
    return Object.assign({}, properties, {contexts: contexts.length ? contexts : ['page']});
  }
  for (const space of ['contextMenus', 'menus']) {
    const target = api[space];
    if (!isObject(target)) continue;
    if (typeof target.create === 'function') {
      const create = target.create;
      put(target, 'create', (properties, ...rest) => create.call(target, mendContexts(properties), ...rest));
    }
    if (typeof target.update === 'function') {
      const update = target.update;
      put(target, 'update', (id, properties, ...rest) => update.call(target, id, mendContexts(properties), ...rest));
    }
  }

  // Request listeners: WebSocket patterns and options the engine refuses are dropped rather than failing.
  if (isObject(api.webRequest)) {
    const kinds = ['requestHeaders', 'responseHeaders', 'requestBody'];
    for (const name of memberNames(api.webRequest)) {
      if (!/^on[A-Z]/.test(name)) continue;
      const target = api.webRequest[name];
      if (!isObject(target) || typeof target.addListener !== 'function') continue;
      const add = target.addListener.bind(target);
      const attempt = (...args) => {
        try {
          add(...args);
        } catch (e) {
          if (!/startup/i.test(String(e && e.message))) throw e;
        }
      };
      put(target, 'addListener', (listener, filter, options) => {
        let narrowed = filter;
        if (isObject(filter) && Array.isArray(filter.urls)) {
          const urls = filter.urls.filter((u) => !/^wss?:/i.test(String(u)));
          if (!urls.length) return;
          narrowed = Object.assign({}, filter, {urls});
        }
        if (!Array.isArray(options)) {
          attempt(listener, narrowed);
          return;
        }
        try {
          attempt(listener, narrowed, options.filter((o) => kinds.includes(o)));
        } catch (e) {
          attempt(listener, narrowed);
        }
      });
    }
  }
