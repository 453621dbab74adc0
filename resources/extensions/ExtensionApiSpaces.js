// The page side of the namespaces storage, alarms, permissions and i18n, in the shape the API script's
// `described` table takes (one entry per namespace; see ExtensionApi.js): methods are answered by the
// browser's ExtensionStorage / ExtensionAlarms / ExtensionPermissions / ExtensionI18n, events come through
// ExtensionEvents, and `local` functions answer in the page from info.data (ExtensionI18n::pageData).
({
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
})
