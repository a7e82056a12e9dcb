// SPDX-License-Identifier: MIT
// Opens the built page in Chromium from file://, gives it images, and checks
// that everything it shows and offers is what the native commands give for
// the same files and settings; that it keeps answering while its worker runs,
// caps what it shows of huge reports and can be stopped; that every failure
// ends in an error naming the file, with the next files working; and that it
// sends nothing anywhere.
//
// node web/test/page.test.mjs --page build-web/tevrin.html --tevrin build/tevrin
//   --vet build/tevrin-vet --fixtures build/tests/support/write_fixture_images
//   --example examples/wait_loops.smc --screenshot page.png [--chromium /usr/bin/chromium]

import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { deflateRawSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const { values: options } = parseArgs({
  options: {
    page: { type: 'string' },
    tevrin: { type: 'string' },
    vet: { type: 'string' },
    fixtures: { type: 'string' },
    example: { type: 'string' },
    screenshot: { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
  },
});
for (const name of ['page', 'tevrin', 'vet', 'fixtures', 'example', 'screenshot']) {
  if (!options[name]) {
    console.error(`usage: node page.test.mjs --page HTML --tevrin EXE --vet EXE --fixtures EXE --example SMC --screenshot PNG [--chromium EXE]: --${name} is missing`);
    process.exit(2);
  }
}
for (const name of ['page', 'tevrin', 'vet', 'fixtures', 'example', 'screenshot']) options[name] = resolve(options[name]);

// A hung page is a failure too, but only after a long while: nothing here is timed.
const PATIENCE = 300_000;
// What the page shows of a section; the downloads and the copied keep line hold all.
const SHOWN_ENTRIES = 2000;
const SHOWN_KEEP_CHARACTERS = 20000;

let passed = 0;
const failures = [];
function check(ok, what) {
  if (ok) passed++;
  else failures.push(what);
  return ok;
}
function checkEqual(actual, expected, what) {
  const same = JSON.stringify(actual) === JSON.stringify(expected);
  if (!same) {
    const show = (value) => { const text = JSON.stringify(value); return text.length > 400 ? text.slice(0, 400) + '…' : text; };
    return check(false, `${what}\n    got:      ${show(actual)}\n    expected: ${show(expected)}`);
  }
  return check(true, what);
}
function checkBytes(actual, expected, what) {
  if (Buffer.compare(Buffer.from(actual), Buffer.from(expected)) === 0) return check(true, what);
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) at++;
  return check(false, `${what}: ${actual.length} bytes against ${expected.length}, first difference at byte ${at}`);
}

const work = mkdtempSync(join(tmpdir(), 'tevrin-page-test-'));
const inputs = join(work, 'inputs');
mkdirSync(inputs);
const example = readFileSync(options.example);
const exampleName = options.example.split('/').pop();
// The bytes each name the page shows holds, for the native runs.
const contents = new Map();

function native(command, args, cwd) {
  return execFileSync(command, args, { cwd, maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
}
function nativeWithErrors(command, args, cwd) {
  const result = { stdout: Buffer.alloc(0), stderr: Buffer.alloc(0), status: 0 };
  try {
    result.stdout = execFileSync(command, args, { cwd, maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    Object.assign(result, { stdout: error.stdout, stderr: error.stderr, status: error.status });
    return result;
  }
  return result;
}
function nativeStderr(command, args, cwd) {
  return execFileSync('sh', ['-c', '"$@" 2>&1 >/dev/null', 'sh', command, ...args], { cwd, maxBuffer: 1 << 30 });
}

// The CRC-32 that zip archives record, taken from tevrin-vet itself (of the whole file when there is no header).
function crc32Of(bytes) {
  const file = join(work, 'crc-input');
  writeFileSync(file, bytes);
  return parseInt(JSON.parse(native(options.vet, ['--json', '--header', 'none', file])).files[0].crc32, 16);
}

// A zip archive as common tools write it; `streamed` entries carry their sizes
// and CRC only in a data descriptor after the data, and in the directory.
function makeZip(entries) {
  const locals = [];
  const directory = [];
  let offset = 0;
  for (const { name, bytes, deflate, streamed } of entries) {
    const nameBytes = Buffer.from(name);
    const data = deflate ? deflateRawSync(bytes) : Buffer.from(bytes);
    const crc = crc32Of(bytes);
    const flags = streamed ? 0x0008 : 0;
    const method = deflate ? 8 : 0;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(flags, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt16LE(0x21, 12);
    local.writeUInt32LE(streamed ? 0 : crc, 14);
    local.writeUInt32LE(streamed ? 0 : data.length, 18);
    local.writeUInt32LE(streamed ? 0 : bytes.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const parts = [local, nameBytes, data];
    if (streamed) {
      const descriptor = Buffer.alloc(16);
      descriptor.writeUInt32LE(0x08074b50, 0);
      descriptor.writeUInt32LE(crc, 4);
      descriptor.writeUInt32LE(data.length, 8);
      descriptor.writeUInt32LE(bytes.length, 12);
      parts.push(descriptor);
    }
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(flags, 8);
    central.writeUInt16LE(method, 10);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(bytes.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    directory.push(central, nameBytes);
    const local_ = Buffer.concat(parts);
    locals.push(local_);
    offset += local_.length;
  }
  const directoryBytes = Buffer.concat(directory);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directoryBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directoryBytes, end]);
}

// Applies an IPS patch; any record past the end of the file is a fault here.
function applyIps(original, patch, what) {
  const out = Buffer.from(original);
  if (!check(patch.subarray(0, 5).toString('latin1') === 'PATCH', `${what}: starts with PATCH`)) return out;
  let at = 5;
  for (;;) {
    if (at + 3 > patch.length) {
      check(false, `${what}: ends without EOF`);
      return out;
    }
    if (patch.subarray(at, at + 3).toString('latin1') === 'EOF') {
      check(at + 3 === patch.length, `${what}: nothing after EOF`);
      return out;
    }
    const offset = patch.readUIntBE(at, 3);
    let size = patch.readUInt16BE(at + 3);
    at += 5;
    let data;
    if (size === 0) {
      size = patch.readUInt16BE(at);
      data = Buffer.alloc(size, patch[at + 2]);
      at += 3;
    } else {
      data = patch.subarray(at, at + size);
      at += size;
    }
    if (!check(offset + size <= out.length, `${what}: record at ${offset.toString(16)} lies inside the file`)) return out;
    data.copy(out, offset);
  }
}

// ---- The inputs ----

// The example, the end-to-end fixtures, and archives made here; gives the
// files to drop, the names and problems the page must show, and the bytes of
// each name for the native runs.
function prepareInputs() {
  mkdirSync(join(work, 'fixtures'));
  native(options.fixtures, [join(work, 'fixtures')]);
  const fixtureNames = readdirSync(join(work, 'fixtures')).sort();

  // The example image in a zip, deflated and under a fixture's name, after a
  // text file and before another image; a second zip holds that name again,
  // with a poll loop that the program never reaches. Three inputs of one
  // name: three patches.
  const otherGame = Buffer.from(example);
  Buffer.from('AD4021D0FB', 'hex').copy(otherGame, 512 + 0x1000);
  writeFileSync(join(inputs, 'bundle.zip'), makeZip([
    { name: 'readme.txt', bytes: Buffer.from('not an image\n') },
    { name: 'roms/game.smc', bytes: example, deflate: true, streamed: true },
    { name: 'other.sfc', bytes: Buffer.alloc(4096, 0xA5) },
  ]));
  writeFileSync(join(inputs, 'other.zip'), makeZip([{ name: 'game.smc', bytes: otherGame, deflate: true }]));
  writeFileSync(join(inputs, 'notes.zip'), makeZip([{ name: 'readme.txt', bytes: Buffer.from('no image here\n') }]));
  // An archive whose image is damaged: one byte differs from what its CRC-32 was made of.
  const damaged = makeZip([{ name: 'damaged.sfc', bytes: example }]);
  damaged[30 + 'damaged.sfc'.length + 10] ^= 0x01;
  writeFileSync(join(inputs, 'damaged.zip'), damaged);
  // An archive cut short: its directory is gone.
  writeFileSync(join(inputs, 'broken.zip'), makeZip([{ name: 'broken.sfc', bytes: example }]).subarray(0, 20000));
  writeFileSync(join(inputs, 'unreadable.smc'), example);
  copyFileSync(options.example, join(inputs, exampleName));
  for (const name of fixtureNames) copyFileSync(join(work, 'fixtures', name), join(inputs, name));
  for (const name of fixtureNames) contents.set(name, readFileSync(join(inputs, name)));
  contents.set(exampleName, example);
  contents.set('bundle.zip/game.smc', example);
  contents.set('other.zip/game.smc', otherGame);

  return {
    dropped: [exampleName, 'damaged.zip', ...fixtureNames, 'bundle.zip', 'other.zip', 'unreadable.smc', 'notes.zip'].map((name) => join(inputs, name)),
    expectedNames: [exampleName, ...fixtureNames, 'bundle.zip/game.smc', 'other.zip/game.smc'],
    expectedProblems: ['damaged.zip', 'unreadable.smc', 'notes.zip'],
  };
}

// Random bytes, where every match is false (data), with the example's code every 256 KiB.
function largeImage() {
  const big = Buffer.alloc(512 + 8 * 1024 * 1024);
  let state = 2463534242;
  for (let i = 0; i < big.length; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    big[i] = state & 0xFF;
  }
  for (let at = 4096; at + 0x100 < big.length; at += 256 * 1024) example.copy(big, at, 512, 512 + 0x100);
  return big;
}

// An entry every five bytes: LDA $4210 / BPL and CMP $2140 / BNE, after a copier header.
function denseImage(size) {
  const pattern = Buffer.from('AD104210FBCD4021D0FB', 'hex');
  const dense = Buffer.alloc(512 + size);
  for (let at = 512; at < dense.length; at += pattern.length) pattern.copy(dense, at, 0, Math.min(pattern.length, dense.length - at));
  return dense;
}

// ---- The browser ----

const pageUrl = pathToFileURL(options.page).href;
const requests = [];
const pageErrors = [];
let context;
let page;

async function openBrowser() {
  const profile = mkdtempSync(join(work, 'profile-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: options.chromium,
    headless: true,
    acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  context.on('request', (request) => requests.push(request.url()));
  // Every way a page can reach out, and every refusal of its own policy,
  // counted inside the page as well. The one file that cannot be read: the
  // browser's read of it fails, as it does for a file that vanished or
  // changed after it was chosen.
  await context.addInitScript(() => {
    window.__reachedOut = [];
    const record = (what) => (...args) => { window.__reachedOut.push(what + ' ' + String(args[0])); };
    const originalFetch = window.fetch;
    window.fetch = (...args) => { record('fetch')(...args); return originalFetch(...args); };
    const originalOpen = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (...args) { record('xhr')(args[1]); return originalOpen.apply(this, args); };
    const originalBeacon = navigator.sendBeacon.bind(navigator);
    navigator.sendBeacon = (...args) => { record('beacon')(...args); return originalBeacon(...args); };
    const OriginalWebSocket = window.WebSocket;
    window.WebSocket = function (...args) { record('websocket')(...args); return new OriginalWebSocket(...args); };
    document.addEventListener('securitypolicyviolation', (event) => record('refused by its policy')(event.violatedDirective + ' ' + event.blockedURI));
    const originalRead = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function () {
      if (this instanceof File && this.name === 'unreadable.smc') {
        return Promise.reject(new DOMException('The requested file could not be read.', 'NotReadableError'));
      }
      return originalRead.call(this);
    };
  });
  page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') pageErrors.push(message.text()); });
}

async function runsSoFar() {
  return Number(await page.evaluate(() => document.body.dataset.runs || 0));
}
// Waits for the run after `before` runs to end in `state`.
async function waitForRun(before, state = 'done') {
  await page.waitForFunction((count) => Number(document.body.dataset.runs) > count && document.body.dataset.state !== 'working',
    before, { timeout: PATIENCE, polling: 50 });
  const ended = await page.evaluate(() => document.body.dataset.state);
  check(ended === state, `the run ends in "${state}", not "${ended}": ${await page.textContent('#status')}`);
}
// Chromium's download limiter now and then drops a click that comes soon
// after a download: a pause after each, and a second click if one is dropped.
async function download(locator) {
  for (let attempt = 1; ; attempt++) {
    try {
      const [file] = await Promise.all([page.waitForEvent('download', { timeout: attempt === 1 ? 5000 : PATIENCE }), locator.click()]);
      const bytes = readFileSync(await file.path());
      await page.waitForTimeout(100);
      return bytes;
    } catch (error) {
      if (attempt > 1 || error.name !== 'TimeoutError') throw error;
      console.log(`  the download of ${await locator.getAttribute('download')} did not start: clicking again`);
    }
  }
}
async function dropFiles(paths, state = 'done') {
  const before = await runsSoFar();
  await page.setInputFiles('#rom-files', paths);
  await waitForRun(before, state);
  console.log(`  page: ${await page.textContent('#status')}`);
}

// Changes each setting that differs, in the ways a person would (Enter, Tab,
// a choice in the list), and waits for the run that each change starts.
async function changeSettings({ fix, hack, header }, state) {
  for (const [field, value, key] of [['#fix-range', fix, 'Enter'], ['#hack-range', hack, 'Tab']]) {
    if (await page.inputValue(field) === value) continue;
    const before = await runsSoFar();
    await page.fill(field, value);
    await page.press(field, key);
    await waitForRun(before, state);
  }
  if (await page.inputValue('#header') !== header) {
    const before = await runsSoFar();
    await page.selectOption('#header', header);
    await waitForRun(before, state);
  }
}

// ---- The native commands ----

// Both commands on the files laid out in a folder of their own under the
// names the page shows, with the page's settings; tevrin-vet writes its
// patches and code maps into ips/ and cdl/ there.
function nativeRuns(names, settings) {
  const cwd = mkdtempSync(join(work, 'native-'));
  for (const name of names) {
    mkdirSync(dirname(join(cwd, name)), { recursive: true });
    writeFileSync(join(cwd, name), contents.get(name));
  }
  const vetOptions = ['--fix-range', settings.fix, '--hack-range', settings.hack, '--header', settings.header,
    '--ips-dir', 'ips', '--code-map', 'cdl'];
  const reportArgs = [settings.fix, settings.hack, ...names];
  return {
    cwd,
    report: native(options.tevrin, reportArgs, cwd),
    reportErrors: nativeStderr(options.tevrin, reportArgs, cwd).toString('utf8'),
    json: nativeWithErrors(options.vet, ['--json', ...vetOptions, ...names], cwd),
    text: native(options.vet, [...vetOptions, ...names], cwd).toString('utf8'),
  };
}

// tevrin-vet's text report, per file: the lines about the image, and per
// section its title and, per entry, the lines about the trace and the Speed
// Hacks. The report gives the patch and the code map in the folders of the
// native run; the page, as the downloads' names.
function textReport(text) {
  const files = [];
  let file = null;
  let section = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('File: ')) {
      file = { facts: [], sections: [] };
      section = null;
      files.push(file);
    } else if (/^(Fixes, range|Speed Hacks, range|Wait loops found by decoding:)/.test(line)) {
      section = { title: line, marks: [] };
      file.sections.push(section);
    } else if (file && !section && line !== '') {
      file.facts.push(line.replace(/^(Code map|IPS patch): (ips|cdl)\//, '$1: '));
    } else if (section && /^[0-9A-F]+=[0-9A-F]+,\s+(loop|code|data): /.test(line)) {
      section.marks.push([]);
    } else if (section && /^ {4}(reached from|not reached from|the Speed Hacks scan finds it too)/.test(line)) {
      section.marks[section.marks.length - 1].push(line.trim());
    }
  }
  return files;
}

// A keep line too long to show is cut after the last whole entry that fits.
function shownKeep(keep) {
  return keep.length > SHOWN_KEEP_CHARACTERS ? keep.slice(0, keep.lastIndexOf(',', SHOWN_KEEP_CHARACTERS) + 1) : keep;
}

// What the page shows of each image, as tevrin-vet's JSON and text report give it.
function expectedCards(json, text) {
  return json.files.map((file, i) => ({
    path: file.path,
    facts: text[i].facts,
    sections: file.sections.map((section, j) => ({
      kind: section.kind,
      title: text[i].sections[j].title,
      entries: section.entries.slice(0, SHOWN_ENTRIES).map((entry, k) =>
        [entry.text, entry.verdict, entry.verdict, entry.reason, ...text[i].sections[j].marks[k]]),
      more: Math.max(0, section.entries.length - SHOWN_ENTRIES),
      keep: shownKeep(section.keep),
    })),
  }));
}
async function shownCards() {
  return page.evaluate(() => Array.from(document.querySelectorAll('#images .image'), (card) => ({
    path: card.dataset.path,
    facts: Array.from(card.querySelectorAll('.facts dt'), (term) => term.textContent + ': ' + term.nextElementSibling.textContent),
    sections: Array.from(card.querySelectorAll('.scan'), (section) => ({
      kind: section.dataset.kind,
      title: section.querySelector('h4').textContent,
      entries: Array.from(section.querySelectorAll('.entry'), (entry) => [entry.querySelector('.entry-text').textContent,
        entry.querySelector('.verdict').textContent, entry.dataset.verdict, entry.querySelector('.reason').textContent,
        ...Array.from(entry.querySelectorAll('.badge'), (badge) => badge.title)]),
      more: Number((section.querySelector('.more-entries')?.textContent.match(/([\d,]+) more/)?.[1] ?? '0').replace(/,/g, '')),
      keep: section.querySelector('.keep-line')?.textContent ?? '',
    })),
  })));
}

// Each image's IPS patch and code map, under the names tevrin-vet gave them,
// against the files it wrote; the patches apply to the images as they are.
async function compareDownloads(json, cwd, label) {
  let patchedSomething = false;
  for (let i = 0; i < json.files.length; i++) {
    const file = json.files[i];
    const card = page.locator('#images .image').nth(i);
    for (const [kind, name, folder] of [['ips', file.ips_patch, 'ips'], ['cdl', file.code_map_file, 'cdl']]) {
      const link = card.locator(`a.${kind}-download`);
      if (!checkEqual(await link.count(), name ? 1 : 0, `${label}: ${file.path} offers ${name ?? 'no ' + kind}`) || !name) continue;
      checkEqual(await link.getAttribute('download'), name, `${label}: the ${kind} download of ${file.path} is named ${name}`);
      const bytes = await download(link);
      checkBytes(bytes, readFileSync(join(cwd, folder, name)), `${label}: ${name} is what tevrin-vet writes for ${file.path}`);
      if (kind === 'ips') {
        const original = contents.get(file.path);
        patchedSomething ||= Buffer.compare(applyIps(original, bytes, `${label}: ${name}`), original) !== 0;
      }
    }
  }
  check(patchedSomething, `${label}: some IPS download changes its image`);
}

// Everything the page shows and offers for these files, against the native
// commands run on the same names and settings.
async function compareWithCommands(names, settings, label) {
  const runs = nativeRuns(names, settings);
  const report = runs.report.toString('utf8');
  const shownReport = await page.textContent('#report');
  check(shownReport === report || (report.startsWith(shownReport) && await page.locator('.report-note').count() === 1),
    `${label}: #report is tevrin's output, or its beginning with a note`);
  checkBytes(await download(page.locator('#report-download')), runs.report, `${label}: the report download is tevrin's output`);
  checkEqual(await page.evaluate(() => document.querySelector('#report-messages .messages')?.textContent ?? ''), runs.reportErrors,
    `${label}: the page shows what tevrin writes on standard error`);

  checkBytes(await download(page.locator('#json-download')), runs.json.stdout, `${label}: the JSON download is tevrin-vet --json's output`);
  const json = JSON.parse(runs.json.stdout);
  checkEqual(await shownCards(), expectedCards(json, textReport(runs.text)),
    `${label}: names, facts, titles, verdicts, reasons, marks and keep lines are tevrin-vet's`);
  await compareDownloads(json, runs.cwd, label);
  return { json, report };
}

// ---- The test ----

try {
  const { dropped, expectedNames, expectedProblems } = prepareInputs();
  await openBrowser();
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state !== 'loading', null, { timeout: PATIENCE });
  if (!check(await page.evaluate(() => document.body.dataset.state) === 'ready', `the page starts: ${await page.textContent('#status')}`)) {
    throw new Error('the page did not start');
  }
  check(await page.evaluate(() => typeof createTevrinModule === 'undefined') && page.workers().length === 1,
    'the module runs in a worker, not on the page');

  // Every control can be reached by its label.
  for (const label of ['Fixes range (bytes)', 'Speed Hacks range (bytes)', 'Copier header']) {
    check(await page.getByLabel(label).count() === 1, `the control labelled "${label}" is there`);
  }
  checkEqual(await page.inputValue('#fix-range'), '16', 'the Fixes range starts at 16');
  checkEqual(await page.inputValue('#hack-range'), '40', 'the Speed Hacks range starts at 40');

  // Files that cannot be used make the run end in an error, after the others.
  let started = performance.now();
  await dropFiles(dropped, 'error');
  console.log(`the ${dropped.length} files took ${Math.round(performance.now() - started)} ms`);

  checkEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#images .image'), (card) => card.dataset.path)),
    expectedNames, 'every readable file is vetted under a name of its own, in the order given');
  const problems = await page.evaluate(() => Array.from(document.querySelectorAll('.problem'), (problem) => [problem.dataset.file, problem.textContent]));
  checkEqual(problems.map(([file]) => file), expectedProblems, 'the files that cannot be read are reported');
  check(/CRC-32/.test(problems[0]?.[1] ?? '') && /could not be read/.test(problems[1]?.[1] ?? '') && /no \.smc/.test(problems[2]?.[1] ?? ''),
    `each problem says what went wrong: ${JSON.stringify(problems)}`);
  const status = await page.textContent('#status');
  check(expectedProblems.every((name) => status.includes(name)), `the status names the files that could not be used: ${status}`);

  const { json: first, report: firstReport } = await compareWithCommands(expectedNames, { fix: '16', hack: '40', header: 'auto' }, '16/40/auto');
  const patchNames = first.files.map((file) => file.ips_patch);
  checkEqual(patchNames.filter((name) => /^game(-\d)?\.ips$/.test(name)), ['game.ips', 'game-2.ips', 'game-3.ips'],
    'three inputs named game.smc get three patches');

  // The decoded instructions of an entry open from the keyboard.
  const firstEntry = page.locator('#images .image').first().locator('.entry summary').first();
  await firstEntry.focus();
  await page.keyboard.press('Enter');
  // The browser fires the toggle event, which makes the listing, a moment later.
  const opened = page.locator('#images .image').first().locator('.entry').first().locator('.listing');
  await opened.waitFor({ timeout: PATIENCE });
  const rows = await opened.locator('tbody tr').allTextContents();
  const listing = first.files[0].sections[0].entries[0].listing;
  checkEqual(rows.slice(0, -1),
    listing.map((line) => line.offset.toString(16).toUpperCase().padStart(6, '0') + line.address + line.bytes + line.text),
    'an opened entry lists its decoded instructions');

  // The copy buttons copy the keep line and the report.
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.locator('#images .image').first().locator('.copy-keep').first().click();
  checkEqual(await page.evaluate(() => navigator.clipboard.readText()), first.files[0].sections[0].keep, 'the copy button copies the keep line');
  await page.click('#copy-report');
  checkEqual(await page.evaluate(() => navigator.clipboard.readText()), firstReport, 'the copy button copies the whole report');

  // Each setting runs the files again, and all three change.
  const settings = { fix: '8', hack: '100', header: 'none' };
  await changeSettings(settings, 'error');
  await compareWithCommands(expectedNames, settings, '8/100/none');

  // A large image, after the runs that ended in an error.
  const big = largeImage();
  writeFileSync(join(inputs, 'large.smc'), big);
  contents.set('large.smc', big);
  started = performance.now();
  await dropFiles([join(inputs, 'large.smc')]);
  console.log(`the 8 MiB image took ${Math.round(performance.now() - started)} ms (read, vetted, reported and shown)`);
  await compareWithCommands(['large.smc'], settings, '8 MiB image');

  // A dense image: the page's own timer keeps firing while the worker vets,
  // and each section shows its first entries and how many more there are.
  const dense = denseImage(256 * 1024);
  writeFileSync(join(inputs, 'dense.smc'), dense);
  contents.set('dense.smc', dense);
  await page.evaluate(() => {
    window.__ticks = 0;
    window.__ticker = setInterval(() => { if (document.body.dataset.step === 'vetting') window.__ticks++; }, 50);
  });
  started = performance.now();
  await dropFiles([join(inputs, 'dense.smc')]);
  const vettingTicks = await page.evaluate(() => { clearInterval(window.__ticker); return window.__ticks; });
  console.log(`the dense image took ${Math.round(performance.now() - started)} ms; the page's timer fired ${vettingTicks} times while it was vetted`);
  check(vettingTicks >= 10, `the page's timer keeps firing while the worker vets (${vettingTicks} ticks)`);
  const { json: denseJson } = await compareWithCommands(['dense.smc'], settings, 'dense image');
  check(denseJson.files[0].sections.every((section) => section.entries.length > SHOWN_ENTRIES), 'the dense image fills every section past what is shown');
  await page.locator('.copy-keep').first().click();
  checkEqual(await page.evaluate(() => navigator.clipboard.readText()), denseJson.files[0].sections[0].keep,
    'the copy button copies the whole of a keep line shown cut short');

  // Stop during a long run: the worker ends, and the next files work.
  const exampleRuns = nativeRuns([exampleName], settings);
  writeFileSync(join(inputs, 'huge.smc'), denseImage(4 * 1024 * 1024));
  await page.setInputFiles('#rom-files', join(inputs, 'huge.smc'));
  await page.waitForFunction(() => document.body.dataset.step === 'vetting', null, { timeout: PATIENCE, polling: 50 });
  await page.waitForTimeout(500);
  await page.click('#stop');
  await page.waitForFunction(() => document.body.dataset.state === 'stopped', null, { timeout: 10_000, polling: 50 });
  check(await page.locator('#images .image').count() === 0 && await page.locator('#stop').isHidden(), 'Stop ends the run and shows nothing of it');
  for (let wait = 0; page.workers().length > 0 && wait < 100; wait++) await page.waitForTimeout(50);
  checkEqual(page.workers().length, 0, 'Stop ends the worker');
  await dropFiles([join(inputs, exampleName)]);
  await compareWithCommands([exampleName], settings, 'after Stop');

  // Every failure ends in an error that names the file and says what
  // happened, and the next files work. `fault` is the page's test hook.
  const failureCases = [
    { what: 'a corrupt .zip', file: 'broken.zip', says: /zip archive/ },
    { what: 'a file that cannot be read', file: 'unreadable.smc', says: /could not be read/ },
    { what: 'the module aborting', file: exampleName, fault: 'abort', says: /WebAssembly module stopped/ },
    { what: 'a JSON that does not parse', file: exampleName, fault: 'json', says: /JSON does not parse/ },
    { what: 'an error return of the glue', file: exampleName, fault: 'status', says: /could not catch/ },
  ];
  for (const { what, file, fault, says } of failureCases) {
    if (fault) await page.evaluate((name) => { document.body.dataset.testFault = name; }, fault);
    await dropFiles([join(inputs, file)], 'error');
    const said = await page.textContent('#status');
    const problem = await page.evaluate(() => document.querySelector('.problem')?.textContent ?? '');
    check(said.includes(file) && says.test(said + ' ' + problem), `${what}: the error names ${file} and says what happened: ${said} / ${problem}`);
    await dropFiles([join(inputs, exampleName)]);
    checkEqual(await page.textContent('#report'), exampleRuns.report.toString('utf8'), `${what}: the next files work`);
  }

  // The screenshot: the example image under the recommended settings, one entry open.
  await changeSettings({ fix: '16', hack: '40', header: 'auto' });
  await compareWithCommands([exampleName], { fix: '16', hack: '40', header: 'auto' }, 'example alone');
  await page.locator('.entry summary').first().click();
  await page.screenshot({ path: options.screenshot, fullPage: true });
  console.log(`screenshot: ${options.screenshot}`);

  checkEqual(pageErrors, [], 'the page reports no error');
  const reachedOut = await page.evaluate(() => window.__reachedOut);
  checkEqual(reachedOut, [], 'the page calls no fetch, XMLHttpRequest, beacon or WebSocket, and its policy refuses nothing');
  checkEqual([...new Set(requests.filter((url) => !url.startsWith('blob:')))], [pageUrl], 'the only request is for the page itself');
} catch (error) {
  check(false, `the test stopped: ${error.stack || error}`);
} finally {
  if (context) await context.close();
  rmSync(work, { recursive: true, force: true });
}

for (const failure of failures) console.log(`FAILED: ${failure}`);
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
