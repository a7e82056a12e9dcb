// SPDX-License-Identifier: MIT
// The page runs tevrin and tevrin-vet, compiled to WebAssembly, on the files
// the user gives it, and shows what they print. Everything it shows of an
// image comes from tevrin-vet's JSON; the report is tevrin's own output.
'use strict';

(function () {
  const IMAGE_EXTENSIONS = ['.smc', '.sfc', '.swc', '.fig'];
  const ROM_FOLDER = '/roms';
  const IPS_FOLDER = '/ips';
  const OUTPUT_FILE = '/command-output';
  const ERROR_FILE = '/command-errors';
  const SECTION_TITLES = { fixes: 'Fixes', speed_hacks: 'Speed Hacks' };
  const VERDICTS = ['loop', 'code', 'data'];
  const ENTRIES_PER_LIST = 100;

  const fileInput = document.getElementById('rom-files');
  const dropZone = document.getElementById('drop-zone');
  const fixRangeInput = document.getElementById('fix-range');
  const hackRangeInput = document.getElementById('hack-range');
  const headerSelect = document.getElementById('header');
  const statusLine = document.getElementById('status');
  const resultsSection = document.getElementById('results');
  const problemsBox = document.getElementById('problems');
  const imagesBox = document.getElementById('images');
  const jsonDownload = document.getElementById('json-download');
  const reportSection = document.getElementById('report-section');
  const reportBox = document.getElementById('report');
  const reportMessages = document.getElementById('report-messages');

  let tevrin = null;
  // What the last choice of files gave, in the order chosen: each either
  // { name } (in ROM_FOLDER under that name) or { shownName, problem }.
  let chosen = null;
  let readingFiles = false;
  let choiceToken = 0;
  let runToken = 0;
  let runsFinished = 0;
  let lastRunSettings = null;
  let objectUrls = [];

  function setState(state) {
    document.body.dataset.state = state;
  }

  function say(text) {
    statusLine.textContent = text;
  }

  function element(tag, properties, children) {
    const made = document.createElement(tag);
    if (properties) {
      for (const [key, value] of Object.entries(properties)) {
        if (key === 'dataset') Object.assign(made.dataset, value);
        else if (key in made) made[key] = value;
        else made.setAttribute(key, value);
      }
    }
    for (const child of children || []) {
      if (child !== null && child !== undefined) made.append(child);
    }
    return made;
  }

  function plural(count, one, many) {
    return count + ' ' + (count === 1 ? one : many);
  }

  // Lets the browser paint the status before a long synchronous run; the
  // timer alone answers when frames do not come (a hidden tab).
  function letThePagePaint() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { setTimeout(resolve, 0); });
      setTimeout(resolve, 100);
    });
  }

  // ---- Running the commands in the module ----

  function allocateText(text) {
    const size = tevrin.lengthBytesUTF8(text) + 1;
    const pointer = tevrin._malloc(size);
    tevrin.stringToUTF8(text, pointer, size);
    return pointer;
  }

  // Runs one command with these arguments (argv[0] included) and gives its
  // exit status and its standard output and error, byte for byte.
  function runCommand(entryPoint, argv) {
    const pointers = argv.map(allocateText);
    const argvPointer = tevrin._malloc(4 * (argv.length + 1));
    pointers.forEach(function (pointer, i) { tevrin.HEAPU32[(argvPointer >> 2) + i] = pointer; });
    tevrin.HEAPU32[(argvPointer >> 2) + argv.length] = 0;
    const outPath = allocateText(OUTPUT_FILE);
    const errPath = allocateText(ERROR_FILE);
    let status;
    try {
      status = entryPoint(argv.length, argvPointer, outPath, errPath);
    } finally {
      [argvPointer, outPath, errPath].concat(pointers).forEach(function (pointer) { tevrin._free(pointer); });
    }
    return {
      status: status,
      output: tevrin.FS.readFile(OUTPUT_FILE),
      errors: tevrin.FS.readFile(ERROR_FILE, { encoding: 'utf8' }),
    };
  }

  function ipsFileName(name) {
    const pointer = allocateText(name);
    try {
      return tevrin.UTF8ToString(tevrin._page_ips_file_name(pointer));
    } finally {
      tevrin._free(pointer);
    }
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

  function emptyFolder(folder) {
    const fs = tevrin.FS;
    if (!fs.analyzePath(folder).exists) {
      fs.mkdir(folder);
      return;
    }
    for (const name of fs.readdir(folder)) {
      if (name !== '.' && name !== '..') fs.unlink(folder + '/' + name);
    }
  }

  // ---- Reading the chosen files ----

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

  // The first image in the archive's central directory, checked against the
  // size and CRC-32 the archive records; null when it holds none.
  async function imageFromZip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const endRecordSize = 22;
    let end = -1;
    for (let at = bytes.length - endRecordSize; at >= 0 && at >= bytes.length - endRecordSize - 0xFFFF; at--) {
      if (view.getUint32(at, true) === 0x06054b50) {
        end = at;
        break;
      }
    }
    if (end < 0) throw new Error('it is not a zip archive');
    const entryCount = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    if (at === 0xFFFFFFFF || entryCount === 0xFFFF) throw new Error('zip64 archives are not supported');
    const names = new TextDecoder();
    for (let i = 0; i < entryCount; i++) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new Error('its directory is damaged');
      const flags = view.getUint16(at + 8, true);
      const method = view.getUint16(at + 10, true);
      const expectedCrc = view.getUint32(at + 16, true);
      const packedSize = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const extraLength = view.getUint16(at + 30, true);
      const commentLength = view.getUint16(at + 32, true);
      const localHeader = view.getUint32(at + 42, true);
      const name = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
      at += 46 + nameLength + extraLength + commentLength;
      if (name.endsWith('/') || !isImageName(name)) continue;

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
      return { name: name, bytes: image };
    }
    return null;
  }

  // Gives { shownName, bytes } or { shownName, problem } for one chosen file.
  async function readChosenFile(file) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return { shownName: file.name, problem: 'could not be read: ' + (error && error.message ? error.message : String(error)) };
    }
    if (!file.name.toLowerCase().endsWith('.zip')) return { shownName: file.name, bytes: bytes };
    try {
      const image = await imageFromZip(bytes);
      if (!image) return { shownName: file.name, problem: 'holds no .smc, .sfc, .swc or .fig image' };
      return { shownName: baseName(image.name), bytes: image.bytes, archive: file.name };
    } catch (error) {
      return { shownName: file.name, problem: 'could not be read as a zip archive: ' + error.message };
    }
  }

  // Two files of one name would overwrite each other, and two of one stem
  // (game.smc, game.sfc) would share a patch: later ones become
  // "NAME (2).EXT" and so on. A name of its own follows from a patch of its own.
  function uniqueName(name, takenPatches) {
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : '';
    let candidate = name === '' || name === '.' || name === '..' ? 'image' + extension : name;
    for (let copy = 2; takenPatches.has(ipsFileName(candidate)); copy++) {
      candidate = stem + ' (' + copy + ')' + extension;
    }
    takenPatches.add(ipsFileName(candidate));
    return candidate;
  }

  async function chooseFiles(files) {
    const token = ++choiceToken;
    readingFiles = true;
    setState('working');
    say('Reading ' + plural(files.length, 'file', 'files') + '…');
    const read = [];
    for (const file of files) {
      const item = await readChosenFile(file);
      if (token !== choiceToken) return;
      read.push(item);
    }
    emptyFolder(ROM_FOLDER);
    const takenPatches = new Set();
    chosen = read.map(function (item) {
      if (item.problem) return item;
      const name = uniqueName(item.shownName, takenPatches);
      tevrin.FS.writeFile(ROM_FOLDER + '/' + name, item.bytes);
      return { name: name, archive: item.archive };
    });
    readingFiles = false;
    await runAll();
  }

  // ---- Running both commands and showing what they print ----

  function settingsKey() {
    return [fixRangeInput.value.trim(), hackRangeInput.value.trim(), headerSelect.value].join(' ');
  }

  function settingsProblem() {
    if (!fixRangeInput.checkValidity()) return 'The Fixes range takes a whole number of bytes.';
    if (!hackRangeInput.checkValidity()) return 'The Speed Hacks range takes a whole number of bytes.';
    return null;
  }

  function forgetResults() {
    for (const url of objectUrls) URL.revokeObjectURL(url);
    objectUrls = [];
    problemsBox.replaceChildren();
    imagesBox.replaceChildren();
    reportBox.textContent = '';
    reportMessages.replaceChildren();
    resultsSection.hidden = true;
    reportSection.hidden = true;
  }

  function downloadUrl(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type: type }));
    objectUrls.push(url);
    return url;
  }

  function finishRun(message) {
    say(message);
    runsFinished++;
    document.body.dataset.runs = String(runsFinished);
    setState('done');
  }

  async function runAll() {
    if (!chosen || readingFiles) return;
    const token = ++runToken;
    lastRunSettings = settingsKey();
    setState('working');
    say('Working…');
    await letThePagePaint();
    if (token !== runToken) return;
    forgetResults();

    const problem = settingsProblem();
    if (problem) {
      finishRun(problem);
      return;
    }
    const fixRange = fixRangeInput.value.trim();
    const hackRange = hackRangeInput.value.trim();
    const names = chosen.filter(function (item) { return !item.problem; }).map(function (item) { return item.name; });
    const started = performance.now();

    let vetted = null;
    let vetRun = null;
    let report = null;
    if (names.length > 0) {
      emptyFolder(IPS_FOLDER);
      vetRun = runCommand(tevrin._page_run_vet, ['tevrin-vet', '--json', '--fix-range', fixRange, '--hack-range', hackRange,
        '--header', headerSelect.value, '--ips-dir', IPS_FOLDER, '--'].concat(names));
      if (vetRun.output.length > 0) vetted = JSON.parse(new TextDecoder().decode(vetRun.output));
      report = runCommand(tevrin._page_run_tevrin, ['tevrin', fixRange, hackRange].concat(names));
    }

    showResults(vetted, vetRun);
    showReport(report);
    const seconds = ((performance.now() - started) / 1000).toFixed(2);
    const readable = vetted ? vetted.files.length : 0;
    const unread = chosen.length - readable;
    if (vetRun && vetRun.status === 2) finishRun('Done in ' + seconds + ' s, but tevrin-vet refused the settings (see below).');
    else finishRun('Done: ' + plural(readable, 'image', 'images') + ' vetted in ' + seconds + ' s' +
      (unread > 0 ? '; ' + plural(unread, 'file', 'files') + ' could not be read (see below).' : '.'));
  }

  function showProblem(name, text) {
    problemsBox.append(element('div', { className: 'problem', role: 'alert', dataset: { file: name } }, [
      element('strong', { textContent: name }), ' ' + text,
    ]));
  }

  function showResults(vetted, vetRun) {
    resultsSection.hidden = false;
    const byPath = new Map();
    if (vetted) for (const file of vetted.files) byPath.set(file.path, file);
    const errorLines = vetRun ? vetRun.errors.split('\n').filter(Boolean) : [];

    const refused = vetRun && vetRun.status === 2;
    if (refused) showProblem('tevrin-vet', 'refused the settings: ' + errorLines[0].replace(/^tevrin-vet: /, ''));
    for (const item of chosen) {
      if (item.problem) showProblem(item.shownName, item.problem);
      else if (!refused && !byPath.has(item.name)) {
        const prefix = 'tevrin-vet: ' + item.name + ': ';
        const line = errorLines.find(function (text) { return text.startsWith(prefix); });
        showProblem(item.name, 'could not be vetted' + (line ? ': ' + line.slice(prefix.length) : '.'));
      }
    }

    jsonDownload.hidden = !vetted;
    if (vetted) jsonDownload.href = downloadUrl(vetRun.output, 'application/json');

    const fragment = document.createDocumentFragment();
    if (vetted) {
      for (const item of chosen) {
        const image = byPath.get(item.name);
        if (image) fragment.append(imageCard(image, item));
      }
    }
    imagesBox.append(fragment);
    if (vetRun && vetRun.errors && !refused) {
      problemsBox.append(element('details', { className: 'messages-box' }, [
        element('summary', { textContent: 'Messages from tevrin-vet' }),
        element('pre', { className: 'messages', textContent: vetRun.errors }),
      ]));
    }
  }

  function fact(term, value) {
    return [element('dt', { textContent: term }), element('dd', { textContent: value })];
  }

  function imageCard(image, item) {
    const facts = element('dl', { className: 'facts' }, [
      ...fact('Size', image.size + ' bytes'),
      ...fact('Header', image.header === 'copier' ? 'copier, ' + image.header_size + ' bytes' : 'none'),
      ...fact('CRC32', image.crc32),
      ...fact('Title', image.title === null ? '(no internal header found)' : image.title),
      ...fact('Map', image.map === null ? 'unknown' : image.map),
    ]);
    if (item.archive) facts.prepend(...fact('From', item.archive));

    const card = element('article', { className: 'image', dataset: { path: image.path } }, [
      element('h3', { className: 'image-name', textContent: image.path }),
      facts,
    ]);
    for (const section of image.sections) card.append(sectionBlock(image, section));

    const patchName = ipsFileName(image.path);
    const patchPath = IPS_FOLDER + '/' + patchName;
    if (tevrin.FS.analyzePath(patchPath).exists) {
      card.append(element('p', { className: 'downloads' }, [
        element('a', {
          className: 'ips-download button secondary',
          href: downloadUrl(tevrin.FS.readFile(patchPath), 'application/octet-stream'),
          download: patchName,
          textContent: 'Download ' + patchName,
          title: 'An IPS patch of the kept entries, for ' + image.path + ' as it is',
        }),
      ]));
    }
    return card;
  }

  function sectionBlock(image, section) {
    const title = SECTION_TITLES[section.kind] || section.kind;
    const counts = VERDICTS.map(function (verdict) {
      return section.entries.filter(function (entry) { return entry.verdict === verdict; }).length + ' ' + verdict;
    });
    const block = element('section', { className: 'scan', dataset: { kind: section.kind } }, [
      element('h4', { textContent: title + ', range ' + section.range + ': ' + plural(section.entries.length, 'entry', 'entries') +
        (section.entries.length ? ': ' + counts.join(', ') : '') }),
    ]);
    // In lists of a hundred entries, which the browser lays out only when
    // they come on screen: sections can hold thousands.
    for (let first = 0; first < section.entries.length; first += ENTRIES_PER_LIST) {
      const list = element('ol', { className: 'entries', start: first + 1 });
      for (const entry of section.entries.slice(first, first + ENTRIES_PER_LIST)) list.append(entryItem(entry));
      block.append(list);
    }
    if (section.end_of_file) {
      block.append(element('p', { className: 'end-of-file', textContent: 'The data ends on a branch opcode without its displacement (“End of file.” in the report).' }));
    }
    const keepId = 'keep-' + (++keepLineCount);
    block.append(element('div', { className: 'keep' }, [
      element('span', { id: keepId + '-label', textContent: 'Keep:' }),
      element('pre', { className: 'keep-line', id: keepId, textContent: section.keep, 'aria-labelledby': keepId + '-label' }),
      element('button', {
        type: 'button',
        className: 'copy-keep secondary',
        textContent: 'Copy',
        disabled: section.keep === '',
        'aria-label': 'Copy the keep line of ' + title + ' for ' + image.path,
        dataset: { copyFrom: keepId },
      }),
    ]));
    return block;
  }
  let keepLineCount = 0;

  function entryItem(entry) {
    const details = element('details', null, [
      element('summary', null, [
        element('code', { className: 'entry-text', textContent: entry.text }),
        element('span', { className: 'verdict', textContent: entry.verdict }),
        element('span', { className: 'reason', textContent: entry.reason }),
      ]),
    ]);
    // Thousands of entries are common: their listings are made when opened.
    details.addEventListener('toggle', function () {
      if (details.open && details.childElementCount === 1) details.append(listingOf(entry));
    });
    return element('li', { className: 'entry ' + entry.verdict, dataset: { verdict: entry.verdict } }, [details]);
  }

  function hex(value, digits) {
    return value.toString(16).toUpperCase().padStart(digits, '0');
  }

  function listingOf(entry) {
    const rows = entry.listing.map(function (line) {
      return element('tr', null, [
        element('td', { textContent: hex(line.offset, 6) }),
        element('td', { textContent: line.address === null ? '' : line.address }),
        element('td', { textContent: line.bytes }),
        element('td', { textContent: line.text }),
      ]);
    });
    rows.push(element('tr', { className: 'patched' }, [
      element('td', { textContent: 'patched' }),
      element('td'),
      element('td', { textContent: entry.patch.bytes }),
      element('td', { textContent: entry.patch.text }),
    ]));
    return element('div', { className: 'listing mono' }, [
      element('table', null, [
        element('caption', { className: 'visually-hidden', textContent: 'Code of ' + entry.text }),
        element('thead', null, [element('tr', null, ['ROM offset', 'Address', 'Bytes', 'Instruction'].map(function (heading) {
          return element('th', { scope: 'col', textContent: heading });
        }))]),
        element('tbody', null, rows),
      ]),
    ]);
  }

  function showReport(report) {
    if (!report) return;
    reportSection.hidden = false;
    reportBox.textContent = new TextDecoder().decode(report.output);
    if (report.errors) {
      reportMessages.append(element('p', { textContent: 'tevrin also said, on standard error:' }),
        element('pre', { className: 'messages', textContent: report.errors }));
    }
  }

  // ---- Copying ----

  async function copyText(text) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (error) {
      // Without the clipboard interface (some file:// pages), a selection copies.
      const area = element('textarea', { value: text, readOnly: true });
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.append(area);
      area.select();
      const copied = document.execCommand('copy');
      area.remove();
      return copied;
    }
  }

  document.addEventListener('click', async function (event) {
    const button = event.target.closest('button[data-copy-from]');
    if (!button) return;
    const source = document.getElementById(button.dataset.copyFrom);
    const copied = await copyText(source.textContent);
    say(copied ? 'Copied.' : 'Could not copy: select the text and copy it by hand.');
  });

  // ---- Choosing files and settings ----

  fileInput.addEventListener('change', function () {
    const files = Array.from(fileInput.files);
    // Choosing the same files again, changed on disk perhaps, must run them again.
    fileInput.value = '';
    if (files.length > 0) chooseFiles(files);
  });

  // A drop anywhere on the page counts; the browser would otherwise open the file.
  let dragDepth = 0;
  document.addEventListener('dragenter', function (event) {
    event.preventDefault();
    dragDepth++;
    dropZone.classList.add('dragging');
  });
  document.addEventListener('dragleave', function () {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) dropZone.classList.remove('dragging');
  });
  document.addEventListener('dragover', function (event) {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    dragDepth = 0;
    dropZone.classList.remove('dragging');
    const files = event.dataTransfer ? Array.from(event.dataTransfer.files) : [];
    if (files.length > 0 && tevrin) chooseFiles(files);
    else if (files.length > 0) say('The page is still starting: drop the files again in a moment.');
  });

  // A setting runs the files again when it differs from the last run: Enter
  // and then leaving the field run once.
  function settingsChanged() {
    if (chosen && settingsKey() !== lastRunSettings) runAll();
  }
  for (const control of [fixRangeInput, hackRangeInput, headerSelect]) control.addEventListener('change', settingsChanged);
  for (const control of [fixRangeInput, hackRangeInput]) {
    control.addEventListener('keydown', function (event) {
      if (event.key === 'Enter') settingsChanged();
    });
  }
  document.getElementById('settings').addEventListener('submit', function (event) {
    event.preventDefault();
    settingsChanged();
  });

  // ---- Start ----

  fileInput.disabled = true;
  createTevrinModule().then(function (module) {
    tevrin = module;
    emptyFolder(ROM_FOLDER);
    tevrin.FS.chdir(ROM_FOLDER);
    fileInput.disabled = false;
    say('Ready: choose or drop ROM images.');
    setState('ready');
  }, function (error) {
    say('The page could not start its WebAssembly module: ' + error);
    setState('failed');
  });
})();
