// SPDX-License-Identifier: MIT
// The page hands the files the user gives it to a worker that runs tevrin and
// tevrin-vet, compiled to WebAssembly, and shows what they print. Everything
// it shows of an image comes from tevrin-vet's JSON; the report is tevrin's
// own output. The page's thread only reads files and builds the page, so it
// answers while a run goes on, and Stop ends the worker.
'use strict';

(function () {
  // What a section shows; the JSON, the keep line and the IPS patch hold all.
  const SHOWN_ENTRIES = 2000;
  const ENTRIES_PER_LIST = 100;
  const SHOWN_KEEP_CHARACTERS = 20000;
  const SHOWN_REPORT_CHARACTERS = 200000;
  const SECTION_TITLES = { fixes: 'Fixes', speed_hacks: 'Speed Hacks', wait_loops: 'Wait loops found by decoding' };
  const VERDICTS = ['loop', 'code', 'data'];
  const STEPS = { reading: 'Reading', unpacking: 'Unpacking', vetting: 'tevrin-vet: vetting', reporting: 'tevrin: scanning' };
  const STEP_NAMES = { unpacking: 'unpacking it', vetting: 'in tevrin-vet', reporting: 'in tevrin' };

  const fileInput = document.getElementById('rom-files');
  const dropZone = document.getElementById('drop-zone');
  const fixRangeInput = document.getElementById('fix-range');
  const hackRangeInput = document.getElementById('hack-range');
  const headerSelect = document.getElementById('header');
  const statusLine = document.getElementById('status');
  const progressBar = document.getElementById('progress');
  const stopButton = document.getElementById('stop');
  const resultsSection = document.getElementById('results');
  const problemsBox = document.getElementById('problems');
  const imagesBox = document.getElementById('images');
  const jsonDownload = document.getElementById('json-download');
  const reportSection = document.getElementById('report-section');
  const reportBox = document.getElementById('report');
  const reportDownload = document.getElementById('report-download');
  const reportMessages = document.getElementById('report-messages');

  let workerUrl = null;
  // The worker: { worker, ready (a promise of it), job (what it is asked), running, lastFile }.
  let helper = null;
  // The files of the last choice, read again for every run.
  let chosen = null;
  let runId = 0;
  let runsFinished = 0;
  let lastRunSettings = null;
  let objectUrls = [];
  // The whole of each text shown cut short, by the id of its element, for the copy buttons.
  const fullTexts = new Map();
  let keepLineCount = 0;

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

  // 1234567 -> "1,234,567", as tevrin-vet's text report writes counts.
  function grouped(count) {
    return String(count).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  function plural(count, one, many) {
    return grouped(count) + ' ' + (count === 1 ? one : many);
  }

  function errorText(error) {
    return error && error.message ? error.message : String(error);
  }

  // Lets the browser paint the status before building a large result; the
  // timer alone answers when frames do not come (a hidden tab).
  function letThePagePaint() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { setTimeout(resolve, 0); });
      setTimeout(resolve, 100);
    });
  }

  // ---- The worker ----

  // The worker's script is the module's and the worker's text inside this
  // page, made once into a blob: URL (the page's policy allows such workers).
  function workerScriptUrl() {
    if (!workerUrl) {
      const source = document.getElementById('worker-source').textContent;
      workerUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    }
    return workerUrl;
  }

  // A worker whose module has started; a new one after a failure or a stop.
  function readyWorker() {
    if (helper) return helper.ready;
    let worker;
    try {
      worker = new Worker(workerScriptUrl());
    } catch (error) {
      return Promise.reject(error);
    }
    const made = { worker: worker, job: null, running: false, lastFile: null };
    made.ready = new Promise(function (resolve, reject) {
      made.job = { resolve: function () { resolve(made); }, reject: reject, onProgress: null };
    });
    made.worker.onmessage = function (event) { fromWorker(made, event.data); };
    made.worker.onerror = function (event) {
      event.preventDefault();
      failJob(made, { file: made.lastFile, message: 'the worker failed: ' + (event.message || 'an error it did not describe') });
    };
    made.worker.onmessageerror = function () {
      failJob(made, { file: made.lastFile, message: 'a message from the worker could not be read' });
    };
    helper = made;
    made.ready.catch(function () { if (helper === made) endWorker(); });
    return made.ready;
  }

  function fromWorker(made, message) {
    if (message.type === 'progress') {
      made.lastFile = message.file;
      if (made.job && made.job.onProgress) made.job.onProgress(message);
    } else if (message.type === 'failed') {
      failJob(made, message);
    } else if (made.job) {
      const job = made.job;
      made.job = null;
      made.running = false;
      job.resolve(message);
    }
  }

  function failJob(made, message) {
    const job = made.job;
    made.job = null;
    if (!job) return;
    const error = new Error(message.message);
    error.file = message.file;
    error.files = message.files || [];
    error.step = message.step;
    job.reject(error);
  }

  // Ends the worker and whatever it was doing; the next run makes a new one.
  function endWorker() {
    if (!helper) return;
    const ended = helper;
    helper = null;
    ended.worker.terminate();
    failJob(ended, { message: 'the worker was ended' });
  }

  function ask(made, message, transfer, onProgress) {
    return new Promise(function (resolve, reject) {
      made.job = { resolve: resolve, reject: reject, onProgress: onProgress };
      made.running = true;
      made.worker.postMessage(message, transfer);
    });
  }

  // ---- Running ----

  function settingsKey() {
    return [fixRangeInput.value.trim(), hackRangeInput.value.trim(), headerSelect.value].join(' ');
  }

  function settingsProblem() {
    if (!fixRangeInput.checkValidity()) return 'The Fixes range takes a whole number of bytes.';
    if (!hackRangeInput.checkValidity()) return 'The Speed Hacks range takes a whole number of bytes.';
    return null;
  }

  function showProgress(step, file, index, count, written) {
    document.body.dataset.step = step;
    let text = STEPS[step] + (file ? ' ' + file : '');
    if (typeof index === 'number' && count) {
      text += ' (' + grouped(index + 1) + ' of ' + grouped(count) + ')';
      progressBar.max = count;
      progressBar.value = index;
    }
    if (written) text += ', ' + grouped(Math.round(written / 1e6)) + ' MB of results so far';
    say(text + '…');
  }

  // Every file of the choice as { name, bytes } or { name, problem }; the bytes
  // go to the worker. The read of one file failing does not stop the others.
  async function readInputs(run) {
    const inputs = [];
    const transfer = [];
    for (let i = 0; i < chosen.length; i++) {
      const file = chosen[i];
      showProgress('reading', file.name, i, chosen.length);
      try {
        const bytes = await file.arrayBuffer();
        inputs.push({ name: file.name, bytes: bytes });
        transfer.push(bytes);
      } catch (error) {
        inputs.push({ name: file.name, problem: 'could not be read: ' + errorText(error) });
      }
      if (run !== runId) return null;
    }
    return { inputs: inputs, transfer: transfer };
  }

  function startRun() {
    // A run under way is of no use any more: its worker goes with it.
    if (helper && helper.running) endWorker();
    forgetResults();
    lastRunSettings = settingsKey();
    setState('working');
    stopButton.hidden = false;
    progressBar.hidden = false;
    progressBar.removeAttribute('value');
    return ++runId;
  }

  function finishRun(state, message) {
    say(message);
    stopButton.hidden = true;
    progressBar.hidden = true;
    delete document.body.dataset.step;
    runsFinished++;
    document.body.dataset.runs = String(runsFinished);
    setState(state);
  }

  async function runAll() {
    if (!chosen) return;
    const run = startRun();
    // A test hook (see README.md): a failure for the worker to stage in this run.
    const fault = document.body.dataset.testFault || null;
    delete document.body.dataset.testFault;
    const started = performance.now();
    try {
      const problem = settingsProblem();
      if (problem) return finishRun('error', problem);
      const read = await readInputs(run);
      if (run !== runId) return;
      say('Handing the files to the worker…');
      const made = await readyWorker();
      if (run !== runId) return;
      const settings = { fix: fixRangeInput.value.trim(), hack: hackRangeInput.value.trim(), header: headerSelect.value };
      const result = await ask(made, { type: 'run', inputs: read.inputs, settings: settings, shownEntries: SHOWN_ENTRIES, fault: fault },
        read.transfer, function (message) {
          if (run === runId) showProgress(message.step, message.file, message.index, message.count, message.written);
        });
      if (run !== runId) return;
      say('Showing the results…');
      await letThePagePaint();
      if (run !== runId) return;
      const outcome = showResults(result, (performance.now() - started) / 1000);
      finishRun(outcome.state, outcome.message);
    } catch (error) {
      if (run !== runId) return;
      endWorker();
      showFailure(error);
    }
  }

  // A failure of the worker or of the page ends the run: it says on which
  // file (or, before any, on which files) and what happened.
  function showFailure(error) {
    forgetResults();
    resultsSection.hidden = false;
    const files = error.files || [];
    const where = error.file || (files.length > 3 ? files.slice(0, 3).join(', ') + ' and ' + plural(files.length - 3, 'other', 'others') : files.join(', '));
    const step = STEP_NAMES[error.step] ? ' (' + STEP_NAMES[error.step] + ')' : '';
    showProblem(where || 'The run', 'failed' + step + ': ' + errorText(error));
    finishRun('error', 'Failed' + (where ? ' on ' + where : '') + step + ': ' + errorText(error) + '. Drop or choose files to try again.');
  }

  function stopRun() {
    if (document.body.dataset.state !== 'working') return;
    runId++;
    endWorker();
    // Enter in a setting runs the same files again.
    lastRunSettings = null;
    finishRun('stopped', 'Stopped. Drop or choose files, or press Enter in a setting, to run again.');
  }

  // ---- Showing what the commands printed and wrote ----

  function forgetResults() {
    for (const url of objectUrls) URL.revokeObjectURL(url);
    objectUrls = [];
    fullTexts.clear();
    problemsBox.replaceChildren();
    imagesBox.replaceChildren();
    reportBox.textContent = '';
    reportMessages.replaceChildren();
    resultsSection.hidden = true;
    reportSection.hidden = true;
  }

  function downloadUrl(blob) {
    const url = URL.createObjectURL(blob);
    objectUrls.push(url);
    return url;
  }

  function showProblem(name, text) {
    problemsBox.append(element('div', { className: 'problem', role: 'alert', dataset: { file: name } }, [
      element('strong', { textContent: name }), ' ' + text,
    ]));
  }

  // Shows a finished run; gives the state it ends in and what the status says.
  function showResults(result, seconds) {
    resultsSection.hidden = false;
    const unread = [];
    for (const item of result.inputs) {
      if (item.problem) {
        showProblem(item.name, item.problem);
        unread.push(item.name);
      }
    }
    const vet = result.vet;
    const refused = vet && vet.status === 2;
    if (refused) showProblem('tevrin-vet', 'refused the settings: ' + vet.errors.split('\n')[0].replace(/^tevrin-vet: /, ''));
    else if (vet) showVetted(result, unread);
    jsonDownload.hidden = !(vet && vet.document);
    showReport(result.report);

    const vetted = vet && vet.document ? vet.document.files.length : 0;
    let message = 'Done: ' + plural(vetted, 'image', 'images') + ' vetted in ' + seconds.toFixed(2) + ' s';
    if (refused) message = 'tevrin-vet refused the settings (see below)';
    else if (unread.length > 0) message += '; ' + plural(unread.length, 'file', 'files') + ' could not be used: ' + unread.join(', ') + ' (see below)';
    return { state: refused || unread.length > 0 ? 'error' : 'done', message: message + '.' };
  }

  function showVetted(result, unread) {
    const vet = result.vet;
    if (!vet.document) throw new Error('tevrin-vet printed no JSON (status ' + vet.status + ')');
    const byPath = new Map();
    for (const file of vet.document.files) byPath.set(file.path, file);
    const errorLines = vet.errors.split('\n').filter(Boolean);
    for (const item of result.inputs) {
      if (item.problem || byPath.has(item.path)) continue;
      const prefix = 'tevrin-vet: ' + item.path + ': ';
      const line = errorLines.find(function (text) { return text.startsWith(prefix); });
      showProblem(item.path, 'could not be vetted' + (line ? ': ' + line.slice(prefix.length) : '.'));
      unread.push(item.path);
    }
    jsonDownload.href = downloadUrl(vet.json);

    const fragment = document.createDocumentFragment();
    for (const item of result.inputs) {
      const image = item.problem ? null : byPath.get(item.path);
      if (image) fragment.append(imageCard(image, result));
    }
    imagesBox.append(fragment);
    if (vet.errors) {
      problemsBox.append(element('details', { className: 'messages-box' }, [
        element('summary', { textContent: 'Messages from tevrin-vet' }),
        element('pre', { className: 'messages', textContent: vet.errors }),
      ]));
    }
  }

  // The lines of tevrin-vet's text report about the image, in its words.
  function imageFacts(image) {
    const facts = [
      ['Size', image.size + ' bytes'],
      ['Header', image.header === 'copier' ? 'copier, ' + image.header_size + ' bytes: offsets count from the byte after it'
        : 'none: offsets count from the first byte'],
      ['CRC32', image.crc32 + ' (of the ROM data)'],
      ['Title', image.map === null ? 'none (no valid internal header)' : image.title],
      ['Map', image.map === null ? 'unknown' : image.map],
      ['Code', codeLine(image)],
    ];
    if (image.code_map_file) facts.push(['Code map', image.code_map_file]);
    if (image.ips_patch) {
      facts.push(['IPS patch', image.ips_patch + ': ' + plural(image.ips_entries, 'entry', 'entries') +
        (image.ips_left_out > 0 ? ', ' + grouped(image.ips_left_out) + ' left out' : '')]);
    }
    return facts;
  }

  function codeLine(image) {
    const map = image.code_map;
    if (!map) return 'not traced: ' + image.code_map_skipped;
    return plural(map.instructions, 'instruction', 'instructions') + ' reached from ' + plural(map.vectors.length, 'vector', 'vectors') +
      ' (' + grouped(map.bytes) + ' bytes); widths unknown at ' + grouped(map.widths_unknown);
  }

  function downloadLink(className, blob, name, title) {
    return element('a', { className: className + ' button secondary', href: downloadUrl(blob), download: name, textContent: 'Download ' + name, title: title });
  }

  function imageCard(image, result) {
    const facts = element('dl', { className: 'facts' });
    for (const [term, value] of imageFacts(image)) facts.append(element('dt', { textContent: term }), element('dd', { textContent: value }));
    const card = element('article', { className: 'image', dataset: { path: image.path } }, [
      element('h3', { className: 'image-name', textContent: image.path }),
      facts,
    ]);
    for (const section of image.sections) card.append(sectionBlock(image, section));

    const downloads = element('p', { className: 'downloads' });
    const patch = image.ips_patch && result.patches[image.ips_patch];
    if (patch) downloads.append(downloadLink('ips-download', patch, image.ips_patch, 'An IPS patch of the kept entries, for ' + image.path + ' as it is'));
    const codeMap = image.code_map_file && result.codeMaps[image.code_map_file];
    if (codeMap) downloads.append(' ', downloadLink('cdl-download', codeMap, image.code_map_file, 'The code map of ' + image.path + ', a code/data log that debuggers load'));
    if (downloads.childElementCount > 0) card.append(downloads);
    return card;
  }

  // The section's title line as tevrin-vet's text report writes it.
  function sectionTitle(section) {
    const title = SECTION_TITLES[section.kind] || section.kind;
    if (section.kind === 'wait_loops' && !section.searched) return title + ': not searched: ' + section.not_searched;
    const counts = VERDICTS.map(function (verdict) { return grouped(section.verdictCounts[verdict] || 0) + ' ' + verdict; });
    return title + (section.range === null ? '' : ', range ' + section.range) + ': ' +
      plural(section.entryCount, 'entry', 'entries') + ': ' + counts.join(', ') +
      (section.in_speed_hacks > 0 ? ' (' + grouped(section.in_speed_hacks) + ' in Speed Hacks too)' : '');
  }

  function sectionBlock(image, section) {
    const block = element('section', { className: 'scan', dataset: { kind: section.kind } }, [
      element('h4', { textContent: sectionTitle(section) }),
    ]);
    if (section.kind === 'wait_loops' && !section.searched) return block;
    const traced = image.code_map !== null;
    // In lists of a hundred entries, which the browser lays out only when
    // they come on screen.
    for (let first = 0; first < section.entries.length; first += ENTRIES_PER_LIST) {
      const list = element('ol', { className: 'entries', start: first + 1 });
      for (const entry of section.entries.slice(first, first + ENTRIES_PER_LIST)) list.append(entryItem(entry, traced));
      block.append(list);
    }
    const more = section.entryCount - section.entries.length;
    if (more > 0) {
      block.append(element('p', { className: 'more-entries', textContent: '…and ' + plural(more, 'more entry', 'more entries') +
        ' not shown here: the JSON holds them all, and the keep line and the IPS patch every kept one.' }));
    }
    if (section.end_of_file) {
      block.append(element('p', { className: 'end-of-file', textContent: 'The data ends on a branch opcode without its displacement (“End of file.” in the report).' }));
    }
    block.append(keepLine(image, section));
    return block;
  }

  // A keep line of thousands of entries is shown cut short; Copy copies all of it.
  function keepLine(image, section) {
    const id = 'keep-' + (++keepLineCount);
    let shown = section.keep;
    let note = null;
    if (shown.length > SHOWN_KEEP_CHARACTERS) {
      shown = shown.slice(0, shown.lastIndexOf(',', SHOWN_KEEP_CHARACTERS) + 1);
      const hidden = section.keep.slice(shown.length).split(',').length - 1;
      note = element('p', { className: 'keep-note', textContent: '…and ' + plural(hidden, 'more kept entry', 'more kept entries') + ': Copy copies the whole line.' });
      fullTexts.set(id, section.keep);
    }
    const title = SECTION_TITLES[section.kind] || section.kind;
    return element('div', { className: 'keep' }, [
      element('span', { id: id + '-label', textContent: 'Keep:' }),
      element('pre', { className: 'keep-line', id: id, textContent: shown, 'aria-labelledby': id + '-label' }),
      element('button', {
        type: 'button',
        className: 'copy-keep secondary',
        textContent: 'Copy',
        disabled: section.keep === '',
        'aria-label': 'Copy the keep line of ' + title + ' for ' + image.path,
        dataset: { copyFrom: id },
      }),
      note,
    ]);
  }

  // Whether the trace reached the entry, as the text report says it; short on the badge.
  function reachedBadge(entry) {
    const long = entry.reached ? 'reached from the vectors' + (entry.widths ? ', with ' + entry.widths : '') : 'not reached from the vectors';
    return element('span', {
      className: 'badge reached' + (entry.reached ? '' : ' not'),
      title: long,
      textContent: entry.reached ? 'reached' + (entry.widths ? ' ' + entry.widths : '') : 'not reached',
    });
  }

  function speedHacksBadge(entry) {
    const kept = entry.in_speed_hacks.kept;
    return element('span', {
      className: 'badge in-speed-hacks',
      title: 'the Speed Hacks scan finds it too: ' + (kept ? 'kept there' : 'not kept there'),
      textContent: 'in Speed Hacks, ' + (kept ? 'kept' : 'not kept'),
    });
  }

  function entryItem(entry, traced) {
    const details = element('details', null, [
      element('summary', null, [
        element('code', { className: 'entry-text', textContent: entry.text }),
        element('span', { className: 'verdict', textContent: entry.verdict }),
        traced ? reachedBadge(entry) : null,
        entry.in_speed_hacks ? speedHacksBadge(entry) : null,
        element('span', { className: 'reason', textContent: entry.reason }),
      ]),
    ]);
    // Listings are made when opened: a page can hold many thousands of entries.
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

  // Reports of millions of entries are shown cut short; Copy and the download carry all.
  function showReport(report) {
    if (!report) return;
    reportSection.hidden = false;
    const text = report.text;
    reportBox.textContent = text.length > SHOWN_REPORT_CHARACTERS ? text.slice(0, SHOWN_REPORT_CHARACTERS) : text;
    fullTexts.set('report', text);
    reportDownload.href = downloadUrl(new Blob([text], { type: 'text/plain' }));
    if (text.length > SHOWN_REPORT_CHARACTERS) {
      reportMessages.append(element('p', { className: 'report-note', textContent: 'The report is ' + plural(text.length, 'character', 'characters') +
        ' long; the first ' + grouped(SHOWN_REPORT_CHARACTERS) + ' are shown. Copy it or download it for the whole of it.' }));
    }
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
    const id = button.dataset.copyFrom;
    const copied = await copyText(fullTexts.has(id) ? fullTexts.get(id) : document.getElementById(id).textContent);
    say(copied ? 'Copied.' : 'Could not copy: select the text and copy it by hand.');
  });

  // ---- Choosing files and settings ----

  function chooseFiles(files) {
    chosen = files;
    runAll();
  }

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
    if (files.length > 0) chooseFiles(files);
  });

  stopButton.addEventListener('click', stopRun);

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

  // The worker starts at once, so that the first files need not wait for it.
  readyWorker().then(function () {
    if (document.body.dataset.state !== 'loading') return;
    say('Ready: choose or drop ROM images.');
    setState('ready');
  }, function (error) {
    if (document.body.dataset.state !== 'loading') return;
    say('The page could not start its WebAssembly module: ' + errorText(error) + '. Drop or choose files to try again.');
    setState('error');
  });
})();
