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
// types (extension to Content-Type, over the usual ones), headers (sent with every file),
// precompressed (FILE.gz for a request that accepts gzip, as servers that use them do),
// delays (path to milliseconds before the answer: a slow file). Every request is logged in
// requests as {path, status}.
function serve(dir, { types: own = {}, headers = {}, precompressed = false, delays = {} } = {}) {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = path.join(dir, name === '/' ? 'index.html' : name);
    if (delays[name]) await new Promise((r) => setTimeout(r, delays[name]));
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      requests.push({ path: name, status: 404 });
      res.writeHead(404);
      res.end();
      return;
    }
    requests.push({ path: name, status: 200 });
    const ext = path.extname(file);
    const head = { 'Content-Type': own[ext] || types[ext] || 'application/octet-stream', ...headers };
    if (precompressed && /\bgzip\b/.test(req.headers['accept-encoding'] || '') &&
        fs.existsSync(file + '.gz')) {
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
// webgl: false turns WebGL off in Chromium too.
async function launch({ webgl = true } = {}) {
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
    },
  }) : await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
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
  await page.setViewport(viewport);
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

// Hides or shows the page as a tab in the background would be: document.hidden and its event.
function setHidden(page, hidden) {
  return page.evaluate((on) => {
    Object.defineProperty(document, 'hidden', { value: on, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: on ? 'hidden' : 'visible',
      configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// The steps of the roll-call's chirps in changes sent to the speaker ([stamp, hz, atMs], stamps
// in samples at 48 kHz, atMs on the presenter's clock): for each run of 7000, 5000, 3000,
// 1000 Hz (as the timer sounds them, within 1%) and silence, the four distances, as
// {at, error, cut}: error in ms off 35 ms, cut when the step spans one of the instants cuts
// (where the presenter's clock stood still for a hidden tab, and the speaker with it).
const CHIRP = [7000, 5000, 3000, 1000, 0];
function chirpSteps(sent, cuts = []) {
  const steps = [];
  const near = (hz, want) => (want === 0 ? hz === 0 : Math.abs(hz - want) <= want / 100);
  for (let i = 0; i + CHIRP.length <= sent.length; i++) {
    if (!CHIRP.every((hz, k) => near(sent[i + k][1], hz))) continue;
    for (let k = 1; k < CHIRP.length; k++) {
      const [from, to] = [sent[i + k - 1][2], sent[i + k][2]];
      steps.push({ at: from, error: (sent[i + k][0] - sent[i + k - 1][0]) / 48 - 35,
                   cut: cuts.some((c) => from <= c && c < to) });
    }
    i += CHIRP.length - 1;
  }
  return steps;
}

module.exports = {
  setHidden, chirpSteps,
  root, site, cells, firefox, browserName, serve, launch, oracle, openPage, start, shown, waitScreen, press,
  waitEnded, trace, timeline,
};
