// SPDX-License-Identifier: MIT
// Opens the built page in Chromium from file://, gives it images, and checks
// that everything it shows and offers is what the native commands give for
// the same files and settings, and that it sends nothing anywhere.
//
// node web/test/page.test.mjs --page build-web/tevrin.html --tevrin build/tevrin
//   --vet build/tevrin-vet --fixtures build/tests/support/write_fixture_images
//   --example examples/wait_loops.smc --screenshot page.png [--chromium /usr/bin/chromium]

import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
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

  // The example image in a zip, deflated and renamed to a fixture's name (so the
  // page must tell the two apart), after a text file and before another image.
  writeFileSync(join(inputs, 'bundle.zip'), makeZip([
    { name: 'readme.txt', bytes: Buffer.from('not an image\n') },
    { name: 'roms/game.smc', bytes: example, deflate: true, streamed: true },
    { name: 'other.sfc', bytes: Buffer.alloc(4096, 0xA5) },
  ]));
  writeFileSync(join(inputs, 'notes.zip'), makeZip([{ name: 'readme.txt', bytes: Buffer.from('no image here\n') }]));
  // An archive whose image is damaged: one byte differs from what its CRC-32 was made of.
  const damaged = makeZip([{ name: 'damaged.sfc', bytes: example }]);
  damaged[30 + 'damaged.sfc'.length + 10] ^= 0x01;
  writeFileSync(join(inputs, 'damaged.zip'), damaged);
  writeFileSync(join(inputs, 'unreadable.smc'), example);
  copyFileSync(options.example, join(inputs, exampleName));
  for (const name of fixtureNames) copyFileSync(join(work, 'fixtures', name), join(inputs, name));
  for (const name of fixtureNames) contents.set(name, readFileSync(join(inputs, name)));
  contents.set(exampleName, example);
  contents.set('game (2).smc', example);

  return {
    dropped: [exampleName, 'damaged.zip', ...fixtureNames, 'bundle.zip', 'unreadable.smc', 'notes.zip'].map((name) => join(inputs, name)),
    expectedNames: [exampleName, ...fixtureNames, 'game (2).smc'],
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
  // Every way a page can reach out, counted inside the page as well. The one
  // file that cannot be read: the browser's read of it fails, as it does for a
  // file that vanished or changed after it was chosen.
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
// Waits for the run after `before` runs to be done.
async function waitForRun(before) {
  await page.waitForFunction((count) => document.body.dataset.state === 'done' && Number(document.body.dataset.runs) > count,
    before, { timeout: PATIENCE, polling: 50 });
}
async function download(locator) {
  const [file] = await Promise.all([page.waitForEvent('download', { timeout: PATIENCE }), locator.click()]);
  return readFileSync(await file.path());
}
async function dropFiles(paths) {
  const before = await runsSoFar();
  await page.setInputFiles('#rom-files', paths);
  await waitForRun(before);
  console.log(`  page: ${await page.textContent('#status')}`);
}

// Changes each setting that differs, in the ways a person would (Enter, Tab,
// a choice in the list), and waits for the run that each change starts.
async function changeSettings({ fix, hack, header }) {
  for (const [field, value, key] of [['#fix-range', fix, 'Enter'], ['#hack-range', hack, 'Tab']]) {
    if (await page.inputValue(field) === value) continue;
    const before = await runsSoFar();
    await page.fill(field, value);
    await page.press(field, key);
    await waitForRun(before);
  }
  if (await page.inputValue('#header') !== header) {
    const before = await runsSoFar();
    await page.selectOption('#header', header);
    await waitForRun(before);
  }
}

// What the page shows of each image, as tevrin-vet's JSON gives it.
function expectedCards(json) {
  return json.files.map((file) => ({
    path: file.path,
    facts: [file.size + ' bytes', file.crc32],
    sections: file.sections.map((section) => ({
      kind: section.kind,
      entries: section.entries.map((entry) => [entry.text, entry.verdict, entry.verdict, entry.reason]),
      keep: section.keep,
    })),
  }));
}
async function shownCards() {
  return page.evaluate(() => Array.from(document.querySelectorAll('#images .image'), (card) => {
    const facts = Object.fromEntries(Array.from(card.querySelectorAll('.facts dt'), (term) => [term.textContent, term.nextElementSibling.textContent]));
    return {
      path: card.dataset.path,
      facts: [facts.Size, facts.CRC32],
      sections: Array.from(card.querySelectorAll('.scan'), (section) => ({
        kind: section.dataset.kind,
        entries: Array.from(section.querySelectorAll('.entry'), (entry) => [entry.querySelector('.entry-text').textContent,
          entry.querySelector('.verdict').textContent, entry.dataset.verdict, entry.querySelector('.reason').textContent]),
        keep: section.querySelector('.keep-line').textContent,
      })),
    };
  }));
}

// Everything the page shows and offers for the files in the folder `cwd`,
// against the native commands run there on the same names and settings.
async function compareWithCommands(names, settings, label) {
  const cwd = mkdtempSync(join(work, 'native-'));
  for (const name of names) writeFileSync(join(cwd, name), contents.get(name));
  const vetOptions = ['--fix-range', settings.fix, '--hack-range', settings.hack, '--header', settings.header];

  const report = native(options.tevrin, [settings.fix, settings.hack, ...names], cwd);
  checkEqual(await page.textContent('#report'), report.toString('utf8'), `${label}: #report is tevrin's output`);
  const reportErrors = nativeStderr(options.tevrin, [settings.fix, settings.hack, ...names], cwd).toString('utf8');
  checkEqual(await page.evaluate(() => document.querySelector('#report-messages .messages')?.textContent ?? ''), reportErrors,
    `${label}: the page shows what tevrin writes on standard error`);

  const json = native(options.vet, ['--json', ...vetOptions, ...names], cwd);
  checkBytes(await download(page.locator('#json-download')), json, `${label}: the JSON download is tevrin-vet --json's output`);
  const parsed = JSON.parse(json);
  checkEqual(await shownCards(), expectedCards(parsed), `${label}: names, facts, verdicts, reasons and keep lines are tevrin-vet's`);

  const ipsFolder = join(cwd, 'ips');
  const vetRun = nativeWithErrors(options.vet, [...vetOptions, '--ips-dir', ipsFolder, ...names], cwd);
  check(vetRun.status === 0, `${label}: native tevrin-vet --ips-dir succeeds`);
  const links = page.locator('.image a.ips-download');
  checkEqual(await links.count(), names.length, `${label}: one IPS download for each image`);
  let patchedSomething = false;
  for (let i = 0; i < names.length; i++) {
    const card = page.locator('#images .image').nth(i);
    const name = await card.getAttribute('data-path');
    const link = card.locator('a.ips-download');
    const patch = await download(link);
    const nativePatch = readFileSync(join(ipsFolder, await link.getAttribute('download')));
    const original = contents.get(name);
    const patched = applyIps(original, patch, `${label}: IPS download of ${name}`);
    const expected = applyIps(original, nativePatch, `${label}: native IPS patch of ${name}`);
    checkBytes(patched, expected, `${label}: the IPS download of ${name} patches it as tevrin-vet --ips-dir's does`);
    patchedSomething ||= Buffer.compare(patched, original) !== 0;
  }
  check(patchedSomething, `${label}: some IPS download changes its image`);
  return parsed;
}

try {
  const { dropped, expectedNames, expectedProblems } = prepareInputs();
  await openBrowser();
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: PATIENCE });

  // Every control can be reached by its label.
  for (const label of ['Fixes range (bytes)', 'Speed Hacks range (bytes)', 'Copier header']) {
    check(await page.getByLabel(label).count() === 1, `the control labelled "${label}" is there`);
  }
  checkEqual(await page.inputValue('#fix-range'), '16', 'the Fixes range starts at 16');
  checkEqual(await page.inputValue('#hack-range'), '40', 'the Speed Hacks range starts at 40');

  let started = performance.now();
  await dropFiles(dropped);
  console.log(`the ${dropped.length} files took ${Math.round(performance.now() - started)} ms`);

  checkEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#images .image'), (card) => card.dataset.path)),
    expectedNames, 'every readable file is vetted under a name of its own, in the order given');
  const problems = await page.evaluate(() => Array.from(document.querySelectorAll('.problem'), (problem) => [problem.dataset.file, problem.textContent]));
  checkEqual(problems.map(([file]) => file), expectedProblems, 'the files that cannot be read are reported');
  check(/CRC-32/.test(problems[0]?.[1] ?? '') && /could not be read/.test(problems[1]?.[1] ?? '') && /no \.smc/.test(problems[2]?.[1] ?? ''),
    `each problem says what went wrong: ${JSON.stringify(problems)}`);

  const first = await compareWithCommands(expectedNames, { fix: '16', hack: '40', header: 'auto' }, '16/40/auto');

  // The decoded instructions of an entry open from the keyboard.
  const firstEntry = page.locator('#images .image').first().locator('.entry summary').first();
  await firstEntry.focus();
  await page.keyboard.press('Enter');
  const rows = await page.locator('#images .image').first().locator('.entry').first().locator('.listing tbody tr').allTextContents();
  const listing = first.files[0].sections[0].entries[0].listing;
  checkEqual(rows.slice(0, -1),
    listing.map((line) => line.offset.toString(16).toUpperCase().padStart(6, '0') + line.address + line.bytes + line.text),
    'an opened entry lists its decoded instructions');

  // The copy buttons copy the keep line and the report.
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.locator('#images .image').first().locator('.copy-keep').first().click();
  checkEqual(await page.evaluate(() => navigator.clipboard.readText()), first.files[0].sections[0].keep, 'the copy button copies the keep line');
  await page.click('#copy-report');
  checkEqual(await page.evaluate(() => navigator.clipboard.readText()), await page.textContent('#report'), 'the copy button copies the report');

  // Each setting runs the files again, and all three change.
  await changeSettings({ fix: '8', hack: '100', header: 'none' });
  await compareWithCommands(expectedNames, { fix: '8', hack: '100', header: 'none' }, '8/100/none');

  // A large image.
  const big = largeImage();
  writeFileSync(join(inputs, 'large.smc'), big);
  contents.set('large.smc', big);
  started = performance.now();
  await dropFiles([join(inputs, 'large.smc')]);
  console.log(`the 8 MiB image took ${Math.round(performance.now() - started)} ms (read, vetted, reported and shown)`);
  await compareWithCommands(['large.smc'], { fix: '8', hack: '100', header: 'none' }, '8 MiB image');

  // The screenshot: the example image under the recommended settings, one entry open.
  await dropFiles([join(inputs, exampleName)]);
  await changeSettings({ fix: '16', hack: '40', header: 'auto' });
  await compareWithCommands([exampleName], { fix: '16', hack: '40', header: 'auto' }, 'example alone');
  await page.locator('.entry summary').first().click();
  await page.screenshot({ path: options.screenshot, fullPage: true });
  console.log(`screenshot: ${options.screenshot}`);

  checkEqual(pageErrors, [], 'the page reports no error');
  const reachedOut = await page.evaluate(() => window.__reachedOut);
  checkEqual(reachedOut, [], 'the page calls no fetch, XMLHttpRequest, beacon or WebSocket');
  checkEqual([...new Set(requests)], [pageUrl], 'the only request is for the page itself');
} catch (error) {
  check(false, `the test stopped: ${error.stack || error}`);
} finally {
  if (context) await context.close();
  rmSync(work, { recursive: true, force: true });
}

for (const failure of failures) console.log(`FAILED: ${failure}`);
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
