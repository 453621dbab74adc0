  // User scripts: the browser writes each one into a file of the extension, which is registered here as a
  // content script of an id of our own; the list lives with the browser and is registered again at start.
  const passkeysFile = 'tolva-passkeys.js';
  function withPasskeys(script, forUpdate) {
    if (!isObject(script) || !Array.isArray(script.js) || script.js.includes(passkeysFile)) return script;
    const world = typeof script.world === 'string' ? script.world.toUpperCase() : undefined;
    if (world !== 'MAIN' && !(forUpdate && world === undefined)) return script;
    return Object.assign({}, script, {js: [passkeysFile].concat(script.js)});
  }
  if (isObject(api.scripting)) {
    for (const [name, forUpdate] of [['registerContentScripts', false], ['updateContentScripts', true]]) {
      const original = api.scripting[name];
      if (typeof original !== 'function') continue;
      put(api.scripting, name, (scripts, ...rest) => original.call(api.scripting,
        Array.isArray(scripts) ? scripts.map((s) => withPasskeys(s, forUpdate)) : scripts, ...rest));
    }
  }

  // Messages from the user-script world reach runtime.onUserScriptMessage, never runtime.onMessage.
  hide('__varnelUserScriptMessage', (message, sender, respond) => {
    const target = runtime.onUserScriptMessage;
    return runListeners(isObject(target) && target.listeners instanceof Set ? target.listeners : [], message, sender, respond);
  });

  const userScriptPrefix = 'varnel-us-';
  const userScriptPort = 'varnel-us:';
  const scripting = api.scripting;
  if (api.userScripts === undefined && permissionList.includes('userScripts') && isObject(scripting) &&
      typeof scripting.registerContentScripts === 'function') {
    const stored = () => native('userScripts.list', []).then((list) => (Array.isArray(list) ? list : []));
    const save = (list) => native('userScripts.save', [list]);
    const contentScriptOf = async (script) => ({
      id: userScriptPrefix + script.id,
      matches: Array.isArray(script.matches) && script.matches.length ? script.matches : ['*://*/*'],
      excludeMatches: Array.isArray(script.excludeMatches) ? script.excludeMatches : [],
      js: [await native('userScripts.file', [script])],
      runAt: script.runAt || 'document_idle',
      allFrames: !!script.allFrames,
      world: script.world === 'MAIN' ? 'MAIN' : 'ISOLATED',
      persistAcrossSessions: false,
    });
    const registeredIds = async () => {
      if (typeof scripting.getRegisteredContentScripts !== 'function') return new Set();
      const list = await Promise.resolve(scripting.getRegisteredContentScripts());
      return new Set((Array.isArray(list) ? list : []).map((s) => s.id).filter((id) => String(id).startsWith(userScriptPrefix)));
    };
    const unregisterIds = (ids) => (ids.length && typeof scripting.unregisterContentScripts === 'function'
      ? Promise.resolve(scripting.unregisterContentScripts({ids})).catch(() => {}) : Promise.resolve());
    const wanted = (filter, list) => (isObject(filter) && Array.isArray(filter.ids) ? list.filter((s) => filter.ids.includes(s.id)) : list);

    const userScripts = {
      register: chromeStyle(async (scripts) => {
        const given = Array.isArray(scripts) ? scripts : [];
        const list = await stored();
        const seen = new Set(list.map((s) => s.id));
        for (const script of given) {
          if (seen.has(script.id)) throw new Error("Duplicate script id '" + script.id + "'");
          seen.add(script.id);
        }
        const made = await Promise.all(given.map(contentScriptOf));
        if (made.length) await Promise.resolve(scripting.registerContentScripts(made));
        await save(list.concat(given));
      }),
      update: chromeStyle(async (scripts) => {
        const given = Array.isArray(scripts) ? scripts : [];
        const list = await stored();
        const merged = given.map((script) => {
          const old = list.find((s) => s.id === script.id);
          if (!old) throw new Error("Script with id '" + script.id + "' does not exist");
          return Object.assign({}, old, script);
        });
        await unregisterIds(merged.map((s) => userScriptPrefix + s.id));
        const made = await Promise.all(merged.map(contentScriptOf));
        if (made.length) await Promise.resolve(scripting.registerContentScripts(made));
        await save(list.map((s) => merged.find((m) => m.id === s.id) || s));
      }),
      unregister: chromeStyle(async (filter) => {
        const list = await stored();
        const gone = wanted(filter, list);
        const present = await registeredIds();
        await unregisterIds(gone.map((s) => userScriptPrefix + s.id).filter((id) => present.has(id)));
        await save(list.filter((s) => !gone.includes(s)));
      }),
      getScripts: chromeStyle(async (filter) => wanted(filter, await stored())),
      configureWorld: chromeStyle((properties) => native('userScripts.world', [isObject(properties) ? properties : {}])),
      getWorldConfigurations: chromeStyle(() => native('userScripts.worlds', [])),
      resetWorldConfiguration: chromeStyle((worldId) => native('userScripts.world', [{worldId, reset: true}])),
      execute: chromeStyle(async (injection) => {
        const given = isObject(injection) ? injection : {};
        const file = await native('userScripts.file', [{id: 'execute-' + Date.now(), js: given.js || [], world: given.world}]);
        return scripting.executeScript({target: given.target, files: [file], world: given.world === 'MAIN' ? 'MAIN' : 'ISOLATED',
          injectImmediately: given.injectImmediately});
      }),
      ExecutionWorld: {MAIN: 'MAIN', USER_SCRIPT: 'USER_SCRIPT'},
    };
    defineSpace('userScripts', userScripts);

    // Ports opened from user scripts go to runtime.onUserScriptConnect under their own name.
    const connects = runtime.onConnect;
    if (isObject(connects) && typeof connects.addListener === 'function' && isObject(runtime.onUserScriptConnect)) {
      const fromUserScript = (port) => isObject(port) && typeof port.name === 'string' && port.name.startsWith(userScriptPort);
      connects.addListener((port) => {
        if (!fromUserScript(port)) return;
        const view = Object.create(port, {name: {value: port.name.slice(userScriptPort.length), enumerable: true}});
        const listeners = runtime.onUserScriptConnect.listeners;
        if (listeners instanceof Set) fire(listeners, [view]);
      });
      wrapListeners(connects, (listener) => (port, ...rest) => (fromUserScript(port) ? undefined : listener(port, ...rest)));
    }

    // A worker that starts again registers what the browser keeps; two racing starts settle on one copy.
    if (background) {
      (async () => {
        const list = await stored();
        const present = await registeredIds();
        const missing = list.filter((s) => !present.has(userScriptPrefix + s.id));
        if (!missing.length) return;
        const made = await Promise.all(missing.map(contentScriptOf));
        try {
          await Promise.resolve(scripting.registerContentScripts(made));
        } catch (e) {
          if (!/duplicate/i.test(String(e && e.message))) throw e;
          await unregisterIds(made.map((s) => s.id));
          await Promise.resolve(scripting.registerContentScripts(made));
        }
      })().catch((e) => reportError('userScripts: ' + (e && e.message !== undefined ? e.message : e)));
    }
  }
