// The web page in headless Chromium: it boots to the title drawn as the software renderer
// draws it, a touch on Play reaches the level screen, a level script plays its level to the
// same end as the native runner, a reload keeps what the store saved, and no JavaScript error
// is reported. Optionally saves canvas pictures (--gallery DIR) and figures (--figures FILE).
//
// node browser-test.mjs --page DIR --headless PATH --scripts DIR --work DIR [--gallery DIR]
//     [--figures FILE] [--chromium PATH] [--modules DIR]
// Exit status: 0 passed, 1 failed, 77 when Chromium or the page is missing.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { createRequire } from 'node:module';
import { decodePng, encodePng } from './png.mjs';

const SKIP = 77;
const opts = {};
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].slice(2)] = process.argv[i + 1];
const chromiumPath = opts.chromium || '/usr/bin/chromium';
for (const [what, p] of [['Chromium', chromiumPath], ['page', path.join(opts.page || '', 'velmora.wasm')],
  ['playwright-core', path.join(opts.modules || '', 'playwright-core')]]) {
  if (!fs.existsSync(p)) {
    console.log(`SKIP: no ${what} (${p}); scripts/web --build-only builds the page`);
    process.exit(SKIP);
  }
}
const { chromium } = createRequire(path.resolve(opts.modules) + '/')('playwright-core');
const work = opts.work;
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(path.join(work, 'root', 's'), { recursive: true });

// The same tolerance as the GL tests' screens: a channel within 3, but for a share of 1e-4.
const TOLERANCE = 3;
const MOST_BEYOND = 1e-4;

let failures = 0;
function check(name, ok, detail = '') {
  console.log(`${ok ? 'PASS' : 'FAIL'}: ${name}${detail ? ' (' + detail + ')' : ''}`);
  if (!ok) failures++;
  return ok;
}

// The server's folder: the page, the test's scripts and the repository's level scripts.
const root = path.join(work, 'root');
for (const f of fs.readdirSync(opts.page)) fs.symlinkSync(path.resolve(opts.page, f), path.join(root, f));
fs.symlinkSync(path.resolve(opts.scripts), path.join(root, 'levels'));

function writeScript(name, text) {
  fs.writeFileSync(path.join(root, 's', name), text);
  return `/s/${name}`;
}

// The native runner: its dump lines and, with `picture`, the last frame as a PNG file.
function headless(size, scriptText, picture) {
  const file = path.join(work, `native-${Date.now()}-${Math.random().toString(16).slice(2)}.vscript`);
  fs.writeFileSync(file, scriptText + (picture ? `screenshot ${picture}\n` : ''));
  const r = spawnSync(opts.headless, ['--size', size, '--script', file], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`velmora-headless failed: ${r.stderr}`);
  return r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
}

function centreOf(dump, picture) {
  let found = null;
  const walk = (n) => {
    if (n.picture === picture && n.visible) found = n.box;
    for (const c of n.children || []) walk(c);
  };
  walk(dump.nodes);
  if (!found) throw new Error(`no ${picture} on ${dump.scene}`);
  return [found[0] + found[2] / 2, found[1] + found[3] / 2];
}

// `below`: rows from there down (the host's banner strip) are not compared.
function compare(a, b, below = Infinity) {
  if (a.width !== b.width || a.height !== b.height) {
    return { ok: false, detail: `${a.width}x${a.height} against ${b.width}x${b.height}` };
  }
  let largest = 0, beyond = 0;
  const end = Math.min(a.height, below) * a.width * 4;
  for (let i = 0; i < end; i += 4) {
    let worst = 0;
    for (let k = 0; k < 3; k++) worst = Math.max(worst, Math.abs(a.rgba[i + k] - b.rgba[i + k]));
    largest = Math.max(largest, worst);
    if (worst > TOLERANCE) beyond++;
  }
  const share = beyond / (end / 4);
  return { ok: share <= MOST_BEYOND, detail: `largest ${largest}, beyond ${TOLERANCE}: ${beyond} pixels (${(share * 100).toFixed(4)}%)` };
}

// Numbers equal to 1e-4 of their size, everything else exactly.
function sameJson(a, b, where = '') {
  if (typeof a === 'number' && typeof b === 'number') {
    return Math.abs(a - b) <= 1e-4 * Math.max(1, Math.abs(a), Math.abs(b)) ? null : `${where}: ${a} against ${b}`;
  }
  if (typeof a !== typeof b || Array.isArray(a) !== Array.isArray(b) || (a === null) !== (b === null)) {
    return `${where}: ${JSON.stringify(a)} against ${JSON.stringify(b)}`;
  }
  if (a && typeof a === 'object') {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    for (const k of keys) {
      const d = sameJson(a[k], b[k], `${where}/${k}`);
      if (d) return d;
    }
    return null;
  }
  return a === b ? null : `${where}: ${JSON.stringify(a)} against ${JSON.stringify(b)}`;
}

async function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const port = await freePort();
const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', String(port), '--directory', root],
  { stdio: 'ignore' });
const base = `http://127.0.0.1:${port}`;
for (let i = 0; ; i++) {
  try {
    await fetch(base + '/index.html');
    break;
  } catch (e) {
    if (i > 100) throw new Error('the page server did not start');
    await new Promise((r) => setTimeout(r, 100));
  }
}

const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
    '--autoplay-policy=user-gesture-required'],
});
const errors = [];
let gl = '';
const figures = {};

// `reported`: where the page's own error reports go (JavaScript errors otherwise).
async function openPage(context, query, viewport, reported = errors) {
  const page = await context.newPage({ viewport });
  page.on('pageerror', (e) => errors.push(`${query}: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') reported.push(`${query}: console: ${m.text()}`);
  });
  await page.setViewportSize(viewport);
  await page.goto(`${base}/index.html?${query}`);
  return page;
}

async function untilScriptEnds(page, seconds) {
  await page.waitForFunction(() => document.title.startsWith('velmora: done') ||
    document.title.startsWith('velmora: error'), null, { timeout: seconds * 1000, polling: 200 });
  const title = await page.title();
  const dumps = (await page.textContent('#velmora-dumps')).split('\n').filter((l) => l).map((l) => JSON.parse(l));
  return { title, dumps };
}

// A touch down and up at a canvas pixel (y down), as DevTools touch events.
async function touch(page, x, y, w, h) {
  const box = await page.locator('#velmora-canvas').boundingBox();
  const at = { x: box.x + x * box.width / w, y: box.y + y * box.height / h, id: 3 };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

async function canvasPicture(page) {
  const url = await page.evaluate(() => document.getElementById('velmora-canvas').toDataURL('image/png'));
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// Plays `scriptText` on the page and in the native runner; compares the end frames and dumps.
// `during(page)` runs beside the script.
async function scripted(context, name, size, scriptText, seconds, during = async () => {}) {
  const [w, h] = size.split('x').map(Number);
  const page = await openPage(context, `size=${size}&script=${writeScript(name + '.vscript', scriptText)}`,
    { width: Math.min(w, 1280), height: Math.min(h, 1280) });
  // The host's interstitial covers the game until clicked: a real touch closes it, as a
  // player would; the script's own input goes to the game meanwhile.
  const closer = (async () => {
    for (;;) {
      const shown = await page.evaluate(() => [document.title,
        document.getElementById('velmora-canvas').dataset.overlays || '']).catch(() => ['velmora: done', '']);
      if (shown[0].startsWith('velmora:')) return;
      if (shown[1].includes('i')) await touch(page, w / 2, h / 2, w, h);
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  await during(page);
  const run = await untilScriptEnds(page, seconds);
  await closer;
  run.taken = await page.evaluate(() => window.velmora.scriptEvents);
  const picture = await canvasPicture(page);
  const overlays = await page.evaluate(() => document.getElementById('velmora-canvas').dataset.overlays || '');
  if (!gl) gl = await page.evaluate(() => {
    const c = document.createElement('canvas').getContext('webgl');
    const d = c && c.getExtension('WEBGL_debug_renderer_info');
    return d ? c.getParameter(d.UNMASKED_RENDERER_WEBGL) : 'unknown';
  });
  const reference = path.join(work, `${name}-${size}-software.png`);
  const native = headless(size, scriptText, reference);
  fs.writeFileSync(path.join(work, `${name}-${size}-web.png`), encodePng(picture));
  check(`${name} ${size}: the script ends`, run.title === 'velmora: done', run.title);
  check(`${name} ${size}: the canvas is the software renderer's frame`,
    ...Object.values(compare(picture, decodePng(fs.readFileSync(reference)),
      overlays.includes('b') ? h - Math.round(Math.max(32, h / 14)) : Infinity)),
    `overlays '${overlays}'`);
  const diff = run.dumps.length === native.length ? sameJson(run.dumps.at(-1), native.at(-1)) : 'dump counts differ';
  check(`${name} ${size}: the dump is the native runner's`, diff === null, diff || '');
  if (opts.gallery && !name.includes('context')) {
    fs.mkdirSync(opts.gallery, { recursive: true });
    fs.writeFileSync(path.join(opts.gallery, `${name}-${size}.png`), encodePng(picture));
  }
  await page.close();
  return run;
}

// Plays `scriptText` on the page and in the native runner; compares every dump. The end frame
// is not compared: the host's overlays (exit dialog, interstitial) may cover it.
async function dumpsAgree(context, name, size, scriptText, seconds) {
  const [w, h] = size.split('x').map(Number);
  const page = await openPage(context, `size=${size}&script=${writeScript(name + '.vscript', scriptText)}`,
    { width: Math.min(w, 1280), height: Math.min(h, 1280) });
  const run = await untilScriptEnds(page, seconds);
  run.taken = await page.evaluate(() => window.velmora.scriptEvents);
  await page.close();
  const native = headless(size, scriptText);
  check(`${name} ${size}: the script ends`, run.title === 'velmora: done', run.title);
  let diff = run.dumps.length === native.length ? null : `${run.dumps.length} dumps against ${native.length}`;
  for (let i = 0; !diff && i < native.length; i++) diff = sameJson(run.dumps[i], native[i], `dump ${i + 1}`);
  check(`${name} ${size}: every dump is the native runner's`, diff === null, diff || '');
  return { run, native };
}

// The queue entries (kind, canvas x, canvas y, id) a script's input should make, from its text:
// design units (y up) scaled to the canvas's pixels (y down).
const KIND = { down: 1, move: 2, up: 3, cancel: 4, escDown: 5, escUp: 6, hidden: 7, visible: 8, online: 9, offline: 10 };
function expectedEvents(scriptText, size, design) {
  const [w, h] = size.split('x').map(Number);
  const sx = w / design[0], sy = h / design[1];
  const px = (x, y) => [Math.fround(Math.fround(x) * sx), Math.fround(h - Math.fround(y) * sy)];
  const out = [];
  for (const line of scriptText.split('\n')) {
    const [op, ...a] = line.replace(/#.*/, '').replace('&', '').trim().split(/\s+/);
    const n = a.map(Number);
    if (op === 'tap') out.push([KIND.down, ...px(n[0], n[1]), 0], [KIND.up, ...px(n[0], n[1]), 0]);
    else if (['down', 'move', 'up', 'cancel'].includes(op)) out.push([KIND[op], ...px(n[0], n[1]), n[2] || 0]);
    else if (op === 'drag') {
      out.push([KIND.down, ...px(n[0], n[1]), 0]);
      for (let i = 1; i <= n[4]; i++) {
        const t = Math.fround(i / n[4]);
        out.push([KIND.move, ...px(n[0] + (n[2] - n[0]) * t, n[1] + (n[3] - n[1]) * t), 0]);
      }
      out.push([KIND.up, ...px(n[2], n[3]), 0]);
    } else if (op === 'key') out.push([KIND.escDown, 0, 0, 0], [KIND.escUp, 0, 0, 0]);
    else if (op === 'background') out.push([KIND.hidden, 0, 0, 0]);
    else if (op === 'foreground') out.push([KIND.visible, 0, 0, 0]);
    else if (op === 'online') out.push([a[0] === 'on' ? KIND.online : KIND.offline, 0, 0, 0]);
  }
  return out;
}
function sameEvents(taken, expected) {
  if (taken.length !== expected.length) return `${taken.length} events against ${expected.length}`;
  for (let i = 0; i < taken.length; i++) {
    const a = taken[i], b = expected[i];
    if (a[0] !== b[0] || a[3] !== b[3] || Math.abs(a[1] - b[1]) > 1e-3 || Math.abs(a[2] - b[2]) > 1e-3) {
      return `event ${i + 1}: ${JSON.stringify(a)} against ${JSON.stringify(b)}`;
    }
  }
  return null;
}

// A seeded generator of 32-bit steps (mulberry32), for the random input.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Random input in design units of a 1024 x 768 window, from `start` on: taps, drags, two
// fingers in one frame, cancels, the back key, background and foreground, the connection;
// about `seconds` of play.
function monkeyScript(seed, seconds, start) {
  const r = random(seed);
  const x = () => (r() * 1104 - 40).toFixed(1);  // a little off the window too
  const y = () => (r() * 848 - 40).toFixed(1);
  const lines = [start.trim()];
  for (let t = 0; t < seconds;) {
    const k = r();
    if (k < 0.55) lines.push(`tap ${x()} ${y()}`);
    else if (k < 0.67) lines.push(`drag ${x()} ${y()} ${x()} ${y()} ${1 + Math.floor(r() * 8)} ${(r() * 0.6).toFixed(2)}`);
    else if (k < 0.8) {
      const [a, b, c, d] = [x(), y(), x(), y()];
      lines.push(`down ${a} ${b} 0 &`, `down ${c} ${d} 1`, `move ${x()} ${y()} 0 &`, `move ${x()} ${y()} 1`,
        r() < 0.5 ? `up ${a} ${b} 0 &` : `cancel ${a} ${b} 0 &`, `up ${c} ${d} 1`);
    } else if (k < 0.88) lines.push('key back');
    else if (k < 0.93) lines.push('background', `wait ${(r() * 0.5).toFixed(2)}`, 'foreground');
    else lines.push('online off', `wait ${(r() * 0.5).toFixed(2)}`, 'online on');
    const w = 0.05 + r() * 0.4;
    lines.push(`wait ${w.toFixed(2)}`);
    t += w + 0.1;
  }
  return lines.join('\n') + '\n';
}

// The picture of the running screen's way out: Menu in a level, Home on the level screen,
// Play on the title.
function wayOutWord(dump) {
  return { 'Setting_home.png': 'Home', 'MS_Play.png': 'Play' }[wayOutOf(dump || {})] || 'Menu';
}
function wayOutOf(dump) {
  if (dump.scene === 'LevelScreen') return 'Setting_home.png';
  if (dump.scene === 'MainScreen') return 'MS_Play.png';
  return 'Setting_Menu.png';
}

try {
  const context = await browser.newContext();
  const boot = 'wait 4.5\ndump -\n';
  await scripted(context, 'title', '1024x768', boot, 60);
  const portraitTitle = headless('1080x1920', boot)[0];
  await scripted(context, 'title', '1080x1920', boot, 60);

  // A lost WebGL context, lost after the first dump and back 300 ms later: everything is
  // uploaded again, and the end frame is still the software renderer's.
  let lost = false;
  await scripted(context, 'context-lost', '1024x768', 'wait 4.5\ndump -\nwait 3\ndump -\n', 60, async (page) => {
    await page.waitForFunction(() => document.getElementById('velmora-dumps').textContent.length > 0,
      null, { timeout: 30000, polling: 50 });
    lost = await page.evaluate(() => {
      const ext = document.getElementById('velmora-canvas').getContext('webgl')?.getExtension('WEBGL_lose_context');
      if (!ext) return false;
      ext.loseContext();
      setTimeout(() => ext.restoreContext(), 300);
      return true;
    });
  });
  check('the context was lost and restored while the script ran', lost);

  // A level played by its script through the page, and the portrait's level 1 opened.
  const rings = fs.readFileSync(path.join(opts.scripts, '01-rings.vscript'), 'utf8');
  const run = await scripted(context, 'level', '1024x768', rings, 90);
  const end = run.dumps.at(-1) || {};
  check('the rings level ends complete', end.scene === 'EngegnmentView' && end.globals?.whichLevel === 1 &&
    JSON.stringify(end.audio || []).includes('View Complate Particle.mp3'), `${end.scene}`);
  check('no resource was missing on the page', JSON.stringify(end.missing) === '[]', JSON.stringify(end.missing));
  const ringsEvents = sameEvents(run.taken, expectedEvents(rings, '1024x768', end.design));
  check("the level script's taps came through the page's input queue, at the canvas's pixels",
    ringsEvents === null, ringsEvents || `${run.taken.length} events`);
  const play = centreOf(portraitTitle, 'MS_Play.png');
  const toLevels = `wait 4.2\ntap ${play[0]} ${play[1]}\nwait 2.5\n`;
  const level1 = centreOf(headless('1080x1920', toLevels + 'dump -\n')[0], 'LS_Level_1.png');
  await scripted(context, 'level', '1080x1920', `${toLevels}tap ${level1[0]} ${level1[1]}\nwait 4.2\ndump -\n`, 90);

  // Every kind of script input through the page, on a window whose pixels are not design
  // units: a drag, two fingers in one frame, a cancel, the back key, background and
  // foreground, the connection.
  const kinds = `${toLevels}drag 300 900 700 900 5 0.3\nwait 0.3\ndown 300 700 0 &\ndown 700 700 1\n` +
    'move 320 720 0 &\nmove 680 720 1\nup 320 720 0 &\ncancel 680 720 1\nwait 0.3\ndump -\n' +
    'background\nwait 0.5\nforeground\nonline off\nwait 0.3\nonline on\nkey back\nwait 1.5\ndump -\n';
  const { run: kindsRun, native: kindsNative } = await dumpsAgree(context, 'input', '1080x1920', kinds, 90);
  const kindsEvents = sameEvents(kindsRun.taken, expectedEvents(kinds, '1080x1920', kindsNative[0].design));
  check('each kind of script input came through the page\'s input queue', kindsEvents === null,
    kindsEvents || `${kindsRun.taken.length} events`);

  // A short seeded monkey through the page's input: no JavaScript error (checked at the end),
  // nothing non-finite in the dumps, the same dumps as the native runner's, and the way out
  // (Menu, Home or Play) still leads to another screen.
  const seed = Number(opts.seed || 26);
  // It starts in the first level, opened as the rings script opens it (its first 11 lines).
  const monkey = monkeyScript(seed, 20, rings.split('\n').slice(0, 11).join('\n'));
  const settle = monkey + 'wait 2.5\ndump -\n';
  const before = headless('1024x768', settle).at(-1);
  let exit = null;
  try {
    exit = centreOf(before, wayOutOf(before));
  } catch (e) {
    check(`monkey (seed ${seed}): the way out is on ${before.scene}`, false, e.message);
  }
  if (exit) {
    const walk = `${settle}tap ${exit[0]} ${exit[1]}\nwait 3.5\ndump -\n`;
    const { run: monkeyRun } = await dumpsAgree(context, `monkey-${seed}`, '1024x768', walk, 120);
    const [at, after] = monkeyRun.dumps;
    const raw = JSON.stringify(monkeyRun.dumps).replace(/"arg":null/g, '');
    check(`monkey (seed ${seed}): nothing non-finite in the dumps`, monkeyRun.dumps.length === 2 && !raw.includes('null'));
    check(`monkey (seed ${seed}): ${wayOutWord(at)} on ${at?.scene} leads to another screen`,
      at && after && after.scene !== at.scene, `${at?.scene} -> ${after?.scene}`);
    const monkeyEvents = sameEvents(monkeyRun.taken, expectedEvents(walk, '1024x768', before.design));
    check(`monkey (seed ${seed}): its input came through the page's input queue`, monkeyEvents === null,
      monkeyEvents || `${monkeyRun.taken.length} events`);
  }
  await context.close();

  // Free play: the title, then a real touch on Play (DevTools touch events) opens the levels.
  const free = await browser.newContext();
  const page = await openPage(free, 'size=1024x768', { width: 1024, height: 768 });
  const scene = () => page.evaluate(() => (window.velmora.frames.at(-1) || [0, 0, ''])[2]);
  await page.waitForFunction(() => window.velmora.marks.title !== undefined, null, { timeout: 60000 });
  figures.loadToTitleMs = await page.evaluate(() => window.velmora.marks.title);
  // At rest on the title (its touches are taken 2 s after it comes).
  await page.waitForTimeout(5000);
  const rest = await page.evaluate(() => {
    const t = window.velmora.marks.title + 2000;
    return window.velmora.frames.filter((f) => f[0] > t).map((f) => f[1]);
  });
  figures.rest = rest;
  const box = await page.locator('#velmora-canvas').boundingBox();
  const titleDump = headless('1024x768', boot)[0];
  const [px, py] = centreOf(titleDump, 'MS_Play.png');
  const at = { x: box.x + px * box.width / 1024, y: box.y + (768 - py) * box.height / 768, id: 7 };
  const cdp = await free.newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
  await page.waitForTimeout(100);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  let reached = '';
  for (let i = 0; i < 100 && reached !== 'LevelScreen'; i++) {
    await page.waitForTimeout(100);
    reached = await scene();
  }
  check('a touch on Play reaches the level screen', reached === 'LevelScreen', reached);
  await free.close();

  // The store's file survives a reload: the tracking question is asked on the first visit only.
  const keep = await browser.newContext();
  const [sx, sy] = centreOf(titleDump, 'Setting_Sound_1.png');
  // The store as the game opens it (first frame), after the loading screen saved the tracking
  // answer, and after the sound button.
  const visit = writeScript('visit.vscript', `dump -\nwait 4.5\ndump -\ntap ${sx} ${sy}\nwait 0.5\ndump -\n`);
  const first = await openPage(keep, `size=1024x768&script=${visit}`, { width: 1024, height: 768 });
  const one = (await untilScriptEnds(first, 60)).dumps;
  await first.waitForFunction(() => window.velmora.marks.persisted !== undefined, null, { timeout: 10000 });
  await first.reload();
  const two = (await untilScriptEnds(first, 60)).dumps;
  const stored = (d) => d.store.isTrakingPermissionShown;
  check('a first visit opens an empty store and saves the tracking answer',
    one.length === 3 && stored(one[0]) === undefined && stored(one[1]) === true,
    `at start ${JSON.stringify(one[0]?.store)}, later ${JSON.stringify(one[1]?.store)}`);
  check('the reload opens the saved store', two.length === 3 && stored(two[0]) === true,
    `at start ${JSON.stringify(two[0]?.store)}`);
  figures.soundAfterToggle = one[2]?.globals.Music;
  figures.soundAfterReload = two[0]?.globals.Music;
  await keep.close();

  // Bad parameters and scripts end with the reason in the title.
  const bad = await browser.newContext();
  const badLine = writeScript('bad.vscript', 'wait 1\ntap 10\n');
  for (const [query, reason] of [
    ['size=12', 'velmora: error: '],
    ['size=1024x768&seed=x', 'velmora: error: '],
    ['size=1024x768&script=/s/none.vscript', 'velmora: error: cannot load the script /s/none.vscript: HTTP 404'],
    [`size=1024x768&script=${badLine}`, 'velmora: error: line 2: '],
  ]) {
    const expected = [];
    const p = await openPage(bad, query, { width: 1024, height: 768 }, expected);
    const title = await p.waitForFunction(() => document.title.startsWith('velmora: error'), null,
      { timeout: 30000 }).then(() => p.title(), () => p.title());
    check(`?${query} is refused`, title.startsWith(reason), title);
    await p.close();
  }
  await bad.close();

  // Frame times in the spa, from the page's own timing (for the figures only: a minute more).
  if (opts.figures) {
    const spaContext = await browser.newContext();
    const spaText = fs.readFileSync(path.join(opts.scripts, '05-spa.vscript'), 'utf8');
    const spa = await openPage(spaContext, `size=1024x768&script=${writeScript('spa.vscript', spaText)}`,
      { width: 1024, height: 768 });
    const spaRun = await untilScriptEnds(spa, 240);
    check('the spa script ends', spaRun.title === 'velmora: done', spaRun.title);
    const spaScene = spaRun.dumps.at(-1)?.scene;
    figures.spaScene = spaScene;
    figures.spa = await spa.evaluate((s) => window.velmora.frames.filter((f) => f[2] === s).map((f) => f[1]), spaScene);
    await spaContext.close();
  }
} catch (e) {
  check('the browser test ran', false, e.stack || String(e));
} finally {
  await browser.close();
  server.kill();
}

check('no JavaScript errors', errors.length === 0, errors.join('; '));

const stat = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s.length ? s[Math.min(s.length - 1, Math.floor(p * s.length))] : NaN;
  return { frames: s.length, meanMs: +(s.reduce((a, b) => a + b, 0) / (s.length || 1)).toFixed(2),
    medianMs: +q(0.5).toFixed(2), p95Ms: +q(0.95).toFixed(2) };
};
const size = (f) => fs.statSync(path.join(opts.page, f)).size;
const report = {
  renderer: gl,
  downloadBytes: { wasm: size('velmora.wasm'), data: size('velmora.data'), js: size('velmora.js'),
    html: size('index.html') },
  loadToTitleMs: figures.loadToTitleMs && +figures.loadToTitleMs.toFixed(0),
  frameAtRest: stat(figures.rest || []),
  frameInSpa: { scene: figures.spaScene, ...stat(figures.spa || []) },
  soundAfterToggle: figures.soundAfterToggle,
  soundAfterReload: figures.soundAfterReload,
};
console.log('figures: ' + JSON.stringify(report));
if (opts.figures) fs.writeFileSync(opts.figures, JSON.stringify(report, null, 2) + '\n');
console.log(failures === 0 ? 'browser test: passed' : `browser test: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
