// The browser tests' tools: a static server for the site, headless Chromium or Firefox
// (VSF_BROWSER=firefox) through puppeteer-core, the headless console's frames (vsf_web_oracle)
// and the page's screen.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { createRequire } = require('node:module');

const root = path.resolve(__dirname, '..', '..');
const webRequire = createRequire(path.join(root, 'web', 'package.json'));
const puppeteer = webRequire('puppeteer-core');
require(path.join(root, 'web', 'cells.js'));
const cells = globalThis.vsfCells;

const site = process.env.VSF_SITE || path.join(root, 'build-web', 'site');
const oracleBinary = process.env.VSF_ORACLE ||
  path.join(root, 'build-native', 'tests', 'web', 'vsf_web_oracle');
const chromium = process.env.VSF_CHROMIUM || '/usr/bin/chromium';
const firefoxBinary = process.env.VSF_FIREFOX || '/usr/bin/firefox-esr';
const browserName = process.env.VSF_BROWSER || 'chromium';
const firefox = browserName === 'firefox';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.ttf': 'font/ttf', '.png': 'image/png',
};

// Serves a folder on a free port of 127.0.0.1, as any static file server would. Options:
// types (extension to Content-Type, over the usual ones), headers (sent with every file, or a
// function of the path that gives them),
// precompressed (FILE.gz for a request that accepts gzip, as servers that use them do; 'br':
// FILE.br first, for one that accepts brotli),
// delays (path to milliseconds before the answer: a slow file), latency (milliseconds before
// every answer: a slow link), fail (path to how that file fails: 404, 'drop' for a connection
// lost, 'index' for index.html with status 200, as a single-page host's fallback answers).
// Every request is logged in requests as {path, status}.
function serve(dir, { types: own = {}, headers = {}, precompressed = false, delays = {}, latency = 0,
                      fail = {} } = {}) {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = path.join(dir, name === '/' ? 'index.html' : name);
    if (delays[name] || latency) await new Promise((r) => setTimeout(r, (delays[name] || 0) + latency));
    const failure = typeof fail === 'function' ? fail(name) : fail[name];
    if (failure === 'drop') {
      requests.push({ path: name, status: 'dropped' });
      req.socket.destroy();
      return;
    }
    if (failure === 'index') file = path.join(dir, 'index.html');
    if (failure === 404 || !file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      requests.push({ path: name, status: 404 });
      res.writeHead(404);
      res.end();
      return;
    }
    requests.push({ path: name, status: 200 });
    const ext = path.extname(file);
    const head = { 'Content-Type': own[ext] || types[ext] || 'application/octet-stream',
                   ...(typeof headers === 'function' ? headers(name) : headers) };
    const accepted = req.headers['accept-encoding'] || '';
    if (precompressed === 'br' && /\bbr\b/.test(accepted) && fs.existsSync(file + '.br')) {
      file += '.br';
      head['Content-Encoding'] = 'br';
    } else if (precompressed && /\bgzip\b/.test(accepted) && fs.existsSync(file + '.gz')) {
      file += '.gz';
      head['Content-Encoding'] = 'gzip';
    }
    res.writeHead(200, head);
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((r) => server.close(r)),
  })));
}

// The browser, headless, with a profile of its own: Debian's Chromium with WebGL on the
// software renderer, or Debian's Firefox ESR over WebDriver BiDi (no WebGL when headless).
// webgl: false turns WebGL off in Chromium too. ratio: the screen's device pixel ratio, as a
// real screen has it (not emulated: Chromium's emulation scales a picture laid out at 1), with
// window: [width, height], the window's size in CSS pixels (pages then get no viewport of
// their own: openPage with viewport null).
async function launch({ webgl = true, ratio = 0, window = [1024, 640] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `vsf-${browserName}-`));
  const browser = firefox ? await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxBinary,
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'media.autoplay.blocking_policy': 0,
      'webgl.disabled': !webgl,
      ...(ratio ? { 'layout.css.devPixelsPerPx': String(ratio) } : {}),
    },
    ...(ratio ? { defaultViewport: null, args: [`--width=${window[0]}`, `--height=${window[1]}`] } : {}),
  }) : await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    ...(ratio ? { defaultViewport: null } : {}),
    args: [...(ratio ? [`--force-device-scale-factor=${ratio}`, `--window-size=${window[0]},${window[1]}`] : []),
           '--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
           '--autoplay-policy=no-user-gesture-required', '--mute-audio',
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
           ...(webgl ? [] : ['--disable-webgl', '--disable-3d-apis'])],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The headless console's run for keys (see tests/web/headless_frames.cpp).
function oracle(keys, { frames = false, stop } = {}) {
  const args = [];
  if (frames) args.push('--frames');
  if (stop !== undefined) args.push('--stop', String(stop));
  const out = execFileSync(oracleBinary, [...args, ...keys], { maxBuffer: 1 << 28 });
  const run = JSON.parse(out.toString());
  run.keys = cells.frameKeys(run.screen);
  for (const f of run.frames) {
    f.keys = cells.frameKeys(f.screen);
    f.hash = cells.hash(f.keys);
  }
  return run;
}

// A page of the site, started: the start card clicked away.
// before(page) runs before the page loads (for evaluateOnNewDocument).
async function openPage(browser, url, { viewport = { width: 1024, height: 640 }, file = 'index.html',
                                       state = 'card', before } = {}) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (viewport) await page.setViewport(viewport);
  if (before) await before(page);
  const loadStart = Date.now();
  await page.goto(url + file + '?trace');
  await page.waitForFunction((s) => window.vsfPage && window.vsfPage.state === s, {}, state);
  page.loadMs = Date.now() - loadStart;
  return page;
}

async function start(page) {
  await page.click('#card');
  await page.waitForFunction(() => window.vsfPage.state === 'running');
}

function shown(page) {
  return page.evaluate(() => vsfCells.terminalKeys(vsfPage.term));
}

// Waits until the page shows the screen; "" when it does, else where it differs.
async function waitScreen(page, expected, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  let keys;
  for (;;) {
    keys = await shown(page);
    const diff = cells.differences(expected, keys);
    if (!diff) return '';
    if (Date.now() > until) return diff;
    await new Promise((r) => setTimeout(r, 40));
  }
}

// Keys as puppeteer presses them into xterm.js: names of KeyboardEvent keys, "Alt+x",
// "Control+c", or plain characters.
async function press(page, keys) {
  for (const k of keys) {
    if (k.includes('+') && k.length > 1) {
      const [mod, key] = k.split('+');
      await page.keyboard.down(mod);
      await page.keyboard.press(key);
      await page.keyboard.up(mod);
    } else {
      await page.keyboard.press(k);
    }
  }
}

async function waitEnded(page, timeoutMs = 10000) {
  await page.waitForFunction(() => window.vsfPage.state === 'ended', { timeout: timeoutMs });
  return page.evaluate(() => ({
    code: vsfPage.exitCode,
    cursor: [vsfPage.term.buffer.active.cursorX + 1, vsfPage.term.buffer.active.cursorY + 1],
  }));
}

// The page's screens in order as {hash, at}: at on the presenter's clock, when xterm.js had
// parsed them.
function trace(page) {
  return page.evaluate(() => vsfPage.screens.slice());
}

// Finds the oracle's frames in the page's trace, in order, and gives for each how far the
// page's time is off the oracle's. Frames that the presenter replaced without a
// pause in between never reach the screen and are left out.
function timeline(frames, screens) {
  const held = frames.filter((f, i) => i + 1 === frames.length || frames[i + 1].at > f.at);
  const out = [];
  let j = 0;
  for (const f of held) {
    while (j < screens.length && screens[j].hash !== f.hash) j++;
    if (j === screens.length) return { missing: f.at, out };
    out.push({ at: f.at, page: screens[j].at });
    j++;
  }
  // The run's offset is the median one: the first screen after a key the test pressed can
  // come late by a frame of the page's own.
  const offsets = out.map((m) => m.page - m.at).sort((a, b) => a - b);
  const t0 = offsets[Math.floor(offsets.length / 2)];
  return { out: out.map((m) => ({ at: m.at, error: m.page - m.at - t0 })) };
}

// The cells whose picture is not their background: for every blank cell of keys (a key
// " /rrggbb"), the pixels of its middle, in a screenshot of the page; with edges, also every
// device pixel on the lines through its middle up to the edges it shares with a blank cell of
// the same colour (a seam between them shows there). Gives "(column,row) shows r,g,b" for the
// first few that differ.
async function pictureMismatches(page, keys, { limit = 8, edges = false } = {}) {
  const box = await page.evaluate(() => {
    const r = vsfPage.term.element.querySelector('.xterm-screen').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  const shot = (await page.screenshot({ type: 'png' })).toString('base64');
  return page.evaluate(async (png, box, keys, limit, edges) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const scale = image.width / window.innerWidth;
    const cw = box.width / 80;
    const ch = box.height / 25;
    const out = [];
    // A full block is its foreground's colour all over, as a blank cell is its background's.
    keys = keys.map((k) => k.replace(/^\u2588([0-9a-f]{6})\/[0-9a-f]{6}$/u, ' /$1'));
    for (let i = 0; i < keys.length && out.length < limit; i++) {
      const line = keys[i].match(/^([\u2500\u2550\u2502\u2551])([0-9a-f]{6})\//u);
      if (line && edges) {
        // A single or double line reaches its colour somewhere across it.
        const rgb = [0, 2, 4].map((k) => parseInt(line[2].slice(k, k + 2), 16));
        const col = i % 80;
        const row = Math.floor(i / 80);
        const across = line[1] === '\u2500' || line[1] === '\u2550';
        const x0 = Math.floor((box.left + col * cw) * scale);
        const x1 = Math.ceil((box.left + (col + 1) * cw) * scale);
        const y0 = Math.floor((box.top + row * ch) * scale);
        const y1 = Math.ceil((box.top + (row + 1) * ch) * scale);
        const xm = Math.round((box.left + (col + 0.5) * cw) * scale);
        const ym = Math.round((box.top + (row + 0.5) * ch) * scale);
        const d = across ? g.getImageData(xm, y0, 1, y1 - y0).data : g.getImageData(x0, ym, x1 - x0, 1).data;
        let reached = false;
        for (let p = 0; p < d.length && !reached; p += 4) reached = rgb.every((c, k) => Math.abs(d[p + k] - c) <= 8);
        if (!reached) out.push(`(${col + 1},${row + 1}) ${line[1]} never reaches ${line[2]}`);
        continue;
      }
      const m = keys[i].match(/^ \/([0-9a-f]{6})$/);
      if (!m) continue;
      const rgb = [0, 2, 4].map((k) => parseInt(m[1].slice(k, k + 2), 16));
      const col = i % 80;
      const row = Math.floor(i / 80);
      const x = Math.round((box.left + (col + 0.5) * cw) * scale);
      const y = Math.round((box.top + (row + 0.5) * ch) * scale);
      const strips = [[x - 1, y - 1, 3, 3]];
      if (edges) {
        const same = (c, r) => c >= 0 && c < 80 && r >= 0 && r < 25 && keys[r * 80 + c] === keys[i];
        const left = Math.floor((box.left + col * cw) * scale);
        const right = Math.ceil((box.left + (col + 1) * cw) * scale);
        const top = Math.floor((box.top + row * ch) * scale);
        const bottom = Math.ceil((box.top + (row + 1) * ch) * scale);
        const x0 = same(col - 1, row) ? left : x;
        const x1 = same(col + 1, row) ? right : x + 1;
        const y0 = same(col, row - 1) ? top : y;
        const y1 = same(col, row + 1) ? bottom : y + 1;
        strips.push([x0, y, x1 - x0, 1], [x, y0, 1, y1 - y0]);
      }
      bad: for (const [sx, sy, sw, sh] of strips) {
        const d = g.getImageData(sx, sy, sw, sh).data;
        for (let p = 0; p < d.length; p += 4) {
          if (!rgb.every((c, k) => Math.abs(d[p + k] - c) <= 8)) {
            const at = sw > 1 ? ` at x ${sx + p / 4}` : sh > 1 ? ` at y ${sy + p / 4}` : '';
            out.push(`(${col + 1},${row + 1}) shows ${d[p]},${d[p + 1]},${d[p + 2]} for ${m[1]}${at}`);
            break bad;
          }
        }
      }
    }
    return out;
  }, shot, box, keys, limit, edges);
}

// The touch keys shown on a screen without touch (the page's policy takes no style element).
function showTouchKeys(page) {
  return page.evaluate(() => document.getElementById('touch-keys').style.setProperty('display', 'flex', 'important'));
}

// The texts of the page's messages that a visitor sees now (the start's failures).
function messages(page) {
  return page.evaluate(() => [...document.querySelectorAll('#message, #unloaded')]
    .filter((e) => e.offsetParent !== null && getComputedStyle(e).visibility === 'visible')
    .map((e) => e.textContent.replace(/\s+/g, ' ').trim()));
}

module.exports = {
  pictureMismatches, messages, showTouchKeys,
  root, site, cells, firefox, browserName, serve, launch, oracle, openPage, start, shown, waitScreen, press,
  waitEnded, trace, timeline,
};
