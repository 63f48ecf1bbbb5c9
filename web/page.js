// The page around the program: files in, the canvas, the list of pictures, copies out.
'use strict';

(() => {
  // The pictures and documents of one intake live in this folder of the program's file system;
  // the program runs in it over '*', as on a desktop.
  const kFolder = '/pictures';
  // A folder ready for the copy question's answer ('copies').
  const kCopies = 'copies';
  // The longest name a file of the folder may have, in UTF-8 bytes, as on Linux: the program's
  // search passes over a longer one, which would be listed and never shown.
  const kNameMax = 255;
  // A name longer than this is shortened in the messages.
  const kShownNameMax = 80;
  // The names of chosen files said beside the inputs; more are counted.
  const kChosenNames = 3;
  // The samples that come with the page (site/samples/), each with its document.
  const kSamples = ['aisatsu', 'aurora', 'deepsea', 'sakura', 'seigaiha', 'valley'];
  // A touch that moves less than this many CSS pixels is a tap.
  const kSwipeMinimum = 24;
  const kWidth = 640;
  const kHeight = 480;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const elements = {
    files: document.getElementById('files'),
    folder: document.getElementById('folder'),
    pictures: document.getElementById('pictures'),
    messages: document.getElementById('messages'),
    downloads: document.getElementById('downloads'),
    chosen: document.getElementById('chosen'),
    samples: document.getElementById('samples'),
    console: document.getElementById('console'),
    status: document.getElementById('status'),
    savePng: document.getElementById('save-png'),
    typeForm: document.getElementById('type-form'),
    typeText: document.getElementById('type-text'),
  };

  // What tests and the curious can read: window.orvalePage.state.
  const state = {
    module: null,
    host: 0,
    running: false,
    runs: 0,            // runs started
    runsEnded: 0,
    waitsShown: 0,      // waits of the current run whose screen is on the canvas
    frames: 0,          // pictures put on the canvas
    lastStatus: null,   // exit status of the last run that ended
    pictures: [],       // names of the pictures in the folder, in the program's order
    showing: null,      // the name of the picture on the screen
    inputs: new Set(),  // paths of the files the page wrote
    intakeAt: null,     // performance.now() of the last intake
    firstFrameMs: null, // from the last intake to its first picture on the canvas
    firstWaitMs: null,  // from the last intake to its first wait on the canvas
    consoleText: '',    // the terminal mirror's text since the last intake
    keepWaitScreens: false,
    waitScreens: [],    // with keepWaitScreens: the canvas at each wait, RGBA in base64
    chain: Promise.resolve(),
    ticket: 0,
    typed: '',          // text typed into the field, for the run to take at its next wait
    stopAsked: false,   // the run in progress is to end (another starts)
  };

  const utf8 = new TextEncoder();
  const consoleDecoder = new TextDecoder('utf-8');

  function say(text) {
    const item = document.createElement('li');
    item.textContent = text;
    elements.messages.append(item);
  }

  function setStatus(text) { elements.status.textContent = text; }

  // The largest whole number of device pixels per screen pixel that fits beside the list, every
  // pixel exact; where not even one fits (a phone, a narrow window), the largest 4:3 that does.
  function fitCanvas() {
    const stage = document.getElementById('stage');
    const ratio = window.devicePixelRatio || 1;
    const fits = Math.min(stage.clientWidth * ratio / kWidth, stage.clientHeight * ratio / kHeight);
    const width = fits >= 1 ? kWidth * Math.floor(fits) : 4 * Math.floor(kWidth * fits / 4);
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${width * 3 / 4 / ratio}px`;
  }

  // --- The program's calls into the page (src/host/web/web_page.cpp) ---

  function putImage(rgba, width, height, x, y, w, h) {
    context.putImageData(new ImageData(rgba, width, height), 0, 0, x, y, w, h);
    ++state.frames;
    if (state.firstFrameMs === null && state.intakeAt !== null) state.firstFrameMs = performance.now() - state.intakeAt;
  }

  function canvasBase64() {
    const rgba = context.getImageData(0, 0, kWidth, kHeight).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
    return btoa(text);
  }

  function waitShown(wait) {
    if (state.keepWaitScreens) state.waitScreens[wait] = canvasBase64();
    state.waitsShown = wait;
    if (state.firstWaitMs === null && state.intakeAt !== null) state.firstWaitMs = performance.now() - state.intakeAt;
    listCopies();
  }

  // The title of what the run shows: the picture's, or the copy question with the answer typed so
  // far, as a window's title bar would say it.
  function setTitle(text) {
    document.title = text;
    setStatus(text);
  }

  // A run asleep at a wait goes on at once to take what the page has for it.
  function wake() {
    if (state.module && state.module.orvWake) state.module.orvWake();
  }

  function takeTyped() {
    const text = state.typed;
    state.typed = '';
    return text;
  }

  function consoleText(bytes) {
    const text = consoleDecoder.decode(bytes, { stream: true });
    state.consoleText += text;
    elements.console.textContent += text;
    elements.console.scrollTop = elements.console.scrollHeight;
  }

  // --- Runs ---

  function argumentBytes(args) {
    const parts = args.map((a) => utf8.encode(a));
    const bytes = new Uint8Array(parts.reduce((n, p) => n + p.length + 1, 0));
    let at = 0;
    for (const p of parts) {
      bytes.set(p, at);
      at += p.length + 1;
    }
    return bytes;
  }

  // The page's address may set host options: ?line-rate=0 shows a picture at once instead of
  // loading it at the window's pace.
  function hostOptions() {
    const rate = new URLSearchParams(location.search).get('line-rate');
    return rate !== null && /^[0-9]+$/.test(rate) ? [`--line-rate=${rate}`] : [];
  }

  async function runOnce(programArgs) {
    const m = state.module;
    const args = [...hostOptions(), ...programArgs];
    m.FS.chdir(kFolder);
    state.running = true;
    state.waitsShown = 0;
    state.waitScreens = [];
    state.typed = '';
    state.stopAsked = false;
    ++state.runs;
    elements.savePng.disabled = false;
    setStatus('');
    canvas.focus();
    const status = await m.ccall('orv_web_run', 'number', ['number', 'array', 'number'],
                                 [state.host, argumentBytes(args), args.length], { async: true });
    state.running = false;
    state.lastStatus = status;
    ++state.runsEnded;
    setStatus(status === 0 ? 'The run has ended.' : `The run has ended (status ${status}).`);
    listCopies();
  }

  // Starts a run once the one in progress has ended; a later request replaces one still waiting.
  function startRun(args, prepare) {
    if (state.running) {
      state.stopAsked = true;
      wake();
    }
    const ticket = ++state.ticket;
    state.chain = state.chain.then(async () => {
      if (ticket !== state.ticket) return;
      if (prepare) prepare();
      await runOnce(args);
    }).catch((e) => { say(`The program stopped: ${e}`); state.running = false; });
  }

  // --- Files in ---

  function isPicture(name) { return /\.pi$/i.test(name); }
  function isWanted(name) { return /\.(pi|doc)$/i.test(name); }

  function compareBytes(a, b) {
    const x = utf8.encode(a), y = utf8.encode(b);
    for (let i = 0; i < Math.min(x.length, y.length); ++i) if (x[i] !== y[i]) return x[i] - y[i];
    return x.length - y.length;
  }

  function removeTree(fs, path) {
    for (const name of fs.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const child = `${path}/${name}`;
      if (fs.isDir(fs.stat(child).mode)) {
        removeTree(fs, child);
        fs.rmdir(child);
      } else {
        fs.unlink(child);
      }
    }
  }

  // A name as the messages show it: whole when short, else its start and how long it is.
  function shownName(name) {
    const characters = [...name];
    if (characters.length <= kShownNameMax) return name;
    return `${characters.slice(0, kShownNameMax).join('')}… (${characters.length} characters)`;
  }

  // Why a file of this name cannot be one of the folder's, or null when it can. A browser hands
  // over any name a script or another system gives a file: a '/' would put it into another
  // folder (and a leading one under the copies).
  function nameProblem(name) {
    if (name.includes('/')) return 'a file\'s name cannot hold "/"';
    if (name.includes('\0')) return 'a file\'s name cannot hold a NUL character';
    const bytes = utf8.encode(name).length;
    if (bytes > kNameMax) return `its name is ${bytes} bytes long, longer than the ${kNameMax} a file's name may have`;
    if (name === kCopies) return 'the page keeps that name for copies';
    return null;
  }

  // `files`: [{ name, folder, data, modified }] in the order they came. One folder takes them;
  // a file that cannot be in it (its name, a name taken) is left out, and said so.
  function fillFolder(files) {
    const fs = state.module.FS;
    if (fs.analyzePath(kFolder).exists) removeTree(fs, kFolder);
    else fs.mkdir(kFolder);
    fs.mkdir(`${kFolder}/${kCopies}`);
    const taken = new Map();
    state.inputs = new Set();
    state.showing = null;
    for (const f of files) {
      const problem = nameProblem(f.name);
      if (problem) {
        say(`${f.folder}${shownName(f.name)} is left out: ${problem}.`);
        continue;
      }
      if (taken.has(f.name)) {
        say(`${f.folder}${shownName(f.name)} is left out: ${taken.get(f.name)}${shownName(f.name)} has the same name.`);
        continue;
      }
      const path = `${kFolder}/${f.name}`;
      try {
        fs.writeFile(path, f.data);
        fs.utime(path, f.modified, f.modified);
      } catch (e) {
        say(`${f.folder}${shownName(f.name)} is left out: it could not be written (${e.message || e}).`);
        if (fs.analyzePath(path).exists) fs.unlink(path);
        continue;
      }
      taken.set(f.name, f.folder);
      state.inputs.add(path);
    }
    state.pictures = [...taken.keys()].filter(isPicture).sort(compareBytes);
    showPictures();
  }

  function showingPicture(name) {
    state.showing = name;
    for (const item of elements.pictures.children) {
      if (item.textContent === name) item.setAttribute('aria-current', 'true');
      else item.removeAttribute('aria-current');
    }
  }

  function showPictures() {
    elements.pictures.replaceChildren(...state.pictures.map((name, index) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = name;
      // After "--" every name is a file's, whatever it starts with or holds.
      button.addEventListener('click', () => startRun(['--exact-names', '/k', '--', ...state.pictures.slice(index)]));
      item.append(button);
      return item;
    }));
  }

  // `entries`: [{ file, folder }], or [{ name, folder, error }] for what the browser could not
  // hand over. Each is read, or left out with the reason, said in the order they came.
  async function readAll(entries) {
    const read = await Promise.all(entries.map(async (e) => {
      const name = e.file ? e.file.name : e.name;
      if (e.error) return { name, folder: e.folder, problem: `the browser could not read it (${e.error})` };
      if (!isWanted(name)) return { name, folder: e.folder, problem: 'not a .pi or .doc file' };
      try {
        return { name, folder: e.folder, data: new Uint8Array(await e.file.arrayBuffer()), modified: e.file.lastModified };
      } catch (error) {
        return { name, folder: e.folder, problem: `the browser could not read it (${error.message || error})` };
      }
    }));
    for (const r of read) if (r.problem) say(`${r.folder}${shownName(r.name)} is left out: ${r.problem}.`);
    return read.filter((r) => !r.problem);
  }

  // From the moment files are chosen or dropped, to their first picture and first wait.
  function startClock() {
    state.intakeAt = performance.now();
    state.firstFrameMs = null;
    state.firstWaitMs = null;
  }

  async function takeIn(entries) {
    elements.messages.replaceChildren();
    elements.console.textContent = '';
    state.consoleText = '';
    const files = await readAll(entries);
    if (files.length === 0) {
      say('No .pi or .doc files among them.');
      return;
    }
    startRun(['/k', '*'], () => fillFolder(files));
  }

  function folderOf(relativePath, name) {
    return relativePath && relativePath.length > name.length ? relativePath.slice(0, relativePath.length - name.length) : '';
  }

  // What the file inputs were given, beside them: the inputs themselves are emptied, so that the
  // same files chosen again are taken in again.
  function sayChosen(entries) {
    const names = entries.map((e) => (e.file ? e.file.name : e.name));
    const folders = [...new Set(entries.map((e) => e.folder.split('/')[0]).filter((f) => f))];
    const files = `${names.length} file${names.length === 1 ? '' : 's'}`;
    const listed = names.slice(0, kChosenNames).join(', ') + (names.length > kChosenNames ? ', …' : '');
    elements.chosen.textContent = folders.length ? `Chosen: ${folders.join(', ')} (${files})` : `Chosen: ${listed}${names.length > 1 ? ` (${files})` : ''}`;
  }

  function fromInput(input) {
    startClock();
    const entries = [...input.files].map((file) => ({ file, folder: folderOf(file.webkitRelativePath, file.name) }));
    input.value = '';
    if (entries.length) {
      sayChosen(entries);
      takeIn(entries);
    }
  }

  // Everything under a dropped folder, depth first in the order the browser lists it; what the
  // browser fails to give is kept with its error, to be named.
  async function entriesOf(entry, folder, out) {
    const failed = (e) => out.push({ name: entry.name, folder, error: (e && e.message) || String(e) });
    if (entry.isFile) {
      try {
        out.push({ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), folder });
      } catch (e) {
        failed(e);
      }
      return;
    }
    if (!entry.isDirectory) return;
    const reader = entry.createReader();
    for (;;) {
      let batch;
      try {
        batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      } catch (e) {
        failed(e);
        return;
      }
      if (batch.length === 0) break;
      for (const child of batch) await entriesOf(child, `${folder}${entry.name}/`, out);
    }
  }

  async function fromDrop(dataTransfer) {
    startClock();
    const roots = [...dataTransfer.items].filter((i) => i.kind === 'file').map((i) => i.webkitGetAsEntry());
    const entries = [];
    if (roots.every((r) => r)) {
      for (const root of roots) await entriesOf(root, '', entries);
    } else {
      for (const file of dataTransfer.files) entries.push({ file, folder: '' });
    }
    if (entries.length) {
      sayChosen(entries);
      takeIn(entries);
    }
  }

  // The six samples and their documents, fetched from beside the page and taken in as chosen
  // files are.
  async function trySamples() {
    startClock();
    const names = kSamples.flatMap((s) => [`${s}.pi`, `${s}.doc`]);
    const entries = await Promise.all(names.map(async (name) => {
      try {
        const response = await fetch(`samples/${name}`);
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        return { file: new File([await response.arrayBuffer()], name), folder: 'samples/' };
      } catch (e) {
        return { name, folder: 'samples/', error: e.message || String(e) };
      }
    }));
    elements.chosen.textContent = `Chosen: the ${kSamples.length} samples`;
    takeIn(entries);
  }

  // --- Touch: a tap is a key, a swipe an arrow ---

  // The key goes where the keyboard's do: the canvas's keydown handler.
  function press(code, key) {
    canvas.dispatchEvent(new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true }));
  }

  let touchStart = null;
  function touchDown(event) {
    if (event.pointerType !== 'touch') return;
    touchStart = { x: event.clientX, y: event.clientY, id: event.pointerId };
  }

  // The picture follows the finger: a swipe up shows what is below, as Down does.
  function touchUp(event) {
    if (!touchStart || event.pointerId !== touchStart.id) return;
    const dx = event.clientX - touchStart.x, dy = event.clientY - touchStart.y;
    touchStart = null;
    canvas.focus();
    if (Math.max(Math.abs(dx), Math.abs(dy)) < kSwipeMinimum) return press('Space', ' ');
    if (Math.abs(dy) >= Math.abs(dx)) return dy < 0 ? press('ArrowDown', 'ArrowDown') : press('ArrowUp', 'ArrowUp');
    return dx < 0 ? press('ArrowRight', 'ArrowRight') : press('ArrowLeft', 'ArrowLeft');
  }

  // --- Copies out ---

  function filesUnder(fs, path, out) {
    for (const name of fs.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const child = path === '/' ? `/${name}` : `${path}/${name}`;
      if (child === '/dev' || child === '/proc') continue;
      const mode = fs.stat(child).mode;
      if (fs.isDir(mode)) filesUnder(fs, child, out);
      else if (fs.isFile(mode) && !state.inputs.has(child)) out.push(child);
    }
    return out;
  }

  function listCopies() {
    const fs = state.module.FS;
    const copies = filesUnder(fs, '/', []).sort(compareBytes);
    elements.downloads.replaceChildren(...copies.map((path) => {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = '#';
      link.textContent = path.startsWith(`${kFolder}/`) ? path.slice(kFolder.length + 1) : path;
      link.addEventListener('click', (event) => {
        event.preventDefault();
        download(fs.readFile(path), path.slice(path.lastIndexOf('/') + 1), 'application/octet-stream');
      });
      item.append(link);
      return item;
    }));
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // --- Save PNG: the picture shown, as pi2png writes it ---

  function withString(m, text, use) {
    const size = m.lengthBytesUTF8(text) + 1;
    const bytes = m._malloc(size);
    m.stringToUTF8(text, bytes, size);
    try {
      return use(bytes);
    } finally {
      m._free(bytes);
    }
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The PNG file's bytes, or null with a message on the page. The program may be asleep at a
  // wait meanwhile: these calls decode on a machine of their own and never sleep.
  async function pngOfShownPicture() {
    const m = state.module;
    if (!state.showing) {
      say('Save PNG: no picture is shown yet.');
      return null;
    }
    const path = `${kFolder}/${state.showing}`;
    if (withString(m, path, (p) => m._orv_web_png_decode(state.host, p)) !== 0) {
      say(`Save PNG: ${m.UTF8ToString(m._orv_web_png_message(state.host))}`);
      return null;
    }
    const message = m.UTF8ToString(m._orv_web_png_message(state.host));
    if (message) say(`Save PNG: ${message}`);
    const rows = m.HEAPU8.slice(m._orv_web_png_rows(state.host), m._orv_web_png_rows(state.host) + m._orv_web_png_rows_size(state.host));
    const compressed = await deflate(rows);
    const at = m._malloc(compressed.length);
    m.HEAPU8.set(compressed, at);
    const file = m._orv_web_png_finish(state.host, at, compressed.length);
    const png = m.HEAPU8.slice(file, file + m._orv_web_png_file_size(state.host));
    m._free(at);
    return png;
  }

  async function savePng() {
    const png = await pngOfShownPicture();
    if (png) download(png, `${state.showing.replace(/\.pi$/i, '')}.png`, 'image/png');
  }

  // --- Wiring ---

  elements.files.addEventListener('change', () => fromInput(elements.files));
  elements.folder.addEventListener('change', () => fromInput(elements.folder));
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    fromDrop(event.dataTransfer);
  });
  canvas.addEventListener('mousedown', () => canvas.focus());
  canvas.addEventListener('pointerdown', touchDown);
  canvas.addEventListener('pointerup', touchUp);
  canvas.addEventListener('pointercancel', () => { touchStart = null; });
  elements.samples.addEventListener('click', () => trySamples());
  elements.savePng.addEventListener('click', () => { savePng(); canvas.focus(); });
  elements.typeForm.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!state.running) return;
    state.typed += `${elements.typeText.value}\r`;
    elements.typeText.value = '';
    wake();
    canvas.focus();
  });
  window.addEventListener('resize', fitCanvas);
  fitCanvas();

  const ready = OrvaleModule({
    orvPutImage: putImage,
    orvWaitShown: waitShown,
    orvConsoleText: consoleText,
    orvReportLine: say,
    orvShowingPicture: showingPicture,
    orvSetTitle: setTitle,
    orvTakeTyped: takeTyped,
    orvStopAsked: () => state.stopAsked,
    print: (text) => consoleText(utf8.encode(`${text}\n`)),
    printErr: say,
  }).then((m) => {
    state.module = m;
    state.host = m._orv_web_host_new();
    setStatus('Choose or drop .pi files to view them.');
  });

  window.orvalePage = { state, ready, startRun, canvasBase64, pngOfShownPicture, fitCanvas };
})();
