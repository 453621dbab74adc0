  // Namespaces our engine lacks and members it leaves out: forwarded to the browser, answered here with a
  // fixed value, or refused as Chrome refuses what it cannot do. What the engine has is never replaced.
  const unavailable = (name) => new Error(name + " isn't available in Tolva");
  function refused(name) {
    return function (...given) {
      const callback = takeCallback(given);
      if (!callback) return Promise.reject(unavailable(name));
      later(() => withLastError(unavailable(name), callback));
      return undefined;
    };
  }
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  function resolves(value) {
    return function (...given) {
      const callback = takeCallback(given);
      if (!callback) return Promise.resolve(copy(value));
      later(() => callback(copy(value)));
      return undefined;
    };
  }
  const nothing = () => {};
  const enumOf = (list) => Object.fromEntries(list.map((v) => [v.toUpperCase().replace(/[-.]/g, '_'), v]));
  const namesOf = (list) => Object.fromEntries(list.map((v) => [v, v]));
  const browserGlobal = (() => {
    try {
      return global.browser;
    } catch (e) {
      return undefined;
    }
  })();
  function defineSpace(name, value) {
    if (api[name] === undefined) put(api, name, value);
    if (isObject(browserGlobal) && browserGlobal !== api && browserGlobal[name] === undefined) put(browserGlobal, name, api[name]);
  }
  function fill(target, members) {
    if (!isObject(target)) return;
    for (const [key, value] of Object.entries(members)) {
      let present;
      try {
        present = target[key];
      } catch (e) {
        present = undefined;
      }
      if (present === undefined) put(target, key, value);
    }
  }
  function forwarded(space, methods, events, extra) {
    const made = {};
    for (const method of methods) made[method] = call(space + '.' + method);
    for (const name of events || []) made[name] = event();
    return Object.assign(made, extra || {});
  }

  const forwardedSpaces = {
    bookmarks: [['get', 'getChildren', 'getRecent', 'getSubTree', 'getTree', 'search', 'create', 'move', 'update', 'remove',
      'removeTree'], ['onCreated', 'onRemoved', 'onChanged', 'onMoved', 'onChildrenReordered', 'onImportBegan', 'onImportEnded']],
    history: [['search', 'getVisits', 'addUrl', 'deleteUrl', 'deleteRange', 'deleteAll'], ['onVisited', 'onVisitRemoved']],
    downloads: [['download', 'search', 'pause', 'resume', 'cancel', 'open', 'show', 'showDefaultFolder', 'erase', 'removeFile',
      'getFileIcon'], ['onCreated', 'onChanged', 'onErased', 'onDeterminingFilename']],
    sidePanel: [['open', 'setOptions', 'getOptions', 'setPanelBehavior', 'getPanelBehavior']],
    offscreen: [['createDocument', 'closeDocument', 'hasDocument'], [],
      {Reason: new Proxy({}, {get: (target, key) => (typeof key === 'string' ? key : undefined)})}],
    tabGroups: [['get', 'query', 'update', 'move'], ['onCreated', 'onRemoved', 'onUpdated', 'onMoved'], {TAB_GROUP_ID_NONE: -1}],
    fontSettings: [['getFontList', 'getFont', 'setFont', 'clearFont', 'getDefaultFontSize', 'setDefaultFontSize',
      'clearDefaultFontSize', 'getDefaultFixedFontSize', 'setDefaultFixedFontSize', 'clearDefaultFixedFontSize',
      'getMinimumFontSize', 'setMinimumFontSize', 'clearMinimumFontSize'],
    ['onFontChanged', 'onDefaultFontSizeChanged', 'onDefaultFixedFontSizeChanged', 'onMinimumFontSizeChanged']],
    management: [['getSelf', 'getAll', 'get', 'setEnabled', 'uninstallSelf'], ['onInstalled', 'onUninstalled', 'onEnabled', 'onDisabled']],
    notifications: [['create', 'update', 'clear', 'getAll', 'getPermissionLevel'],
      ['onClicked', 'onClosed', 'onButtonClicked', 'onPermissionLevelChanged', 'onShowSettings']],
    tts: [['speak', 'stop', 'pause', 'resume', 'isSpeaking', 'getVoices'], ['onVoicesChanged']],
    identity: [['launchWebAuthFlow', 'getAuthToken', 'getProfileUserInfo', 'removeCachedAuthToken', 'clearAllCachedAuthTokens'],
      ['onSignInChanged'], {getRedirectURL: (path) => 'https://' + runtime.id + '.' + identityRedirectDomain + '/' +
        String(path === undefined || path === null ? '' : path).replace(/^\//, '')}],
    search: [['query']],
    idle: [['queryState', 'getAutoLockDelay'], [], {IdleState: {ACTIVE: 'active', IDLE: 'idle', LOCKED: 'locked'}}],
    power: [['requestKeepAwake', 'releaseKeepAwake', 'reportActivity']],
    browsingData: [['remove', 'removeAppcache', 'removeCache', 'removeCacheStorage', 'removeCookies', 'removeDownloads',
      'removeFileSystems', 'removeFormData', 'removeHistory', 'removeIndexedDB', 'removeLocalStorage', 'removePasswords',
      'removeServiceWorkers', 'removeWebSQL', 'settings']],
    sessions: [['getRecentlyClosed', 'getDevices', 'restore'], ['onChanged'], {MAX_SESSION_RESULTS: 25}],
    topSites: [['get']],
    readingList: [['query', 'addEntry', 'removeEntry', 'updateEntry'], ['onEntryAdded', 'onEntryRemoved', 'onEntryUpdated']],
  };
  // Chrome's own domain for the addresses an authentication flow ends on; the browser's hook uses the same one.
  const identityRedirectDomain = 'chromiumapp.org';
  for (const [space, [methods, events, extra]] of Object.entries(forwardedSpaces)) {
    if (api[space] !== undefined) continue;
    const made = forwarded(space, methods, events, extra);
    if (space === 'idle') Object.assign(made, idleWatcher());
    defineSpace(space, made);
  }

  // Settings objects: the browser keeps an extension's overrides.
  function settingObject(name) {
    return {
      get: call('setting.get:' + name),
      set: call('setting.set:' + name),
      clear: call('setting.clear:' + name),
      onChange: event(),
    };
  }
  const settingsGroup = (prefix, names) => Object.fromEntries(names.map((n) => [n, settingObject(prefix + n)]));
  defineSpace('privacy', {
    services: settingsGroup('privacy.services.', ['alternateErrorPagesEnabled', 'autofillAddressEnabled',
      'autofillCreditCardEnabled', 'autofillEnabled', 'passwordSavingEnabled', 'safeBrowsingEnabled',
      'safeBrowsingExtendedReportingEnabled', 'searchSuggestEnabled', 'spellingServiceEnabled', 'translationServiceEnabled']),
    network: settingsGroup('privacy.network.', ['networkPredictionEnabled', 'webRTCIPHandlingPolicy']),
    websites: settingsGroup('privacy.websites.', ['adMeasurementEnabled', 'doNotTrackEnabled', 'fledgeEnabled',
      'hyperlinkAuditingEnabled', 'protectedContentEnabled', 'referrersEnabled', 'relatedWebsiteSetsEnabled',
      'thirdPartyCookiesAllowed', 'topicsEnabled']),
    IPHandlingPolicy: enumOf(['default', 'default_public_and_private_interfaces', 'default_public_interface_only',
      'disable_non_proxied_udp']),
  });
  defineSpace('proxy', {settings: settingObject('proxy.settings'), onProxyError: event()});
  defineSpace('system', {
    cpu: forwarded('system.cpu', ['getInfo']),
    memory: forwarded('system.memory', ['getInfo']),
    storage: forwarded('system.storage', ['getInfo'], ['onAttached', 'onDetached'],
      {ejectDevice: refused('system.storage.ejectDevice'), getAvailableCapacity: refused('system.storage.getAvailableCapacity')}),
    display: forwarded('system.display', ['getInfo'], ['onDisplayChanged']),
  });
  const contentSetting = () => ({get: resolves({setting: 'allow'}), set: resolves(undefined), clear: resolves(undefined),
    getResourceIdentifiers: resolves([])});
  defineSpace('contentSettings', Object.fromEntries(['automaticDownloads', 'autoVerify', 'camera', 'clipboard', 'cookies',
    'images', 'javascript', 'location', 'microphone', 'notifications', 'plugins', 'popups', 'sound'].map((n) => [n, contentSetting()])));
  const withEvents = (members, events) => Object.assign(members, Object.fromEntries(events.map((n) => [n, event()])));
  defineSpace('omnibox', withEvents({setDefaultSuggestion: nothing},
    ['onInputStarted', 'onInputChanged', 'onInputEntered', 'onInputCancelled', 'onDeleteSuggestion']));
  defineSpace('tabCapture', withEvents({capture: refused('tabCapture.capture'),
    getMediaStreamId: refused('tabCapture.getMediaStreamId'), getCapturedTabs: resolves([])}, ['onStatusChanged']));
  defineSpace('desktopCapture', {
    chooseDesktopMedia(sources, tab, callback) {
      const done = typeof tab === 'function' ? tab : callback;
      if (typeof done === 'function') later(() => done('', {}));
      return 1;
    },
    cancelChooseDesktopMedia: nothing,
    DesktopCaptureSourceType: {SCREEN: 'screen', WINDOW: 'window', TAB: 'tab', AUDIO: 'audio'},
  });
  defineSpace('pageCapture', {saveAsMHTML: refused('pageCapture.saveAsMHTML')});
  defineSpace('debugger', withEvents({attach: refused('debugger.attach'), detach: refused('debugger.detach'),
    sendCommand: refused('debugger.sendCommand'), getTargets: resolves([])}, ['onEvent', 'onDetach']));
  defineSpace('gcm', withEvents({register: refused('gcm.register'), unregister: refused('gcm.unregister'),
    send: refused('gcm.send')}, ['onMessage', 'onMessagesDeleted', 'onSendError']));
  defineSpace('instanceID', withEvents(Object.fromEntries(['getID', 'getToken', 'deleteID', 'deleteToken', 'getCreationTime']
    .map((n) => [n, refused('instanceID.' + n)])), ['onTokenRefresh']));
  const copier = function (options) {
    Object.assign(this, options || {});
  };
  defineSpace('declarativeContent', {
    onPageChanged: Object.assign(event(), {
      addRules(rules, callback) {
        if (typeof callback === 'function') later(() => callback(Array.isArray(rules) ? rules : []));
      },
      removeRules(ids, callback) {
        const done = typeof ids === 'function' ? ids : callback;
        if (typeof done === 'function') later(() => done());
      },
      getRules(ids, callback) {
        const done = typeof ids === 'function' ? ids : callback;
        if (typeof done === 'function') later(() => done([]));
      },
    }),
    PageStateMatcher: function PageStateMatcher(options) {
      copier.call(this, options);
    },
    SetIcon: function SetIcon(options) {
      copier.call(this, options);
    },
    RequestContentScript: function RequestContentScript(options) {
      copier.call(this, options);
    },
    // Every action button is always shown.
    ShowAction: function ShowAction() {},
    ShowPageAction: function ShowPageAction() {},
  });

  // Members added to the engine's namespaces when they are missing.
  fill(runtime, Object.assign(Object.fromEntries(['onUpdateAvailable', 'onRestartRequired', 'onSuspend', 'onSuspendCanceled',
    'onBrowserUpdateAvailable', 'onConnectNative', 'onUserScriptConnect', 'onUserScriptMessage'].map((n) => [n, event()])), {
    requestUpdateCheck(...given) {
      const callback = takeCallback(given);
      if (!callback) return Promise.resolve({status: 'no_update'});
      later(() => callback('no_update', {}));
      return undefined;
    },
    restart: nothing,
    restartAfterDelay: resolves(undefined),
    getPackageDirectoryEntry: refused('runtime.getPackageDirectoryEntry'),
    OnInstalledReason: enumOf(['install', 'update', 'chrome_update', 'shared_module_update']),
    OnRestartRequiredReason: enumOf(['app_update', 'os_update', 'periodic']),
    RequestUpdateCheckStatus: enumOf(['throttled', 'no_update', 'update_available']),
    PlatformArch: {ARM: 'arm', ARM64: 'arm64', X86_32: 'x86-32', X86_64: 'x86-64', MIPS: 'mips', MIPS64: 'mips64'},
    PlatformNaclArch: {ARM: 'arm', X86_32: 'x86-32', X86_64: 'x86-64', MIPS: 'mips', MIPS64: 'mips64'},
    PlatformOs: {MAC: 'mac', WIN: 'win', ANDROID: 'android', CROS: 'cros', LINUX: 'linux', OPENBSD: 'openbsd', FUCHSIA: 'fuchsia'},
    ContextType: namesOf(['TAB', 'POPUP', 'BACKGROUND', 'OFFSCREEN_DOCUMENT', 'SIDE_PANEL', 'DEVELOPER_TOOLS']),
    getContexts: call('runtime.getContexts'),
  }));
  fill(api.i18n, {detectLanguage: call('i18n.detectLanguage')});
  fill(api.extension, Object.assign({
    getURL: (path) => runtime.getURL(path),
    ViewType: {TAB: 'tab', POPUP: 'popup'},
    sendRequest: (...args) => runtime.sendMessage(...args),
    getExtensionTabs: () => [],
    setUpdateUrlData: nothing,
  }, {onRequest: event(), onRequestExternal: event()}));

  // WebKit-style tab ids are the engine's; the browser knows a tab by its place in the row.
  const pause = (ms) => new Promise((done) => later(done, ms));
  const readTab = (id) => Promise.resolve(api.tabs.get(id));
  async function moveByIndex(ids, props) {
    const list = Array.isArray(ids) ? ids : [ids];
    let target = props && typeof props.index === 'number' ? props.index : -1;
    const out = [];
    for (const id of list) {
      const tab = await readTab(id);
      await native('tabs.move', [tab.index, target]);
      await pause(60);
      out.push(await readTab(id).catch(() => tab));
      if (target !== -1) target++;
    }
    return Array.isArray(ids) ? out : out[0];
  }
  async function discardByIndex(id) {
    let tab;
    if (id === undefined || id === null) {
      const inactive = await Promise.resolve(api.tabs.query({active: false, currentWindow: true}));
      tab = inactive && inactive[0];
      if (!tab) return undefined;
    } else {
      tab = await readTab(id);
    }
    await native('tabs.discard', [tab.index, null]);
    await pause(60);
    return readTab(tab.id).catch(() => tab);
  }
  async function highlightByIndex(info) {
    const first = info && Array.isArray(info.tabs) ? info.tabs[0] : info && info.tabs;
    await native('tabs.activate', [first]);
    await pause(60);
    return api.windows ? api.windows.getCurrent({populate: true}) : undefined;
  }
  const chromeStyle = (work) => function (...given) {
    const callback = takeCallback(given);
    return settle(Promise.resolve().then(() => work(...given)), callback);
  };
  if (isObject(api.tabs)) {
    fill(api.tabs, Object.assign(Object.fromEntries(['onZoomChange', 'onSelectionChanged', 'onActiveChanged',
      'onHighlightChanged'].map((n) => [n, event()])), {
      TabStatus: enumOf(['unloaded', 'loading', 'complete']),
      MutedInfoReason: enumOf(['user', 'capture', 'extension']),
      WindowType: enumOf(['normal', 'popup', 'panel', 'app', 'devtools']),
      ZoomSettingsMode: enumOf(['automatic', 'manual', 'disabled']),
      ZoomSettingsScope: {PER_ORIGIN: 'per-origin', PER_TAB: 'per-tab'},
      MAX_CAPTURE_VISIBLE_TAB_CALLS_PER_SECOND: 2,
      TAB_INDEX_NONE: -1,
      getZoomSettings: resolves({mode: 'automatic', scope: 'per-origin', defaultZoomFactor: 1}),
      setZoomSettings: resolves(undefined),
      group: refused('tabs.group'),
      ungroup: resolves(undefined),
      getSelected(windowId, callback) {
        const done = typeof windowId === 'function' ? windowId : callback;
        Promise.resolve(api.tabs.query({active: true, currentWindow: true})).then((tabs) => done && done(tabs[0]));
      },
      getAllInWindow(windowId, callback) {
        const done = typeof windowId === 'function' ? windowId : callback;
        Promise.resolve(api.tabs.query({currentWindow: true})).then((tabs) => done && done(tabs));
      },
      move: chromeStyle(moveByIndex),
      discard: chromeStyle(discardByIndex),
      highlight: chromeStyle(highlightByIndex),
    }));
  }
  fill(api.windows, {
    onBoundsChanged: event(),
    CreateType: enumOf(['normal', 'popup', 'panel']),
    WindowType: enumOf(['normal', 'popup', 'panel', 'app', 'devtools']),
    WindowState: enumOf(['normal', 'minimized', 'maximized', 'fullscreen', 'locked-fullscreen']),
  });
  if (isObject(api.storage)) {
    fill(api.storage, {
      managed: {get: resolves({}), getBytesInUse: resolves(0), onChanged: event()},
      AccessLevel: namesOf(['TRUSTED_CONTEXTS', 'TRUSTED_AND_UNTRUSTED_CONTEXTS']),
    });
    // Items built without the plain prototype are stored as plain objects.
    for (const area of ['local', 'sync', 'session']) {
      const target = api.storage[area];
      if (!isObject(target) || typeof target.set !== 'function') continue;
      const set = target.set.bind(target);
      put(target, 'set', (items, ...rest) => set(isObject(items) && Object.getPrototypeOf(items) !== Object.prototype &&
        !Array.isArray(items) ? Object.assign({}, items) : items, ...rest));
    }
  }
  fill(api.scripting, {ExecutionWorld: namesOf(['ISOLATED', 'MAIN', 'USER_SCRIPT']), StyleOrigin: namesOf(['AUTHOR', 'USER'])});
  for (const space of ['action', 'browserAction']) {
    const target = api[space];
    if (!isObject(target)) continue;
    fill(target, {getUserSettings: resolves({isOnToolbar: true}), onUserSettingsChanged: event(),
      setBadgeTextColor: resolves(undefined), getBadgeTextColor: resolves([255, 255, 255, 255])});
    // The browser picks the page its toolbar button opens.
    if (typeof target.setPopup === 'function') {
      const setPopup = target.setPopup.bind(target);
      put(target, 'setPopup', (details, ...rest) => {
        const path = isObject(details) && details.popup ? String(details.popup) : '';
        if (isObject(details) && typeof details.tabId === 'number' && api.tabs) {
          readTab(details.tabId).then((tab) => native('action.popup', [path, tab.index])).catch(() => {});
        } else {
          native('action.popup', [path, -1]).catch(() => {});
        }
        return setPopup(details, ...rest);
      });
    }
  }
  fill(api.webNavigation, Object.assign(Object.fromEntries(['onCreatedNavigationTarget', 'onHistoryStateUpdated',
    'onReferenceFragmentUpdated', 'onTabReplaced'].map((n) => [n, event()])), {
    TransitionType: enumOf(['link', 'typed', 'auto_bookmark', 'auto_subframe', 'manual_subframe', 'generated', 'start_page',
      'form_submit', 'reload', 'keyword', 'keyword_generated']),
    TransitionQualifier: enumOf(['client_redirect', 'server_redirect', 'forward_back', 'from_address_bar']),
  }));
  const resourceTypes = enumOf(['main_frame', 'sub_frame', 'stylesheet', 'script', 'image', 'font', 'object', 'xmlhttprequest',
    'ping', 'csp_report', 'media', 'websocket', 'webtransport', 'webbundle', 'other']);
  const BLOCKING = 'blocking';
  const EXTRA_HEADERS = 'extraHeaders';
  const RESPONSE_HEADERS = 'responseHeaders';
  fill(api.webRequest, {
    OnBeforeRequestOptions: {BLOCKING, REQUEST_BODY: 'requestBody', EXTRA_HEADERS},
    OnBeforeSendHeadersOptions: {REQUEST_HEADERS: 'requestHeaders', BLOCKING, EXTRA_HEADERS},
    OnSendHeadersOptions: {REQUEST_HEADERS: 'requestHeaders', EXTRA_HEADERS},
    OnHeadersReceivedOptions: {BLOCKING, RESPONSE_HEADERS, EXTRA_HEADERS},
    OnAuthRequiredOptions: {RESPONSE_HEADERS, BLOCKING, ASYNC_BLOCKING: 'asyncBlocking', EXTRA_HEADERS},
    OnResponseStartedOptions: {RESPONSE_HEADERS, EXTRA_HEADERS},
    OnBeforeRedirectOptions: {RESPONSE_HEADERS, EXTRA_HEADERS},
    OnCompletedOptions: {RESPONSE_HEADERS, EXTRA_HEADERS},
    OnErrorOccurredOptions: {EXTRA_HEADERS},
    ResourceType: resourceTypes,
    MAX_HANDLER_BEHAVIOR_CHANGED_CALLS_PER_10_MINUTES: 20,
    handlerBehaviorChanged: resolves(undefined),
    onActionIgnored: event(),
  });
  fill(api.declarativeNetRequest, {
    GUARANTEED_MINIMUM_STATIC_RULES: 30000, MAX_NUMBER_OF_REGEX_RULES: 1000, MAX_NUMBER_OF_SESSION_RULES: 5000,
    MAX_NUMBER_OF_UNSAFE_DYNAMIC_RULES: 5000, MAX_NUMBER_OF_UNSAFE_SESSION_RULES: 5000,
    MAX_GETMATCHEDRULES_CALLS_PER_INTERVAL: 20, GETMATCHEDRULES_QUOTA_INTERVAL: 10,
    DYNAMIC_RULESET_ID: '_dynamic', SESSION_RULESET_ID: '_session',
    getAvailableStaticRuleCount: resolves(30000),
    getDisabledRuleIds: resolves([]),
    updateStaticRules: resolves(undefined),
    testMatchOutcome: refused('declarativeNetRequest.testMatchOutcome'),
    onRuleMatchedDebug: event(),
    RuleActionType: {BLOCK: 'block', REDIRECT: 'redirect', ALLOW: 'allow', UPGRADE_SCHEME: 'upgradeScheme',
      MODIFY_HEADERS: 'modifyHeaders', ALLOW_ALL_REQUESTS: 'allowAllRequests'},
    ResourceType: resourceTypes,
    HeaderOperation: enumOf(['append', 'set', 'remove']),
    DomainType: {FIRST_PARTY: 'firstParty', THIRD_PARTY: 'thirdParty'},
    RequestMethod: enumOf(['connect', 'delete', 'get', 'head', 'options', 'patch', 'post', 'put', 'other']),
    UnsupportedRegexReason: {SYNTAX_ERROR: 'syntaxError', MEMORY_LIMIT_EXCEEDED: 'memoryLimitExceeded'},
  });
  for (const space of ['contextMenus', 'menus']) {
    fill(api[space], {
      ContextType: enumOf(['all', 'page', 'frame', 'selection', 'link', 'editable', 'image', 'video', 'audio', 'launcher',
        'browser_action', 'page_action', 'action']),
      ItemType: enumOf(['normal', 'checkbox', 'radio', 'separator']),
    });
  }
