// SPDX-License-Identifier: MIT
// The page's worker. It holds the WebAssembly module, puts the chosen files
// into the module's in-memory file system, runs tevrin-vet and tevrin on them
// and hands the page what they printed and wrote. The runs happen here, off
// the page's thread, so that the page keeps answering and can stop a run by
// ending this worker. The page builds the worker from its own text: the
// module's script, then this one.

(function () {
  'use strict';

  const ROM_FOLDER = '/roms';
  const IPS_FOLDER = '/ips';
  const CODE_MAP_FOLDER = '/code-maps';
  const VET_OUTPUT = '/vet-output';
  const VET_ERRORS = '/vet-errors';
  const REPORT_OUTPUT = '/report-output';
  const REPORT_ERRORS = '/report-errors';
  const IMAGE_EXTENSIONS = ['.smc', '.sfc', '.swc', '.fig'];
  // tevrin-vet's JSON reaches the page in pieces of this size.
  const CHUNK_SIZE = 4 << 20;

  let tevrin = null;
  // The run under way: { fault, paths (absolute path -> index), names, file, index, step, output }.
  let current = null;

  function post(message) {
    self.postMessage(message);
  }

  function describe(error) {
    if (error instanceof WebAssembly.RuntimeError) return 'the WebAssembly module stopped: ' + error.message;
    if (error instanceof RangeError) return 'memory ran out (' + error.message + ')';
    if (error && typeof error.errno === 'number') return 'the in-memory file system failed (error ' + error.errno + ')';
    return error && error.message ? error.message : String(error);
  }

  function progress(extra) {
    post(Object.assign({ type: 'progress', step: current.step, file: current.file }, extra));
  }

  // ---- The file system ----

  function removeTree(path) {
    const fs = tevrin.FS;
    if (!fs.analyzePath(path).exists) return;
    if (fs.isDir(fs.stat(path).mode)) {
      for (const name of fs.readdir(path)) {
        if (name !== '.' && name !== '..') removeTree(path + '/' + name);
      }
      fs.rmdir(path);
    } else {
      fs.unlink(path);
    }
  }

  function freshFolder(path) {
    if (tevrin.FS.cwd() === path) tevrin.FS.chdir('/');
    removeTree(path);
    tevrin.FS.mkdir(path);
  }

  // Blobs of the files tevrin-vet wrote into a folder, by name.
  function filesIn(folder) {
    const fs = tevrin.FS;
    const files = {};
    if (!fs.analyzePath(folder).exists) return files;
    for (const name of fs.readdir(folder)) {
      if (name !== '.' && name !== '..') files[name] = new Blob([fs.readFile(folder + '/' + name)]);
    }
    return files;
  }

  // The commands open their inputs through the file system: that is where the
  // worker learns which file a run has reached, and tells the page.
  function watchOpens() {
    const fs = tevrin.FS;
    const open = fs.open;
    fs.open = function (path) {
      if (current && typeof path === 'string') noteOpened(path.charAt(0) === '/' ? path : ROM_FOLDER + '/' + path);
      return open.apply(fs, arguments);
    };
  }

  function noteOpened(path) {
    const index = current.paths.get(path);
    if (index === undefined) return;
    current.file = current.names[index];
    current.index = index;
    // A test hook (see README.md): fail here as a failed allocation does.
    if (current.fault === 'abort') throw new WebAssembly.RuntimeError('Aborted(test hook: as when memory runs out)');
    progress({ index: index, count: current.names.length });
  }

  // tevrin-vet writes its JSON into this device, straight into current.output.
  const OUTPUT_DEVICE = 64 << 8;
  const outputDevice = {
    open: function () {},
    close: function () {},
    read: function () { return 0; },
    write: function (stream, buffer, offset, length) {
      current.output.write(buffer.subarray(offset, offset + length));
      return length;
    },
  };

  // ---- Reading the inputs ----

  function isImageName(name) {
    const lower = name.toLowerCase();
    return IMAGE_EXTENSIONS.some(function (extension) { return lower.endsWith(extension); });
  }

  function baseName(path) {
    return path.split(/[\\/]/).pop();
  }

  async function inflateRaw(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function crc32(bytes) {
    const pointer = tevrin._malloc(Math.max(bytes.length, 1));
    try {
      tevrin.HEAPU8.set(bytes, pointer);
      return tevrin._page_crc32(pointer, bytes.length) >>> 0;
    } finally {
      tevrin._free(pointer);
    }
  }

  function endOfZipDirectory(bytes, view) {
    const endRecordSize = 22;
    for (let at = bytes.length - endRecordSize; at >= 0 && at >= bytes.length - endRecordSize - 0xFFFF; at--) {
      if (view.getUint32(at, true) === 0x06054b50) return at;
    }
    throw new Error('it is not a zip archive');
  }

  // The first image in the archive's central directory, checked against the
  // size and CRC-32 the archive records; null when it holds none.
  async function imageFromZip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const end = endOfZipDirectory(bytes, view);
    const entryCount = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    if (at === 0xFFFFFFFF || entryCount === 0xFFFF) throw new Error('zip64 archives are not supported');
    const names = new TextDecoder();
    for (let i = 0; i < entryCount; i++) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new Error('its directory is damaged');
      const nameLength = view.getUint16(at + 28, true);
      const name = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
      const entry = at;
      at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      if (!name.endsWith('/') && isImageName(name)) return { name: name, bytes: await zipEntryBytes(bytes, view, entry, name) };
    }
    return null;
  }

  async function zipEntryBytes(bytes, view, entry, name) {
    const flags = view.getUint16(entry + 8, true);
    const method = view.getUint16(entry + 10, true);
    const expectedCrc = view.getUint32(entry + 16, true);
    const packedSize = view.getUint32(entry + 20, true);
    const size = view.getUint32(entry + 24, true);
    const localHeader = view.getUint32(entry + 42, true);
    if (flags & 1) throw new Error(name + ' is encrypted');
    if (localHeader + 30 > bytes.length || view.getUint32(localHeader, true) !== 0x04034b50) {
      throw new Error('the entry of ' + name + ' is damaged');
    }
    const dataStart = localHeader + 30 + view.getUint16(localHeader + 26, true) + view.getUint16(localHeader + 28, true);
    if (dataStart + packedSize > bytes.length) throw new Error(name + ' is cut short');
    const packed = bytes.subarray(dataStart, dataStart + packedSize);
    let image;
    if (method === 0) image = packed.slice();
    else if (method === 8) image = await inflateRaw(packed);
    else throw new Error(name + ' is packed with a method other than store or deflate (' + method + ')');
    if (image.length !== size || crc32(image) !== expectedCrc) throw new Error(name + ' is damaged: its size or CRC-32 is not what the archive records');
    return image;
  }

  // Gives { path, bytes } or { name, problem } for one chosen file. An image
  // from an archive is ARCHIVE/NAME: the commands print that path.
  async function readInput(input) {
    if (input.problem) return input;
    const bytes = new Uint8Array(input.bytes);
    if (!input.name.toLowerCase().endsWith('.zip')) return { path: input.name, bytes: bytes };
    try {
      const image = await imageFromZip(bytes);
      if (!image) return { name: input.name, problem: 'holds no .smc, .sfc, .swc or .fig image' };
      return { path: input.name + '/' + baseName(image.name), bytes: image.bytes };
    } catch (error) {
      return { name: input.name, problem: 'could not be read as a zip archive: ' + describe(error) };
    }
  }

  // Two inputs of one path would overwrite each other: later ones become
  // "NAME (2).EXT" and so on. Patch names are tevrin-vet's to choose.
  function uniquePath(path, taken) {
    const slash = path.lastIndexOf('/');
    const folder = slash >= 0 ? path.slice(0, slash + 1) : '';
    let name = path.slice(slash + 1);
    if (name === '' || name === '.' || name === '..') name = 'image';
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : '';
    let candidate = folder + name;
    for (let copy = 2; taken.has(candidate); copy++) candidate = folder + stem + ' (' + copy + ')' + extension;
    taken.add(candidate);
    return candidate;
  }

  function place(path, bytes) {
    const slash = path.lastIndexOf('/');
    if (slash > 0 && !tevrin.FS.analyzePath(ROM_FOLDER + '/' + path.slice(0, slash)).exists) {
      tevrin.FS.mkdir(ROM_FOLDER + '/' + path.slice(0, slash));
    }
    tevrin.FS.writeFile(ROM_FOLDER + '/' + path, bytes, { canOwn: true });
  }

  // The inputs in the order chosen: { path } (in ROM_FOLDER) or { name, problem }.
  async function placeInputs(inputs) {
    const taken = new Set();
    const placed = [];
    current.step = 'unpacking';
    for (let i = 0; i < inputs.length; i++) {
      current.file = inputs[i].name;
      if (inputs[i].name.toLowerCase().endsWith('.zip')) progress({ index: i, count: inputs.length });
      const item = await readInput(inputs[i]);
      inputs[i] = null;
      if (item.problem) {
        placed.push(item);
        continue;
      }
      const path = uniquePath(item.path, taken);
      place(path, item.bytes);
      placed.push({ path: path });
    }
    return placed;
  }

  // ---- Running the commands ----

  function allocateText(text) {
    const size = tevrin.lengthBytesUTF8(text) + 1;
    const pointer = tevrin._malloc(size);
    tevrin.stringToUTF8(text, pointer, size);
    return pointer;
  }

  // Runs one command with these arguments (argv[0] included), its standard
  // output and error going to these paths, and gives its exit status.
  function runCommand(entryPoint, argv, outPath, errPath) {
    const pointers = argv.map(allocateText);
    const argvPointer = tevrin._malloc(4 * (argv.length + 1));
    pointers.forEach(function (pointer, i) { tevrin.HEAPU32[(argvPointer >> 2) + i] = pointer; });
    tevrin.HEAPU32[(argvPointer >> 2) + argv.length] = 0;
    const out = allocateText(outPath);
    const err = allocateText(errPath);
    try {
      return entryPoint(argv.length, argvPointer, out, err);
    } finally {
      [argvPointer, out, err].concat(pointers).forEach(function (pointer) { tevrin._free(pointer); });
    }
  }

  function readText(path) {
    return tevrin.FS.analyzePath(path).exists ? tevrin.FS.readFile(path, { encoding: 'utf8' }) : '';
  }

  function checkStatus(command, status, expected) {
    if (status === -2) throw new Error('the page could not catch what ' + command + ' prints');
    if (expected.indexOf(status) < 0) throw new Error(command + ' ended with status ' + status);
  }

  function runVet(paths, settings, shownEntries) {
    current.step = 'vetting';
    current.output = new JsonOutput(shownEntries, current.fault === 'json');
    const argv = ['tevrin-vet', '--json', '--fix-range', settings.fix, '--hack-range', settings.hack,
      '--header', settings.header, '--ips-dir', IPS_FOLDER, '--code-map', CODE_MAP_FOLDER, '--'].concat(paths);
    // A test hook (see README.md): an output path the glue cannot open.
    const outPath = current.fault === 'status' ? '/no-such-folder/output' : VET_OUTPUT;
    const status = runCommand(tevrin._page_run_vet, argv, outPath, VET_ERRORS);
    checkStatus('tevrin-vet', status, [0, 1, 2]);
    const output = current.output.finish();
    current.file = null;
    return { status: status, errors: readText(VET_ERRORS), json: output.blob, document: output.document };
  }

  function runReport(paths, settings) {
    current.step = 'reporting';
    const status = runCommand(tevrin._page_run_tevrin, ['tevrin', settings.fix, settings.hack].concat(paths),
      REPORT_OUTPUT, REPORT_ERRORS);
    checkStatus('tevrin', status, [0, -1]);
    current.file = null;
    return { status: status, text: readText(REPORT_OUTPUT), errors: readText(REPORT_ERRORS) };
  }

  async function run(message) {
    current = { fault: message.fault, paths: new Map(), names: [], file: null, index: null, step: 'unpacking', output: null };
    for (const folder of [ROM_FOLDER, IPS_FOLDER, CODE_MAP_FOLDER]) freshFolder(folder);
    const placed = await placeInputs(message.inputs);
    tevrin.FS.chdir(ROM_FOLDER);
    const paths = placed.filter(function (item) { return !item.problem; }).map(function (item) { return item.path; });
    paths.forEach(function (path, i) {
      current.paths.set(ROM_FOLDER + '/' + path, i);
      current.names.push(path);
    });
    let vet = null;
    let report = null;
    if (paths.length > 0) {
      vet = runVet(paths, message.settings, message.shownEntries);
      report = runReport(paths, message.settings);
    }
    post({ type: 'done', inputs: placed, vet: vet, report: report, patches: filesIn(IPS_FOLDER), codeMaps: filesIn(CODE_MAP_FOLDER) });
  }

  // ---- tevrin-vet's JSON, as it is written ----

  // Collects the JSON into pieces of a Blob for the download, and passes it
  // through a reader that keeps what the page shows.
  function JsonOutput(shownEntries, cutShort) {
    this.reader = new JsonReader(shownEntries);
    this.buffer = new Uint8Array(CHUNK_SIZE);
    this.used = 0;
    this.size = 0;
    this.blobs = [];
    this.told = performance.now();
    // A test hook (see README.md): the JSON stops after its first bytes.
    this.limit = cutShort ? 100 : Infinity;
  }

  JsonOutput.prototype.write = function (bytes) {
    bytes = bytes.subarray(0, Math.max(0, Math.min(bytes.length, this.limit - this.size - this.used)));
    while (bytes.length > 0) {
      const taken = Math.min(bytes.length, this.buffer.length - this.used);
      this.buffer.set(bytes.subarray(0, taken), this.used);
      this.used += taken;
      bytes = bytes.subarray(taken);
      if (this.used === this.buffer.length) this.flush();
    }
  };

  JsonOutput.prototype.flush = function () {
    if (this.used === 0) return;
    const chunk = this.buffer.subarray(0, this.used);
    this.reader.feed(chunk);
    this.blobs.push(new Blob([chunk]));
    this.size += this.used;
    this.used = 0;
    // Once a second at most: the status line is read out to some users.
    if (performance.now() - this.told < 1000) return;
    this.told = performance.now();
    progress({ index: current.index, count: current.names.length, written: this.size });
  };

  JsonOutput.prototype.finish = function () {
    this.flush();
    return { blob: new Blob(this.blobs, { type: 'application/json' }), document: this.reader.finish() };
  };

  const QUOTE = 0x22;
  const BACKSLASH = 0x5C;
  const VERDICT_KEY = [0x76, 0x65, 0x72, 0x64, 0x69, 0x63, 0x74];
  // The strings the reader reads: names of the members around the entries,
  // names of an entry's members (only "verdict" matters) and its verdict.
  const NAME = 1;
  const ENTRY_NAME = 2;
  const VERDICT = 3;

  // Reads the JSON in pieces, checking the structure of the whole of it, and
  // keeps the document without its entries, the first `shownEntries` entries
  // of each section, and how many entries of each verdict every section has.
  // The whole can be larger than a string or the worker's memory can hold, and
  // a million entries pass through here: the loops are kept lean.
  function JsonReader(shownEntries) {
    this.shownEntries = shownEntries;
    this.stack = [];
    this.top = null;
    this.inString = false;
    this.escaped = false;
    this.expectKey = false;
    this.key = null;
    this.textKind = 0;
    this.textStart = 0;
    this.textParts = null;
    this.keeping = true;
    this.kept = [];
    this.entry = null;
    this.sections = [];
    this.ended = false;
    this.position = 0;
  }

  JsonReader.prototype.fail = function (what, at) {
    throw new Error('tevrin-vet\'s JSON does not parse: ' + what + ' at byte ' + (this.position + at));
  };

  JsonReader.prototype.feed = function (bytes) {
    const n = bytes.length;
    let from = 0;
    let i = this.inString ? this.stringEnd(bytes, 0) : 0;
    for (; i < n; i++) {
      const c = bytes[i];
      if (c <= 0x20) {
        if (c !== 0x20 && c !== 0x0A && c !== 0x0D && c !== 0x09) this.fail('a control character', i);
      } else if (c === QUOTE) {
        this.startString(i);
        i = this.stringEnd(bytes, i + 1) - 1;
      } else if (c === 0x7B || c === 0x5B) {
        from = this.open(bytes, i, from, c === 0x5B);
      } else if (c === 0x7D || c === 0x5D) {
        from = this.close(bytes, i, from, c === 0x5D);
      } else if (c === 0x3A) {
        this.expectKey = false;
      } else if (c === 0x2C) {
        this.comma(i);
      } else if (this.ended || (this.top !== null && this.top.entries)) {
        this.fail('text out of place', i);
      }
    }
    this.keep(bytes, from, n);
    if (this.inString && this.textKind !== 0) {
      (this.textParts || (this.textParts = [])).push(bytes.slice(this.textStart));
      this.textStart = 0;
    }
    this.position += n;
  };

  // The index after the string's closing quote, or the end of the piece.
  JsonReader.prototype.stringEnd = function (bytes, i) {
    const n = bytes.length;
    if (this.escaped) {
      this.escaped = false;
      i++;
    }
    for (;;) {
      const quote = bytes.indexOf(QUOTE, i);
      const end = quote < 0 ? n : quote;
      let backslashes = 0;
      while (end - backslashes > i && bytes[end - backslashes - 1] === BACKSLASH) backslashes++;
      if (quote < 0) {
        this.escaped = backslashes % 2 === 1;
        return n;
      }
      if (backslashes % 2 === 0) {
        this.endString(bytes, quote);
        return quote + 1;
      }
      i = quote + 1;
    }
  };

  // Bytes of the document go into the kept text of the document or of an entry.
  JsonReader.prototype.keep = function (bytes, from, to) {
    if (to <= from) return;
    if (this.entry) this.entry.push(bytes.slice(from, to));
    else if (this.keeping) this.kept.push(bytes.slice(from, to));
  };

  JsonReader.prototype.startString = function (at) {
    if (this.ended || (this.top !== null && this.top.entries)) this.fail('text out of place', at);
    const top = this.top;
    this.inString = true;
    this.textKind = 0;
    this.textStart = at + 1;
    this.textParts = null;
    if (top === null || top.array) return;
    if (top.section) {
      if (this.expectKey) this.textKind = ENTRY_NAME;
      else if (this.key === 'verdict') this.textKind = VERDICT;
    } else if (this.expectKey && this.stack.length <= 5) {
      this.textKind = NAME;
    }
  };

  JsonReader.prototype.endString = function (bytes, at) {
    this.inString = false;
    if (this.textKind === 0) return;
    let text = bytes.subarray(this.textStart, at);
    if (this.textParts) {
      this.textParts.push(text);
      text = joined(this.textParts);
      this.textParts = null;
    }
    if (this.textKind === ENTRY_NAME) {
      this.key = sameBytes(text, VERDICT_KEY) ? 'verdict' : null;
    } else {
      const value = JSON.parse('"' + new TextDecoder().decode(text) + '"');
      if (this.textKind === NAME) this.key = value;
      else this.top.section.verdicts[value] = (this.top.section.verdicts[value] || 0) + 1;
    }
  };

  // files[].sections[].entries: the array whose elements are counted, and kept
  // only up to `shownEntries`.
  JsonReader.prototype.isEntryArray = function (key) {
    const stack = this.stack;
    return key === 'entries' && stack.length === 5 && stack[3].key === 'sections' && stack[1].key === 'files';
  };

  // Between entries, which are not parsed, the commas are checked here.
  JsonReader.prototype.comma = function (at) {
    const top = this.top;
    this.expectKey = top !== null && !top.array;
    if (top === null || !top.entries) return;
    if (top.entries.awaiting) this.fail('a comma out of place', at);
    top.entries.awaiting = true;
  };

  JsonReader.prototype.open = function (bytes, at, from, array) {
    const parent = this.top;
    if (this.ended || (parent !== null && parent.entries && (array || !parent.entries.awaiting))) this.fail('an entry out of place', at);
    const frame = { array: array, key: parent !== null && !parent.array ? this.key : null, entries: null, section: null };
    if (array && this.isEntryArray(frame.key)) {
      this.keep(bytes, from, at + 1);
      from = at + 1;
      this.keeping = false;
      frame.entries = { entries: [], count: 0, verdicts: {}, awaiting: true };
      this.sections.push(frame.entries);
    } else if (!array && parent !== null && parent.entries) {
      parent.entries.count++;
      parent.entries.awaiting = false;
      frame.section = parent.entries;
      if (parent.entries.count <= this.shownEntries) {
        this.entry = [];
        from = at;
      }
    }
    this.stack.push(frame);
    this.top = frame;
    this.expectKey = !array;
    return from;
  };

  JsonReader.prototype.close = function (bytes, at, from, array) {
    const frame = this.stack.pop();
    if (!frame || frame.array !== array) this.fail('a bracket that does not match', at);
    this.top = this.stack.length > 0 ? this.stack[this.stack.length - 1] : null;
    this.expectKey = false;
    if (frame.section && this.entry) {
      this.keep(bytes, from, at + 1);
      from = at + 1;
      frame.section.entries.push(JSON.parse(new TextDecoder().decode(joined(this.entry))));
      this.entry = null;
    } else if (frame.entries) {
      if (frame.entries.awaiting && frame.entries.count > 0) this.fail('a comma out of place', at);
      from = at;
      this.keeping = true;
    }
    if (this.top === null) this.ended = true;
    return from;
  };

  // The document, with each section's kept entries and counts; null for no output.
  JsonReader.prototype.finish = function () {
    if (this.position === 0) return null;
    if (!this.ended || this.inString) this.fail('the document is cut short', 0);
    const document = JSON.parse(new TextDecoder().decode(joined(this.kept)));
    let next = 0;
    for (const file of document.files) {
      for (const section of file.sections) {
        const read = this.sections[next++];
        section.entries = read.entries;
        section.entryCount = read.count;
        section.verdictCounts = read.verdicts;
      }
    }
    if (next !== this.sections.length) throw new Error('tevrin-vet\'s JSON has entries outside its sections');
    return document;
  };

  function sameBytes(bytes, expected) {
    if (bytes.length !== expected.length) return false;
    for (let i = 0; i < expected.length; i++) {
      if (bytes[i] !== expected[i]) return false;
    }
    return true;
  }

  function joined(parts) {
    if (parts.length === 1) return parts[0];
    let size = 0;
    for (const part of parts) size += part.length;
    const out = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  // ---- Start ----

  self.onmessage = function (event) {
    if (event.data.type !== 'run') return;
    run(event.data).catch(function (error) {
      post({ type: 'failed', file: current ? current.file : null, files: current ? current.names : [], step: current ? current.step : null,
        message: describe(error) });
    });
  };

  createTevrinModule().then(function (module) {
    tevrin = module;
    tevrin.FS.registerDevice(OUTPUT_DEVICE, outputDevice);
    tevrin.FS.mkdev(VET_OUTPUT, OUTPUT_DEVICE);
    watchOpens();
    post({ type: 'ready' });
  }, function (error) {
    post({ type: 'failed', file: null, step: 'starting', message: 'the WebAssembly module could not start: ' + describe(error) });
  });
})();
