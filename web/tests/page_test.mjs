// The page in Debian's chromium, headless, driven by puppeteer-core: every sample loaded through
// the file input shows on the canvas exactly what the native program's snapshot of the same run
// shows, at its first wait and after the keys it is given; a bad file shows the program's own
// message; the page's console stays free of errors.
//
//   node page_test.mjs [--figures] [--screenshots=DIR]
//
// Environment: ORV_SITE (the built site, default build-web/site), ORV_BINARY (the native orv,
// default build/orv), ORV_CHROMIUM (default /usr/bin/chromium).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = process.env.ORV_SITE || path.join(root, 'build-web/site');
const orv = process.env.ORV_BINARY || path.join(root, 'build/orv');
const chromium = process.env.ORV_CHROMIUM || '/usr/bin/chromium';
const samples = path.join(root, 'samples');
const options = process.argv.slice(2);
const wantFigures = options.includes('--figures');
const shotsDir = options.find((o) => o.startsWith('--screenshots='))?.slice('--screenshots='.length);

const kWidth = 640;
const kHeight = 480;
const kStepTimeout = 15000;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
}

// --- PNG reading: 8-bit RGB or palette, as the snapshots and pi2png write them ---

function readPng(file) {
  return decodePng(fs.readFileSync(file), file);
}

// The chunks of a PNG file: [{ type, data }].
function pngChunks(bytes) {
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({ type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

function decodePng(bytes, file) {
  let at = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9] };
    if (type === 'PLTE') palette = body;
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const rgbDepth8 = header && header.colour === 2 && header.depth === 8;
  const palette4or8 = header && header.colour === 3 && (header.depth === 4 || header.depth === 8);
  if (!rgbDepth8 && !palette4or8) throw new Error(`${file}: not an 8-bit RGB or a 4- or 8-bit palette PNG`);
  const channels = header.colour === 2 ? 3 : 1;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = header.depth === 4 ? Math.ceil(header.width / 2) : header.width * channels;
  const pixels = Buffer.alloc(stride * header.height);
  const bpp = header.depth === 4 ? 1 : channels;
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? pixels[y * stride + x - bpp] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? pixels[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 0xFF;
    }
  }
  const count = header.width * header.height;
  let indices = null;
  if (channels === 1) {
    indices = Buffer.alloc(count);
    for (let y = 0; y < header.height; ++y) {
      for (let x = 0; x < header.width; ++x) {
        const byte = pixels[y * stride + (header.depth === 4 ? x >> 1 : x)];
        indices[y * header.width + x] = header.depth === 4 ? (x & 1 ? byte & 0x0F : byte >> 4) : byte;
      }
    }
  }
  const rgb = Buffer.alloc(count * 3);
  for (let i = 0; i < count; ++i) {
    if (channels === 3) pixels.copy(rgb, i * 3, i * 3, i * 3 + 3);
    else palette.copy(rgb, i * 3, indices[i] * 3, indices[i] * 3 + 3);
  }
  return { ...header, rgb, indices, palette };
}

// --- The native program's view of the same run ---

function nativeSnapshot(files, keys, parameters = ['/k', '*']) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-native-'));
  for (const f of files) fs.copyFileSync(f.source, path.join(dir, f.name));
  const snapshot = path.join(dir, 'snapshot.png');
  const args = ['--headless', '--console=off', `--snapshot=${snapshot}`];
  if (keys) args.push(`--keys=${keys}`);
  args.push(...parameters);
  try {
    execFileSync(orv, args, { cwd: dir, stdio: ['ignore', 'ignore', 'ignore'] });
  } catch (e) {
    // A run may end with a status of its own; the snapshot is what counts.
  }
  const png = readPng(snapshot);
  fs.rmSync(dir, { recursive: true, force: true });
  return png.rgb;
}

const pi2png = process.env.ORV_PI2PNG || path.join(path.dirname(orv), 'pi2png');

// What pi2png makes of the picture: the PNG file's bytes.
function pi2pngFile(source) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-pi2png-'));
  const out = path.join(dir, 'out.png');
  execFileSync(pi2png, ['-q', '-o', out, source], { stdio: ['ignore', 'ignore', 'inherit'] });
  const bytes = fs.readFileSync(out);
  fs.rmSync(dir, { recursive: true, force: true });
  return bytes;
}

// Saved PNG against pi2png's: the same chunks (the image data compressed by another deflate, so
// compared decoded), the same palette and colour numbers.
function samePng(saved, expected) {
  const a = pngChunks(saved), b = pngChunks(expected);
  const headOf = (chunks) => chunks.filter((c) => c.type !== 'IDAT').map((c) => `${c.type}:${c.data.toString('hex')}`);
  const types = (chunks) => chunks.map((c) => c.type).join(' ');
  const problems = [];
  if (JSON.stringify(headOf(a)) !== JSON.stringify(headOf(b))) problems.push(`chunks ${types(a)} against ${types(b)}`);
  const x = decodePng(saved, 'saved'), y = decodePng(expected, 'pi2png');
  if (!x.palette.equals(y.palette)) problems.push('palettes differ');
  if (!x.indices.equals(y.indices)) problems.push('colour numbers differ');
  // How many IDAT chunks hold the image data depends on its compressed size alone.
  const order = (chunks) => types(chunks).replace(/(IDAT )+/g, 'IDAT ');
  if (order(a) !== order(b)) problems.push(`chunk order ${types(a)} against ${types(b)}`);
  return problems;
}

function differingPixels(rgb, rgbaBase64) {
  const rgba = Buffer.from(rgbaBase64, 'base64');
  let differing = 0;
  for (let i = 0; i < kWidth * kHeight; ++i) {
    if (rgb[3 * i] !== rgba[4 * i] || rgb[3 * i + 1] !== rgba[4 * i + 1] || rgb[3 * i + 2] !== rgba[4 * i + 2]) ++differing;
  }
  return differing;
}

// --- A static server on 127.0.0.1 ---

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm' };

function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- The page ---

async function openPage(browser, url, errors, viewport = { width: 1280, height: 1000 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => errors.push(`page: ${e.message}`));
  await page.goto(url);
  await page.evaluate(() => window.orvalePage.ready);
  // Every wait's screen is kept as the canvas showed it, for the comparisons.
  await page.evaluate(() => { window.orvalePage.state.keepWaitScreens = true; });
  return page;
}

async function waitForWait(page, wait) {
  await page.waitForFunction((n) => window.orvalePage.state.waitsShown >= n, { timeout: kStepTimeout }, wait);
  return page.evaluate((n) => window.orvalePage.state.waitScreens[n], wait);
}

async function waitForEnd(page, runs) {
  await page.waitForFunction((n) => window.orvalePage.state.runsEnded >= n, { timeout: kStepTimeout }, runs);
  return page.evaluate(() => {
    const { lastStatus, consoleText, firstFrameMs, firstWaitMs } = window.orvalePage.state;
    return { lastStatus, consoleText, firstFrameMs, firstWaitMs };
  });
}

async function canvasNow(page) {
  return page.evaluate(() => window.orvalePage.canvasBase64());
}

function sampleFiles(pi) {
  const files = [{ name: pi, source: path.join(samples, pi) }];
  const doc = pi.replace(/\.pi$/, '.doc');
  if (fs.existsSync(path.join(samples, doc))) files.push({ name: doc, source: path.join(samples, doc) });
  return files;
}

// The title of a picture, as the window's title bar and the page say it: "NAME — N/M — W×H — Orvale".
function pictureTitle(name, place, count, source) {
  const { width, height } = decodePng(pi2pngFile(source), source);
  return `${name} — ${place}/${count} — ${width}×${height} — Orvale`;
}

async function testSample(browser, url, pi) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const files = sampleFiles(pi);
  const input = await page.$('#files');
  await input.uploadFile(...files.map((f) => f.source));
  const first = await waitForWait(page, 1);
  check(differingPixels(nativeSnapshot(files), first) === 0, `${pi}: the canvas at the first wait is the native snapshot`);
  if (shotsDir && pi === 'aurora.pi') await page.screenshot({ path: path.join(shotsDir, 'web-picture.png') });
  const saved = await page.evaluate(async () => {
    const png = await window.orvalePage.pngOfShownPicture();
    return png && btoa(String.fromCharCode(...png));
  });
  const problems = saved ? samePng(Buffer.from(saved, 'base64'), pi2pngFile(files[0].source)) : ['nothing saved'];
  check(problems.length === 0, `${pi}: Save PNG writes what pi2png writes${problems.length ? `: ${problems.join('; ')}` : ''}`);
  // Each key as the native program's key script and as the page's keyboard has it. A wide
  // picture starts at its right edge: Left, then Right; a tall one at its bottom: Up.
  const keys = [];
  if (differingPixels(nativeSnapshot(files, '<Left>'), first) !== 0) keys.push(['<Left>', 'ArrowLeft'], ['<Right>', 'ArrowRight']);
  if (differingPixels(nativeSnapshot(files, '<Up>'), first) !== 0) keys.push(['<Up>', 'ArrowUp']);
  if (files.length > 1) keys.push(['d', 'd']);
  let script = '';
  for (const [wait, [scripted, pressed]] of keys.entries()) {
    script += scripted;
    await page.keyboard.press(pressed);
    const shown = await waitForWait(page, wait + 2);
    check(differingPixels(nativeSnapshot(files, script), shown) === 0, `${pi}: after ${script} the canvas is the native snapshot`);
    if (shotsDir && scripted === 'd' && pi === 'aisatsu.pi') await page.screenshot({ path: path.join(shotsDir, 'web-document.png') });
  }
  await page.keyboard.press('q');
  const ended = await waitForEnd(page, 1);
  check(ended.lastStatus === 0, `${pi}: q ends the run with status 0 (${ended.lastStatus})`);
  check(errors.length === 0, `${pi}: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// A PNG named .pi: the program's own message, as the native program shows it.
async function testBadFile(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-bad-'));
  const bad = path.join(dir, 'photo.pi');
  execFileSync(orv, ['--headless', '--console=off', `--snapshot=${bad}`, '/k', path.join(samples, 'sakura.pi')]);
  const input = await page.$('#files');
  await input.uploadFile(bad);
  const ended = await waitForEnd(page, 1);
  const shown = await canvasNow(page);
  check(differingPixels(nativeSnapshot([{ name: 'photo.pi', source: bad }]), shown) === 0, 'a PNG named .pi: the canvas is the native snapshot of its message');
  check(ended.consoleText.includes('Piではありません'), `a PNG named .pi: the program says "Piではありません" (${JSON.stringify(ended.consoleText)})`);
  const messages = await page.$eval('#messages', (e) => e.textContent);
  check(messages.includes('photo.pi: not a Pi file') && ended.lastStatus === 1,
        `a PNG named .pi: the page lists the host's line and the run's status is 1 (${messages}; ${ended.lastStatus})`);
  check(errors.length === 0, `a bad file: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
}

// A picture with a Japanese name and comment and oblong pixels, made by our Pi writer: the title
// line and the comment in Shift-JIS inside, the name in UTF-8 on the page, pHYs in its PNG.
async function testJapanese(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-ja-'));
  const source = path.join(dir, '桜の絵.pi');
  const png = path.join(dir, 'in.png');
  fs.writeFileSync(png, pi2pngFile(path.join(samples, 'sakura.pi')));
  execFileSync(path.join(path.dirname(orv), 'pi-write'), ['--comment=夜桜の下で、ひとやすみ', '--aspect=2,1', png, source]);
  const files = [{ name: '桜の絵.pi', source }];
  await (await page.$('#files')).uploadFile(source);
  const shown = await waitForWait(page, 1);
  check(differingPixels(nativeSnapshot(files), shown) === 0, 'a Japanese name and comment: the canvas is the native snapshot');
  const [title, status, listed, text] = await page.evaluate(() => [document.title, document.getElementById('status').textContent,
    document.querySelector('#pictures li').textContent, window.orvalePage.state.consoleText]);
  check(title === pictureTitle('桜の絵.pi', 1, 1, source) && status === title && listed === '桜の絵.pi',
        `the page names the picture in UTF-8, in its title and status line (${title}; ${status}; ${listed})`);
  check(text.includes('夜桜の下で、ひとやすみ'), `the comment reaches the page's text (${JSON.stringify(text)})`);
  const saved = await page.evaluate(async () => {
    const bytes = await window.orvalePage.pngOfShownPicture();
    return bytes && btoa(String.fromCharCode(...bytes));
  });
  const problems = saved ? samePng(Buffer.from(saved, 'base64'), pi2pngFile(source)) : ['nothing saved'];
  check(problems.length === 0, `its Save PNG (iTXt, pHYs) is what pi2png writes${problems.length ? `: ${problems.join('; ')}` : ''}`);
  check(errors.length === 0, `a Japanese name: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
}

// A name that Shift-JIS cannot write: the program sees its DOS alias, as a native run gives it,
// and the page still names the picture as the file is named.
async function testNoShiftJisForm(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-alias-'));
  const source = path.join(dir, 'café.pi');
  fs.copyFileSync(path.join(samples, 'aurora.pi'), source);
  const files = [{ name: 'café.pi', source }];
  await (await page.$('#files')).uploadFile(source);
  const shown = await waitForWait(page, 1);
  check(differingPixels(nativeSnapshot(files), shown) === 0, 'a name without a Shift-JIS form: the canvas is the native snapshot');
  const [listed, reports, text] = await page.evaluate(() => [document.querySelector('#pictures li').textContent,
    [...document.querySelectorAll('#messages li')].map((li) => li.textContent), window.orvalePage.state.consoleText]);
  check(listed === 'café.pi', `the list names it as the file is named (${listed})`);
  check(text.includes('CAF~1.PI'), `the program's title line names its alias (${JSON.stringify(text)})`);
  check(reports.length === 0, `a name without a Shift-JIS form: nothing reported (${reports.join('; ')})`);
  // From the list the run names the file itself, as a desktop run does.
  await page.click('#pictures li:nth-child(1) button');
  await page.waitForFunction(() => window.orvalePage.state.runs === 2, { timeout: kStepTimeout });
  const again = await waitForWait(page, 1);
  const parameters = ['--exact-names', '/k', '--', 'café.pi'];
  check(differingPixels(nativeSnapshot(files, '', parameters), again) === 0, 'a click on café.pi in the list: its run shows what the native run does');
  const status = await page.evaluate(() => window.orvalePage.state.lastStatus);
  check(status === undefined || status === 0, `that run has not failed (${status})`);
  check(errors.length === 0, `a name without a Shift-JIS form: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
}

async function downloaded(dir, name) {
  const file = path.join(dir, name);
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((resolve) => setTimeout(resolve, 100));
  return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
}

// C: the copy question answered in the page's field, the copies offered for download; the Save
// PNG button downloads the picture.
async function testCopy(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const files = sampleFiles('sakura.pi');
  await (await page.$('#files')).uploadFile(...files.map((f) => f.source));
  await waitForWait(page, 1);
  await page.keyboard.press('c');
  const asked = await waitForWait(page, 2);
  check(differingPixels(nativeSnapshot(files, 'c'), asked) === 0, 'C: the copy question is on the canvas as natively');
  await page.type('#type-text', 'copies');
  await page.click('#type-form button');
  await waitForEnd(page, 1);
  const links = await page.$$eval('#downloads a', (as) => as.map((a) => a.textContent));
  check(JSON.stringify(links) === '["copies/sakura.doc","copies/sakura.pi"]', `the copies are listed for download (${links})`);
  await page.click('#downloads li:nth-child(2) a');
  const copy = await downloaded(dir, 'sakura.pi');
  check(copy.equals(fs.readFileSync(files[0].source)), 'the copy downloads with the picture\'s bytes');
  await page.click('#save-png');
  const saved = await downloaded(dir, 'sakura.png');
  const problems = saved.length ? samePng(saved, pi2pngFile(files[0].source)) : ['nothing downloaded'];
  check(problems.length === 0, `the Save PNG button downloads what pi2png writes${problems.length ? `: ${problems.join('; ')}` : ''}`);
  check(errors.length === 0, `copies: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
}

// Drops files on the page as a user's drag and drop would: File objects in a DataTransfer.
async function drop(page, files) {
  const payload = files.map((f) => ({ name: f.name, data: fs.readFileSync(f.source).toString('base64') }));
  await page.evaluate((items) => {
    const transfer = new DataTransfer();
    for (const { name, data } of items) transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, payload);
}

// Two files of one name dropped together: the later is left out, and the page says so.
async function testDrop(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const files = sampleFiles('sakura.pi');
  await drop(page, [...files, files[0]]);
  const first = await waitForWait(page, 1);
  check(differingPixels(nativeSnapshot(files), first) === 0, 'dropped files: the canvas at the first wait is the native snapshot');
  const messages = await page.$eval('#messages', (e) => e.textContent);
  check(messages.includes('sakura.pi is left out'), `dropped files: the second sakura.pi is left out and said so (${messages})`);
  const pictures = await page.$$eval('#pictures li', (items) => items.map((i) => i.textContent));
  check(JSON.stringify(pictures) === '["sakura.pi"]', `dropped files: the list holds the picture once (${pictures})`);
  check(errors.length === 0, `dropped files: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// Names a browser hands over from a script or another system, dropped together: each file is
// either shown by the run or named in the messages with the reason; none breaks the drop, none
// lands under the copies. A click on the one with a backslash shows it as the folder's run did.
async function testHostileNames(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const source = path.join(samples, 'sakura.pi');
  const cases = [
    { name: 'sakura.pi', shown: true },
    { name: 'back\\slash.pi', shown: true },
    { name: '-dash.pi', shown: true },
    { name: '.hidden.pi', shown: true },
    { name: `${'z'.repeat(252)}.pi`, shown: true },  // 255 bytes: the longest name a file may have
    { name: 'sub/folder.pi', reason: 'cannot hold "/"' },
    { name: '/abs.pi', reason: 'cannot hold "/"' },
    { name: `${'x'.repeat(997)}.pi`, reason: 'its name is 1000 bytes long' },
    { name: `${'y'.repeat(9997)}.pi`, reason: 'its name is 10000 bytes long' },
    { name: `${'é'.repeat(127)}.pi`, reason: 'its name is 257 bytes long' },  // 130 characters
    { name: '..', reason: 'not a .pi or .doc file' },
    { name: 'nul\0.pi', reason: 'cannot hold a NUL character' },
  ];
  await drop(page, cases.map((c) => ({ name: c.name, source })));
  const expected = cases.filter((c) => c.shown).map((c) => c.name).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  const seen = [];
  for (let wait = 1; wait <= expected.length; ++wait) {
    await waitForWait(page, wait);
    seen.push(await page.evaluate(() => window.orvalePage.state.showing));
    await page.keyboard.press('Space');
  }
  const ended = await waitForEnd(page, 1);
  check(JSON.stringify(seen) === JSON.stringify(expected),
        `hostile names: the run shows every file that can be one, in order (${seen.map((n) => n.slice(0, 20))})`);
  check(ended.lastStatus === 0, `hostile names: the run ends with status 0 (${ended.lastStatus})`);
  const [listed, messages, copies] = await page.evaluate(() => [
    [...document.querySelectorAll('#pictures li')].map((li) => li.textContent),
    [...document.querySelectorAll('#messages li')].map((li) => li.textContent),
    [...document.querySelectorAll('#downloads li')].map((li) => li.textContent)]);
  check(JSON.stringify(listed) === JSON.stringify(expected), `hostile names: the list holds the files shown (${listed.map((n) => n.slice(0, 20))})`);
  for (const c of cases.filter((x) => !x.shown)) {
    const start = [...c.name].slice(0, 40).join('');
    const line = messages.find((m) => m.startsWith(start) && m.includes(' is left out: '));
    check(line !== undefined && line.includes(c.reason) && line.length < 300,
          `hostile names: ${JSON.stringify(start)} is named in the messages with its reason (${line})`);
  }
  check(messages.length === cases.filter((c) => !c.shown).length, `hostile names: no other message (${messages.map((m) => m.slice(0, 60))})`);
  check(copies.length === 0, `hostile names: nothing is offered as a copy (${copies.map((n) => n.slice(0, 40))})`);
  const index = listed.indexOf('back\\slash.pi');
  await page.click(`#pictures li:nth-child(${index + 1}) button`);
  await page.waitForFunction(() => window.orvalePage.state.runs === 2, { timeout: kStepTimeout });
  const again = await waitForWait(page, 1);
  const parameters = ['--exact-names', '/k', '--', ...listed.slice(index)];
  check(differingPixels(nativeSnapshot(cases.filter((c) => c.shown).map((c) => ({ name: c.name, source })), '', parameters), again) === 0,
        'a click on back\\slash.pi: its run shows what the native run does');
  const shown = await page.evaluate(() => window.orvalePage.state.showing);
  check(shown === 'back\\slash.pi', `the list's run shows back\\slash.pi itself (${shown})`);
  // The program knows it by an alias; Save PNG still finds the file.
  const saved = await page.evaluate(async () => {
    const png = await window.orvalePage.pngOfShownPicture();
    return png && btoa(String.fromCharCode(...png));
  });
  const problems = saved ? samePng(Buffer.from(saved, 'base64'), pi2pngFile(source)) : ['nothing saved'];
  check(problems.length === 0, `Save PNG of back\\slash.pi writes what pi2png writes${problems.length ? `: ${problems.join('; ')}` : ''}`);
  check(errors.length === 0, `hostile names: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// A click on a picture of the list: a new run from it to the end of the list, as several exact
// names; the list marks the picture shown; Escape ends the run.
async function testList(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const files = ['aurora.pi', 'deepsea.pi', 'sakura.pi'].map((name) => ({ name, source: path.join(samples, name) }));
  await (await page.$('#files')).uploadFile(...files.map((f) => f.source));
  await waitForWait(page, 1);
  await page.click('#pictures li:nth-child(2) button');
  await page.waitForFunction(() => window.orvalePage.state.runs === 2, { timeout: kStepTimeout });
  const shown = await waitForWait(page, 1);
  const parameters = ['--exact-names', '/k', '--', 'deepsea.pi', 'sakura.pi'];
  check(differingPixels(nativeSnapshot(files, '', parameters), shown) === 0, 'a click on deepsea.pi in the list: its run shows what the native run does');
  const marked = await page.$eval('#pictures li[aria-current]', (e) => e.textContent);
  check(marked === 'deepsea.pi', `the list marks the picture shown (${marked})`);
  await page.keyboard.press('Space');
  const next = await waitForWait(page, 2);
  check(differingPixels(nativeSnapshot(files, ' ', parameters), next) === 0, 'the run goes on to the next name of the list');
  await page.keyboard.press('Escape');
  const ended = await waitForEnd(page, 2);
  check(ended.lastStatus === 0, `Escape ends the run with status 0 (${ended.lastStatus})`);
  check(errors.length === 0, `the list: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// The canvas fits the window: a whole multiple of the screen where one fits, every pixel exact;
// in a narrow window (a phone's) smaller, still 4:3, with the list under it.
async function testFit(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const cases = [
    { width: 1280, height: 1000, whole: true },
    { width: 1700, height: 1100, whole: true },
    { width: 400, height: 700, whole: false },
    { width: 320, height: 480, whole: false },
  ];
  for (const c of cases) {
    await page.setViewport({ width: c.width, height: c.height });
    await page.evaluate(() => window.orvalePage.fitCanvas());
    const fit = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const stage = document.getElementById('stage');
      return { width: parseFloat(canvas.style.width), height: parseFloat(canvas.style.height),
               stageWidth: stage.clientWidth, stageHeight: stage.clientHeight };
    });
    const fourByThree = fit.width * 3 === fit.height * 4;
    const fitsStage = fit.width <= fit.stageWidth && fit.height <= fit.stageHeight;
    const shape = c.whole ? fit.width % 640 === 0 && fit.width >= 640 : fit.width < 640 && fit.width > fit.stageWidth - 4;
    check(fourByThree && fitsStage && shape,
          `a ${c.width}x${c.height} window: the canvas is ${fit.width}x${fit.height} in a ${fit.stageWidth}x${fit.stageHeight} stage`);
    if (shotsDir && c.width === 400) {
      await (await page.$('#files')).uploadFile(...sampleFiles('aurora.pi').map((f) => f.source));
      await waitForWait(page, 1);
      await page.screenshot({ path: path.join(shotsDir, 'web-narrow.png') });
    }
  }
  check(errors.length === 0, `fitting: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// The file inputs say what they were given, though they are emptied for the next choice.
async function testChosen(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const cases = [
    { files: ['deepsea.pi', 'deepsea.doc'], said: 'Chosen: deepsea.pi, deepsea.doc (2 files)' },
    { files: ['sakura.pi'], said: 'Chosen: sakura.pi' },
    { files: ['aisatsu.pi', 'aurora.pi', 'sakura.pi', 'valley.pi'], said: 'Chosen: aisatsu.pi, aurora.pi, sakura.pi, … (4 files)' },
  ];
  let runs = 0;
  for (const c of cases) {
    await (await page.$('#files')).uploadFile(...c.files.map((f) => path.join(samples, f)));
    await page.waitForFunction((n) => window.orvalePage.state.runs > n, { timeout: kStepTimeout }, runs++);
    const said = await page.$eval('#chosen', (e) => e.textContent);
    check(said === c.said, `choosing ${c.files.join(' ')}: the page says "${said}"`);
  }
  check(errors.length === 0, `what was chosen: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// "Try the samples": the six bundled samples with their documents, as the native program shows
// them; D shows the first one's document.
async function testSamples(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  await page.click('#samples');
  const first = await waitForWait(page, 1);
  const files = fs.readdirSync(samples).filter((n) => /\.(pi|doc)$/.test(n)).sort().map((name) => ({ name, source: path.join(samples, name) }));
  check(files.length === 12 && differingPixels(nativeSnapshot(files), first) === 0, 'Try the samples: the canvas at the first wait is the native snapshot');
  const listed = await page.$$eval('#pictures li', (items) => items.map((i) => i.textContent));
  check(JSON.stringify(listed) === JSON.stringify(files.map((f) => f.name).filter((n) => n.endsWith('.pi'))), `the six samples are listed (${listed})`);
  await page.keyboard.press('d');
  const document = await waitForWait(page, 2);
  check(differingPixels(nativeSnapshot(files, 'd'), document) === 0, 'D shows the first sample\'s document as natively');
  const said = await page.$eval('#chosen', (e) => e.textContent);
  check(said === 'Chosen: the 6 samples', `the page says what it took (${said})`);
  if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'web-samples.png') });
  check(errors.length === 0, `the samples: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// On a touch screen: a swipe up scrolls down as Down does, a swipe left right as Right; a tap is
// a key, which goes on to the next picture.
async function testTouch(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors, { width: 1280, height: 1000, hasTouch: true });
  const files = [...sampleFiles('deepsea.pi'), ...sampleFiles('valley.pi')];
  await (await page.$('#files')).uploadFile(...files.map((f) => f.source));
  await waitForWait(page, 1);
  const box = await (await page.$('#screen')).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  const swipe = async (dx, dy) => {
    await page.touchscreen.touchStart(x, y);
    await page.touchscreen.touchMove(x + dx / 2, y + dy / 2);
    await page.touchscreen.touchMove(x + dx, y + dy);
    await page.touchscreen.touchEnd();
  };
  const steps = [
    { touch: () => swipe(0, 200), keys: '<Up>', what: 'a swipe down scrolls up' },
    { touch: () => swipe(0, -200), keys: '<Up><Down>', what: 'a swipe up scrolls down' },
    { touch: () => page.touchscreen.tap(x, y), keys: '<Up><Down> ', what: 'a tap goes on to the next picture' },
    { touch: () => swipe(300, 0), keys: '<Up><Down> <Left>', what: 'a swipe right scrolls left' },
    { touch: () => swipe(-300, 0), keys: '<Up><Down> <Left><Right>', what: 'a swipe left scrolls right' },
  ];
  let wait = 1;
  for (const step of steps) {
    await step.touch();
    const shown = await waitForWait(page, ++wait);
    check(differingPixels(nativeSnapshot(files, step.keys), shown) === 0, `touch: ${step.what} (the native snapshot after ${step.keys})`);
  }
  check(errors.length === 0, `touch: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// The copy question on the page's status line (and its title), as the window's title bar shows
// it: on a wide picture the screen has it off to the side. Ctrl+C ends the run there, with the
// status of a run that SIGINT ended.
async function testCopyQuestionStatus(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  const files = sampleFiles('sakura.pi');
  await (await page.$('#files')).uploadFile(...files.map((f) => f.source));
  await waitForWait(page, 1);
  const statusLine = () => page.evaluate(() => [document.getElementById('status').textContent, document.title]);
  const picture = pictureTitle('sakura.pi', 1, 1, files[0].source);
  const steps = [
    { press: 'c', status: 'Copy to:  — Enter ends the answer — Orvale', what: 'C opens the question' },
    { press: 'o', status: 'Copy to: o — Enter ends the answer — Orvale', what: 'a key typed' },
    { press: 'k', status: 'Copy to: ok — Enter ends the answer — Orvale', what: 'another' },
    { press: 'Backspace', status: 'Copy to: o — Enter ends the answer — Orvale', what: 'Backspace' },
  ];
  const [before] = await statusLine();
  check(before === picture, `before the question the status line is the picture's title (${before})`);
  let wait = 1;
  for (const step of steps) {
    await page.keyboard.press(step.press);
    await waitForWait(page, ++wait);
    const [status, title] = await statusLine();
    // A document's title is read back with its runs of spaces made one.
    check(status === step.status && title === step.status.replace(/ +/g, ' '),
          `the copy question: ${step.what}: the status line says "${status}" (title "${title}")`);
  }
  if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'web-copy-question.png') });
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  const ended = await waitForEnd(page, 1);
  const [status] = await statusLine();
  check(ended.lastStatus === 130 && status === 'The run has ended (status 130).',
        `Ctrl+C at the question ends the run with status 130 (${ended.lastStatus}; ${status})`);
  check(errors.length === 0, `the copy question's status: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// When the run ends, the canvas shows the screen as the program left it: a copy into a folder
// that does not exist ends it with the run-time error's line under the question, on the screen.
async function testLastScreen(browser, url) {
  const errors = [];
  const page = await openPage(browser, url, errors);
  await (await page.$('#files')).uploadFile(...sampleFiles('sakura.pi').map((f) => f.source));
  await waitForWait(page, 1);
  await page.keyboard.press('c');
  const asked = Buffer.from(await waitForWait(page, 2), 'base64');
  await page.type('#type-text', 'nowhere');
  await page.click('#type-form button');
  const ended = await waitForEnd(page, 1);
  const last = Buffer.from(await canvasNow(page), 'base64');
  const rows = new Set();
  for (let i = 0; i < kWidth * kHeight; ++i) {
    if (asked[4 * i] !== last[4 * i] || asked[4 * i + 1] !== last[4 * i + 1] || asked[4 * i + 2] !== last[4 * i + 2]) rows.add(Math.floor(i / kWidth / 16));
  }
  check(ended.lastStatus === 3 && ended.consoleText.includes('Runtime error 003'), `a copy into a missing folder ends with the run-time error (${ended.lastStatus})`);
  check(rows.size === 2, `the canvas at the end shows the answer and the error's line, two text rows more than at the question (${[...rows]})`);
  if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'web-last-screen.png') });
  check(errors.length === 0, `the last screen: no error in the page's console${errors.length ? `: ${errors.join('; ')}` : ''}`);
  await page.close();
}

// The figures for the closing note: from dropping a 640x400 picture to its first frame and to its
// first wait, and the idle page's CPU at that wait (Chromium's TaskDuration over 10 seconds).
async function figures(browser, url) {
  for (const query of ['', '?line-rate=0']) {
    const page = await openPage(browser, url + query, []);
    await drop(page, sampleFiles('aurora.pi'));
    await waitForWait(page, 1);
    const [firstFrameMs, firstWaitMs] = await page.evaluate(() => [window.orvalePage.state.firstFrameMs, window.orvalePage.state.firstWaitMs]);
    const before = await page.metrics();
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const after = await page.metrics();
    const cpu = (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp);
    console.log(`figure ${query || '(default pace)'}: drop to first frame ${firstFrameMs.toFixed(1)} ms, ` +
                `to the first wait ${firstWaitMs.toFixed(1)} ms; idle CPU ${(100 * cpu).toFixed(3)} % of a core`);
    await page.keyboard.press('d');
    await waitForWait(page, 2);
    const textBefore = await page.metrics();
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const textAfter = await page.metrics();
    const textCpu = (textAfter.TaskDuration - textBefore.TaskDuration) / (textAfter.Timestamp - textBefore.Timestamp);
    console.log(`figure ${query || '(default pace)'}: idle CPU on a document page (cursor blinking) ${(100 * textCpu).toFixed(3)} % of a core`);
    await page.close();
  }
}

// The page's files as a static server sends them compressed: under 2 MB in all.
function checkSize() {
  const sizes = fs.readdirSync(site, { recursive: true }).filter((name) => fs.statSync(path.join(site, name)).isFile())
    .map((name) => [name, zlib.gzipSync(fs.readFileSync(path.join(site, name))).length]);
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  check(total < 2 * 1024 * 1024, `the page's files take ${total} bytes gzipped (${sizes.map(([n, s]) => `${n} ${s}`).join(', ')})`);
}

async function main() {
  for (const needed of [path.join(site, 'index.html'), path.join(site, 'orvale.wasm'), orv, chromium]) {
    if (!fs.existsSync(needed)) {
      console.log(`CANNOT RUN: ${needed} is missing`);
      process.exit(2);
    }
  }
  checkSize();
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args });
  try {
    const steps = fs.readdirSync(samples).filter((n) => n.endsWith('.pi')).sort()
      .map((pi) => [pi, () => testSample(browser, url, pi)]);
    steps.push(['a bad file', () => testBadFile(browser, url)], ['dropped files', () => testDrop(browser, url)],
               ['the list', () => testList(browser, url)], ['hostile names', () => testHostileNames(browser, url)], ['a Japanese name', () => testJapanese(browser, url)],
               ['a name without a Shift-JIS form', () => testNoShiftJisForm(browser, url)],
               ['copies', () => testCopy(browser, url)], ['fitting the window', () => testFit(browser, url)],
               ['what was chosen', () => testChosen(browser, url)], ['the samples', () => testSamples(browser, url)],
               ['touch', () => testTouch(browser, url)], ['the last screen', () => testLastScreen(browser, url)],
               ['the copy question\'s status', () => testCopyQuestionStatus(browser, url)]);
    if (wantFigures) steps.push(['figures', () => figures(browser, url)]);
    for (const [what, step] of steps) {
      try {
        await step();
      } catch (e) {
        check(false, `${what}: ${e.message}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'All page tests passed.' : `${failures} page test(s) failed.`);
  process.exit(failures === 0 ? 0 : 1);
}

const timer = setTimeout(() => {
  console.log('FAIL the page tests took longer than 4 minutes');
  process.exit(1);
}, 240000);
timer.unref();
main().catch((e) => {
  console.log(`FAIL ${e.stack || e}`);
  process.exit(1);
});
