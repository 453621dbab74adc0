  // Chrome's old file system (requestFileSystem, entries, FileWriter, "filesystem:" addresses) for the
  // extension's pages, where extensions still keep captures in it. WebKitGTK gives extension pages no
  // writable origin-private file system, so the files live in a folder of the extension's own data that
  // the browser keeps, reached through its call bridge; a page that has a writable one of its own uses that.
  const privateFolder = !!(global.navigator && navigator.storage && typeof navigator.storage.getDirectory === 'function' &&
    typeof FileSystemFileHandle === 'function' && typeof FileSystemFileHandle.prototype.createWritable === 'function');
  if (!worker && !inContent && typeof document !== 'undefined' && global.requestFileSystem === undefined &&
      global.webkitRequestFileSystem === undefined && (nativeSend || privateFolder)) {
    installLegacyFileSystem(nativeSend ? browserFolder : () => navigator.storage.getDirectory());
  }

  // The extension's folder as the few directory and file handles the file system below uses: each step is
  // one "fileSystem.<operation>" call, whose refusal names the DOMException to throw.
  function browserFolder() {
    const call = (operation, args) => native('fileSystem.' + operation, args).catch((e) => {
      const name = e && /^[A-Za-z]+Error$/.test(e.message) ? e.message : 'InvalidStateError';
      throw new Native.DOMException(name, name);
    });
    const chunk = 1 << 20;
    const toBase64 = (bytes) => {
      let text = '';
      for (let at = 0; at < bytes.length; at += 32768) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 32768));
      return btoa(text);
    };
    const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const missing = (name) => new Native.DOMException(name, name);
    class FileHandle {
      constructor(segments) {
        this.kind = 'file';
        this.name = segments[segments.length - 1];
        Object.defineProperty(this, 'segments', {value: segments});
      }
      async getFile() {
        const parts = [];
        let read = 0;
        let answer;
        do {
          answer = await call('read', [this.segments, read]);
          const bytes = fromBase64(answer.data);
          parts.push(bytes);
          read += bytes.length;
        } while (read < answer.size && answer.data.length);
        return new Native.File(parts, this.name, {lastModified: answer.modified});
      }
      async createWritable(options) {
        const segments = this.segments;
        const work = [];
        let cursor = 0;
        if (!(options && options.keepExistingData)) work.push(() => call('truncate', [segments, 0]));
        const write = (position, data) => work.push(async () => {
          const bytes = new Uint8Array(await new Native.Response(data).arrayBuffer());
          for (let at = 0; at < bytes.length; at += chunk)
            await call('write', [segments, position + at, toBase64(bytes.subarray(at, at + chunk))]);
        });
        return {
          write: async (given) => {
            if (given && typeof given === 'object' && given.type === 'write') {
              write(given.position === undefined ? cursor : given.position, given.data);
              return;
            }
            if (given && typeof given === 'object' && given.type === 'truncate') {
              work.push(() => call('truncate', [segments, given.size]));
              return;
            }
            const data = given instanceof Native.Blob ? given : new Native.Blob([given]);
            write(cursor, data);
            cursor += data.size;
          },
          truncate: async (size) => {
            work.push(() => call('truncate', [segments, size]));
          },
          // Nothing reaches the file before close, as with a writable of the platform's own.
          close: async () => {
            for (const step of work.splice(0)) await step();
          },
          abort: async () => {
            work.length = 0;
          },
        };
      }
      async move(directory, name) {
        await call('move', [this.segments, directory.segments.concat([name])]);
      }
    }
    class DirectoryHandle {
      constructor(segments) {
        this.kind = 'directory';
        this.name = segments.length ? segments[segments.length - 1] : '';
        Object.defineProperty(this, 'segments', {value: segments});
      }
      async child(name, kind, options) {
        const segments = this.segments.concat([String(name)]);
        const found = await call('kind', [segments]);
        if (found === null) {
          if (!(options && options.create)) throw missing('NotFoundError');
          await call('make', [segments, kind]);
        } else if (found !== kind) {
          throw missing('TypeMismatchError');
        }
        return kind === 'file' ? new FileHandle(segments) : new DirectoryHandle(segments);
      }
      getDirectoryHandle(name, options) {
        return this.child(name, 'directory', options);
      }
      getFileHandle(name, options) {
        return this.child(name, 'file', options);
      }
      async move(directory, name) {
        await call('move', [this.segments, directory.segments.concat([name])]);
      }
      async removeEntry(name, options) {
        await call('remove', [this.segments.concat([String(name)]), !!(options && options.recursive)]);
      }
      async* entries() {
        for (const [name, kind] of await call('list', [this.segments])) {
          const segments = this.segments.concat([name]);
          yield [name, kind === 'file' ? new FileHandle(segments) : new DirectoryHandle(segments)];
        }
      }
      async* keys() {
        for (const [name] of await call('list', [this.segments])) yield name;
      }
    }
    return Promise.resolve(new DirectoryHandle([]));
  }

  function installLegacyFileSystem(topFolder) {
    const DOMError = Native.DOMException;
    const failure = (name, message) => new DOMError(message || name, name);
    const asFailure = (e) => (e instanceof DOMError ? e
      : new DOMError(e && e.message !== undefined ? e.message : String(e), (e && e.name) || 'InvalidStateError'));
    const notFound = () => failure('NotFoundError', 'A requested file or directory could not be found.');
    const typeNames = ['temporary', 'persistent'];
    const fileTypes = {png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
      svg: 'image/svg+xml', pdf: 'application/pdf', txt: 'text/plain', html: 'text/html', json: 'application/json',
      mp4: 'video/mp4', webm: 'video/webm'};
    const typeOf = (name) => fileTypes[String(name).split('.').pop().toLowerCase()] || '';
    const origin = where.origin;

    // Success and error callbacks always come on a later turn; one that throws is an uncaught error.
    function answer(promise, success, error) {
      promise.then((value) => {
        if (typeof success === 'function') later(() => success(value));
      }, (e) => {
        if (typeof error === 'function') later(() => error(asFailure(e)));
      });
    }
    const segmentsOf = (base, path) => {
      const out = String(path).startsWith('/') ? [] : base.slice();
      for (const part of String(path).split('/')) {
        if (part === '' || part === '.') continue;
        if (part === '..') out.pop();
        else out.push(part);
      }
      return out;
    };
    const fullPathOf = (segments) => '/' + segments.join('/');
    const inside = (segments, outer) => segments.length >= outer.length && outer.every((s, i) => segments[i] === s);

    const rootOf = (type) => topFolder().then((top) => top.getDirectoryHandle(typeNames[type], {create: true}));
    async function directoryAt(type, segments) {
      let directory = await rootOf(type);
      for (const part of segments) {
        try {
          directory = await directory.getDirectoryHandle(part);
        } catch (e) {
          return null;
        }
      }
      return directory;
    }
    // The handle at a path and its kind, or null.
    async function handleAt(type, segments) {
      if (!segments.length) return {kind: 'directory', handle: await rootOf(type)};
      const parent = await directoryAt(type, segments.slice(0, -1));
      if (!parent) return null;
      const name = segments[segments.length - 1];
      try {
        return {kind: 'file', handle: await parent.getFileHandle(name)};
      } catch (e) {
      }
      try {
        return {kind: 'directory', handle: await parent.getDirectoryHandle(name)};
      } catch (e) {
        return null;
      }
    }
    async function isEmpty(directory) {
      for await (const key of directory.keys()) {
        void key;
        return false;
      }
      return true;
    }

    // Blob addresses made for files, so that the same file set twice on an image gets the same one at once.
    const blobAddresses = new Map();
    const addressKey = (type, segments) => type + ':' + fullPathOf(segments);
    function forget(type, segments) {
      const path = fullPathOf(segments);
      for (const [key, address] of Array.from(blobAddresses)) {
        const [keyType, keyPath] = [Number(key.slice(0, key.indexOf(':'))), key.slice(key.indexOf(':') + 1)];
        if (keyType !== type || !(keyPath === path || keyPath.startsWith(path === '/' ? '/' : path + '/'))) continue;
        blobAddresses.delete(key);
        later(() => Native.URL.revokeObjectURL(address), 60000);
      }
    }
    async function storedFile(type, segments) {
      const found = await handleAt(type, segments);
      if (!found || found.kind !== 'file') return null;
      const file = await found.handle.getFile();
      const name = segments[segments.length - 1];
      return file.type ? file : new Native.File([file], name, {type: typeOf(name), lastModified: file.lastModified});
    }

    const fileSystems = [];
    class Entry {
      constructor(type, segments, isFile) {
        this.filesystem = fileSystemOf(type);
        this.fullPath = fullPathOf(segments);
        this.name = segments.length ? segments[segments.length - 1] : '';
        this.isFile = isFile;
        this.isDirectory = !isFile;
        Object.defineProperty(this, 'type', {value: type});
        Object.defineProperty(this, 'segments', {value: segments});
      }
      toURL() {
        return 'filesystem:' + origin + '/' + typeNames[this.type] +
          (this.segments.length ? this.segments.map((s) => '/' + encodeURIComponent(s)).join('') : '/');
      }
      toInternalURL() {
        return this.toURL();
      }
      getParent(success, error) {
        answer(Promise.resolve(new DirectoryEntry(this.type, this.segments.slice(0, -1))), success, error);
      }
      getMetadata(success, error) {
        answer((async () => {
          if (this.isDirectory) return {modificationTime: new Date(), size: 0};
          const file = await storedFile(this.type, this.segments);
          if (!file) throw notFound();
          return {modificationTime: new Date(file.lastModified), size: file.size};
        })(), success, error);
      }
      remove(success, error) {
        answer(this.removeEntry(false), success, error);
      }
      async removeEntry(recursive) {
        if (!this.segments.length) throw failure('InvalidModificationError', 'The root directory cannot be removed.');
        const found = await handleAt(this.type, this.segments);
        if (!found) throw notFound();
        if (found.kind === 'directory' && !recursive && !(await isEmpty(found.handle)))
          throw failure('InvalidModificationError', 'The directory is not empty.');
        const parent = await directoryAt(this.type, this.segments.slice(0, -1));
        await parent.removeEntry(this.name, {recursive});
        forget(this.type, this.segments);
      }
      moveTo(parent, name, success, error) {
        answer(this.relocate(parent, name, true), success, error);
      }
      copyTo(parent, name, success, error) {
        answer(this.relocate(parent, name, false), success, error);
      }
      async relocate(parent, name, move) {
        if (!(parent instanceof DirectoryEntry)) throw failure('TypeMismatchError', 'The parent is not a directory.');
        const target = name === undefined || name === null ? this.name : String(name);
        if (!target || target === '.' || target === '..' || target.includes('/')) throw failure('EncodingError', 'Invalid name.');
        if (!this.segments.length) throw failure('InvalidModificationError', 'The root directory cannot be moved or copied.');
        const segments = parent.segments.concat([target]);
        if (parent.type === this.type && inside(segments, this.segments))
          throw failure('InvalidModificationError', 'An entry cannot be moved or copied onto or into itself.');
        const source = await handleAt(this.type, this.segments);
        if (!source) throw notFound();
        const into = await directoryAt(parent.type, parent.segments);
        if (!into) throw failure('NotFoundError');
        const existing = await handleAt(parent.type, segments);
        if (existing) {
          if (existing.kind !== source.kind) throw failure('InvalidModificationError', 'An entry of another kind is in the way.');
          if (existing.kind === 'directory' && !(await isEmpty(existing.handle)))
            throw failure('InvalidModificationError', 'The directory in the way is not empty.');
          await into.removeEntry(target, {recursive: true});
        }
        forget(parent.type, segments);
        let moved = false;
        if (move && parent.type === this.type && typeof source.handle.move === 'function') {
          try {
            await source.handle.move(into, target);
            moved = true;
          } catch (e) {
          }
        }
        if (!moved) {
          await copyHandle(source, into, target);
          if (move) {
            const from = await directoryAt(this.type, this.segments.slice(0, -1));
            await from.removeEntry(this.name, {recursive: true});
          }
        }
        if (move) forget(this.type, this.segments);
        return source.kind === 'file' ? new FileEntry(parent.type, segments) : new DirectoryEntry(parent.type, segments);
      }
    }
    async function copyHandle(source, into, name) {
      if (source.kind === 'file') {
        const copy = await into.getFileHandle(name, {create: true});
        const writable = await copy.createWritable();
        await writable.write(await source.handle.getFile());
        await writable.close();
        return;
      }
      const directory = await into.getDirectoryHandle(name, {create: true});
      for await (const [childName, child] of source.handle.entries())
        await copyHandle({kind: child.kind, handle: child}, directory, childName);
    }

    class DirectoryEntry extends Entry {
      constructor(type, segments) {
        super(type, segments, false);
      }
      getFile(path, options, success, error) {
        answer(this.lookup(path, options, 'file'), success, error);
      }
      getDirectory(path, options, success, error) {
        answer(this.lookup(path, options, 'directory'), success, error);
      }
      async lookup(path, options, kind) {
        const create = !!(options && options.create);
        const exclusive = !!(options && options.exclusive);
        const segments = segmentsOf(this.segments, path === undefined ? '' : path);
        if (!segments.length) {
          if (kind === 'file') throw failure('TypeMismatchError', 'The root is a directory.');
          if (create && exclusive) throw failure('InvalidModificationError', 'The directory already exists.');
          return new DirectoryEntry(this.type, segments);
        }
        const parent = await directoryAt(this.type, segments.slice(0, -1));
        if (!parent) throw failure('NotFoundError');
        const existing = await handleAt(this.type, segments);
        const made = () => (kind === 'file' ? new FileEntry(this.type, segments) : new DirectoryEntry(this.type, segments));
        if (existing) {
          if (existing.kind !== kind) throw failure('TypeMismatchError');
          if (create && exclusive) throw failure('InvalidModificationError', 'The entry already exists.');
          return made();
        }
        if (!create) throw notFound();
        const name = segments[segments.length - 1];
        if (kind === 'file') await parent.getFileHandle(name, {create: true});
        else await parent.getDirectoryHandle(name, {create: true});
        return made();
      }
      removeRecursively(success, error) {
        answer(this.removeEntry(true), success, error);
      }
      createReader() {
        return new DirectoryReader(this);
      }
    }
    class FileEntry extends Entry {
      constructor(type, segments) {
        super(type, segments, true);
      }
      file(success, error) {
        answer(storedFile(this.type, this.segments).then((file) => {
          if (!file) throw notFound();
          return file;
        }), success, error);
      }
      createWriter(success, error) {
        answer(storedFile(this.type, this.segments).then((file) => {
          if (!file) throw notFound();
          return new FileWriter(this, file.size);
        }), success, error);
      }
    }
    class DirectoryReader {
      constructor(directory) {
        Object.defineProperty(this, 'directory', {value: directory});
      }
      readEntries(success, error) {
        answer((async () => {
          if (!this.pending) {
            const found = await handleAt(this.directory.type, this.directory.segments);
            if (!found || found.kind !== 'directory') throw notFound();
            const list = [];
            for await (const [name, child] of found.handle.entries()) {
              const segments = this.directory.segments.concat([name]);
              list.push(child.kind === 'file' ? new FileEntry(this.directory.type, segments)
                : new DirectoryEntry(this.directory.type, segments));
            }
            Object.defineProperty(this, 'pending', {value: list, writable: true});
          }
          return this.pending.splice(0, 100);
        })(), success, error);
      }
    }

    const Target = typeof EventTarget === 'function' ? EventTarget : Object;
    const INIT = 0;
    const WRITING = 1;
    const DONE = 2;
    class FileWriter extends Target {
      constructor(entry, length) {
        super();
        Object.defineProperty(this, 'entry', {value: entry});
        this.readyState = INIT;
        this.position = 0;
        this.length = length;
        this.error = null;
        for (const name of ['onwritestart', 'onprogress', 'onwrite', 'onabort', 'onerror', 'onwriteend']) this[name] = null;
      }
      signal(type, loaded, total) {
        const Progress = typeof ProgressEvent === 'function' ? ProgressEvent : Event;
        const e = new Progress(type, {lengthComputable: true, loaded, total});
        if (typeof this.dispatchEvent === 'function') this.dispatchEvent(e);
        const handler = this['on' + type];
        if (typeof handler === 'function') {
          try {
            handler.call(this, e);
          } catch (error) {
            reportLater(error);
          }
        }
      }
      write(data) {
        if (!(data instanceof Native.Blob))
          throw new TypeError("Failed to execute 'write' on 'FileWriter': parameter 1 is not of type 'Blob'.");
        this.work(data.size, (writable) => writable.write({type: 'write', position: this.position, data}), () => {
          this.position += data.size;
          this.length = Math.max(this.length, this.position);
        });
      }
      truncate(size) {
        const length = Math.max(0, typeof size === 'number' && !Number.isNaN(size) ? size : 0);
        this.work(length, (writable) => writable.truncate(length), () => {
          this.length = length;
          this.position = Math.min(this.position, length);
        });
      }
      work(size, perform, apply) {
        if (this.readyState === WRITING) throw failure('InvalidStateError', 'A write is already in progress.');
        this.readyState = WRITING;
        this.error = null;
        const job = {};
        this.job = job;
        later(async () => {
          this.signal('writestart', 0, size);
          let writable;
          try {
            const found = await handleAt(this.entry.type, this.entry.segments);
            if (!found || found.kind !== 'file') throw notFound();
            writable = await found.handle.createWritable({keepExistingData: true});
            await perform(writable);
            await writable.close();
          } catch (e) {
            if (writable) writable.abort().catch(() => {});
            if (this.job !== job) return;
            this.job = null;
            this.error = asFailure(e);
            this.readyState = DONE;
            this.signal('error', 0, size);
            this.signal('writeend', 0, size);
            return;
          }
          if (this.job !== job) return;
          this.job = null;
          apply();
          forget(this.entry.type, this.entry.segments);
          this.readyState = DONE;
          this.signal('progress', size, size);
          this.signal('write', size, size);
          this.signal('writeend', size, size);
        });
      }
      seek(offset) {
        if (this.readyState === WRITING) throw failure('InvalidStateError', 'A write is in progress.');
        const at = offset < 0 ? Math.max(0, this.length + offset) : offset;
        this.position = Math.min(at, this.length);
      }
      abort() {
        if (this.readyState !== WRITING) return;
        this.job = null;
        this.readyState = DONE;
        this.error = failure('AbortError', 'The write was aborted.');
        this.signal('abort', 0, 0);
        this.signal('writeend', 0, 0);
      }
    }
    for (const [name, value] of [['INIT', INIT], ['WRITING', WRITING], ['DONE', DONE]]) {
      FileWriter[name] = value;
      FileWriter.prototype[name] = value;
    }

    function fileSystemOf(type) {
      if (!fileSystems[type]) {
        fileSystems[type] = {name: where.host + ':' + (type ? 'Persistent' : 'Temporary')};
        fileSystems[type].root = new DirectoryEntry(type, []);
      }
      return fileSystems[type];
    }
    const requestFileSystem = (type, size, success, error) => {
      answer((async () => {
        if (type !== 0 && type !== 1) throw failure('InvalidModificationError', 'Unknown file system type.');
        await rootOf(type);
        return fileSystemOf(type);
      })(), success, error);
    };
    // The type and path a "filesystem:" address of this origin names, or null.
    function parseAddress(address) {
      const prefix = 'filesystem:' + origin + '/';
      if (!address.startsWith(prefix)) return null;
      const found = /^(temporary|persistent)(\/[^?#]*)?(?:[?#].*)?$/i.exec(address.slice(prefix.length));
      if (!found) return null;
      try {
        const segments = (found[2] || '').split('/').filter((s) => s !== '').map(decodeURIComponent);
        return {type: typeNames.indexOf(found[1].toLowerCase()), segments};
      } catch (e) {
        return null;
      }
    }
    const resolveLocalFileSystemURL = (url, success, error) => {
      answer((async () => {
        const address = String(url);
        const parsed = parseAddress(address);
        if (!parsed) {
          throw failure(address.startsWith('filesystem:') ? 'SecurityError' : 'EncodingError',
            'Not a filesystem: URL of this origin.');
        }
        const found = await handleAt(parsed.type, parsed.segments);
        if (!found) throw notFound();
        return found.kind === 'file' ? new FileEntry(parsed.type, parsed.segments) : new DirectoryEntry(parsed.type, parsed.segments);
      })(), success, error);
    };
    for (const [name, value] of [['TEMPORARY', 0], ['PERSISTENT', 1], ['requestFileSystem', requestFileSystem],
      ['webkitRequestFileSystem', requestFileSystem], ['resolveLocalFileSystemURL', resolveLocalFileSystemURL],
      ['webkitResolveLocalFileSystemURL', resolveLocalFileSystemURL]]) hide(name, value);
    for (const [name, value] of [['FileSystemEntry', Entry], ['FileSystemDirectoryEntry', DirectoryEntry],
      ['FileSystemFileEntry', FileEntry], ['FileSystemDirectoryReader', DirectoryReader], ['FileWriter', FileWriter]]) {
      if (global[name] === undefined) hide(name, value);
    }
    const quota = {
      requestQuota: (size, success, error) => answer(Promise.resolve(size), success, error),
      queryUsageAndQuota: (success, error) => answer(Promise.resolve(navigator.storage && navigator.storage.estimate ? navigator.storage.estimate() : {})
        .then((e) => [e.usage || 0, e.quota || 0]), success ? (pair) => success(pair[0], pair[1]) : null, error),
    };
    for (const name of ['webkitPersistentStorage', 'webkitTemporaryStorage'])
      if (navigator[name] === undefined) put(navigator, name, Object.assign({}, quota));

    // Loading "filesystem:" addresses: images and links get the file's blob address, fetch answers the file,
    // and what leaves the page (downloads, new tabs) gets the content itself.
    const isOurAddress = (value) => typeof value === 'string' && parseAddress(value) !== null;
    function blobAddressNow(address) {
      const parsed = parseAddress(address);
      return parsed ? blobAddresses.get(addressKey(parsed.type, parsed.segments)) : undefined;
    }
    async function blobAddressFor(address) {
      const parsed = parseAddress(address);
      const key = addressKey(parsed.type, parsed.segments);
      if (blobAddresses.has(key)) return blobAddresses.get(key);
      const file = await storedFile(parsed.type, parsed.segments).catch(() => null);
      if (!file) return null;
      if (!blobAddresses.has(key)) blobAddresses.set(key, Native.URL.createObjectURL(file));
      return blobAddresses.get(key);
    }
    function hookAddress(Element, property) {
      if (typeof Element !== 'function') return;
      const d = lookup(Element.prototype, property);
      if (!d || !d.set || !d.get) return;
      const records = new WeakMap();
      Object.defineProperty(Element.prototype, property, {
        configurable: true, enumerable: d.enumerable,
        get() {
          const record = records.get(this);
          const current = d.get.call(this);
          // The file's own address while its blob shows, or is still being made.
          return record && (record.shown === undefined || record.shown === current) ? record.address : current;
        },
        set(value) {
          const text = String(value);
          if (!isOurAddress(text)) {
            records.delete(this);
            d.set.call(this, value);
            return;
          }
          const record = {address: text};
          records.set(this, record);
          const show = (address) => {
            d.set.call(this, address);
            record.shown = d.get.call(this);
          };
          const now = blobAddressNow(text);
          if (now) {
            show(now);
            return;
          }
          blobAddressFor(text).then((address) => {
            if (records.get(this) === record) show(address || text);
          });
        },
      });
    }
    hookAddress(Native.Image, 'src');
    hookAddress(Native.Anchor, 'href');
    if (typeof Native.Element === 'function') {
      const setAttribute = Native.Element.prototype.setAttribute;
      put(Native.Element.prototype, 'setAttribute', function (name, value) {
        const lower = String(name).toLowerCase();
        const hooked = (lower === 'src' && this instanceof Native.Image) || (lower === 'href' && this instanceof Native.Anchor);
        if (hooked && String(value).startsWith('filesystem:')) {
          this[lower] = value;
          return undefined;
        }
        return setAttribute.call(this, name, value);
      });
    }
    if (typeof global.fetch === 'function') {
      const fetch = global.fetch;
      put(global, 'fetch', function (input, init) {
        const address = typeof input === 'string' ? input : (Native.URL && input instanceof Native.URL ? input.href : null);
        if (address === null || !isOurAddress(address)) return fetch.call(this, input, init);
        const parsed = parseAddress(address);
        return storedFile(parsed.type, parsed.segments).catch(() => null).then((file) => {
          if (!file) throw new TypeError('Load failed');
          return new Native.Response(file, {status: 200, headers: {'Content-Type': file.type || 'application/octet-stream',
            'Content-Length': String(file.size)}});
        });
      });
    }
    const dataAddress = (address) => {
      const parsed = parseAddress(address);
      return storedFile(parsed.type, parsed.segments).then((file) => {
        if (!file) throw notFound();
        return new Promise((resolve, reject) => {
          const reader = new Native.FileReader();
          reader.onload = () => resolve(reader.result);
          reader.onerror = () => reject(reader.error);
          reader.readAsDataURL(file);
        });
      });
    };
    const withDataAddresses = async (options) => {
      if (!isObject(options)) return options;
      const url = options.url;
      if (isOurAddress(url)) return Object.assign({}, options, {url: await dataAddress(url)});
      if (Array.isArray(url) && url.some(isOurAddress))
        return Object.assign({}, options, {url: await Promise.all(url.map((u) => (isOurAddress(u) ? dataAddress(u) : u)))});
      return options;
    };
    for (const [space, method] of [['downloads', 'download'], ['tabs', 'create'], ['windows', 'create']]) {
      const target = api[space];
      if (!isObject(target) || typeof target[method] !== 'function') continue;
      const original = target[method];
      put(target, method, function (options, ...given) {
        const callback = takeCallback(given);
        return settle(withDataAddresses(options).then((o) => original.call(target, o, ...given)), callback);
      });
    }
  }
