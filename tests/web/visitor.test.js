// The page as visitors meet it: plain servers and strict ones, a folder on disk, a slow link,
// audio that does not start, the keyboard around the screen, screen readers, touch keys.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { execFileSync } = require('node:child_process');
const h = require('./harness');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const intro = () => h.oracle([], { frames: true, stop: 100 }).frames[0].keys;
const mainMenu = () => h.oracle([]).keys;

let browser;
let server;
test.before(async () => {
  browser = await h.launch();
  server = await h.serve(h.site);
});
test.after(async () => {
  await browser.close();
  await server.close();
});

async function withServer(options, body) {
  const s = await h.serve(h.site, options);
  try {
    return await body(s);
  } finally {
    await s.close();
  }
}

// Every start ends in the presenter or in a message that says what to do.
const servers = [
  { name: 'a server that names vsf.wasm application/octet-stream',
    options: { types: { '.wasm': 'application/octet-stream' } }, starts: true },
  { name: 'a server whose Content-Security-Policy forbids WebAssembly',
    options: { headers: { 'Content-Security-Policy': "default-src 'self'" } },
    failure: 'policy', says: /wasm-unsafe-eval/ },
  { name: 'a site without vsf.wasm', missing: 'vsf.wasm', failure: 'missing', says: /missing/ },
];
for (const s of servers) {
  test(`start from ${s.name}`, async () => {
    let dir = h.site;
    if (s.missing) {
      dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vsf-site-'));
      fs.cpSync(h.site, dir, { recursive: true });
      fs.rmSync(path.join(dir, s.missing));
    }
    const site = await h.serve(dir, s.options);
    try {
      const page = await browser.newPage();
      await page.goto(site.url + 'index.html?trace');
      await page.waitForFunction(() => window.vsfPage &&
        ['card', 'failed'].includes(vsfPage.state), { timeout: 10000 });
      if (s.starts) {
        await h.start(page);
        assert.strictEqual(await h.waitScreen(page, intro(), 3000), '');
      } else {
        await page.waitForFunction(() => vsfPage.state === 'failed', { timeout: 10000 });
        assert.strictEqual(await page.evaluate(() => vsfPage.failure), s.failure);
        const message = await page.$eval('#message', (e) => (e.hidden ? '' : e.textContent));
        assert.match(message, s.says);
        assert.ok(await page.$eval('#card', (e) => e.hidden), 'the card still asks for a key');
      }
      await page.close();
    } finally {
      await site.close();
      if (s.missing) fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// A host's policy that allows the page's own origin and WebAssembly, and nothing inline: the
// picture is the screen, and the page itself breaks none of it.
const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'";
test('under a policy without inline styles the picture is the screen, in every colour', async () => {
  await withServer({ headers: { 'Content-Security-Policy': STRICT } }, async (strict) => {
    const page = await h.openPage(browser, strict.url);
    await h.start(page);
    const keys = h.oracle(['enter']).keys;
    await h.press(page, ['Enter']);
    assert.strictEqual(await h.waitScreen(page, keys), '');
    await sleep(300);
    assert.deepStrictEqual(await h.pictureMismatches(page, keys), []);
    assert.deepStrictEqual(await page.evaluate(() => vsfPage.cspViolations), []);
    assert.deepStrictEqual(page.errors, []);
    await page.close();
  });
});

// What still cannot load under a stricter policy is named, with what to allow.
const policies = [
  { policy: "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'",
    says: /blocks (page\.css|xterm\/xterm\.css) \(style-src-elem\)\. Allow 'self' in style-src/ },
  { policy: "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'none'",
    says: /blocks vsf\.wasm \(connect-src\)\. Allow 'self' in connect-src/ },
];
for (const p of policies) {
  test(`a policy that blocks a file the start needs says what to allow: ${p.policy}`, async () => {
    await withServer({ headers: { 'Content-Security-Policy': p.policy } }, async (strict) => {
      const page = await browser.newPage();
      await page.goto(strict.url + 'index.html?trace');
      await page.waitForFunction(() => document.querySelector('#message:not([hidden])'), { timeout: 10000 });
      assert.match((await h.messages(page)).join(' '), p.says);
      await page.close();
    });
  });
}

// Each file of the start that does not come ends in a message that names it and says what to
// do, within 10 s over a slow link (every answer 150 ms late), with the card clicked meanwhile.
const failures = [
  ...['xterm/xterm.js', 'styles.js', 'grid.js', 'host.js', 'page.js', 'card.js', 'page.css'].map((f) => ({
    name: `${f} missing`, fail: { ['/' + f]: 404 }, says: new RegExp(`${f.replace('.', '\\.')}.*(missing|whole site)`) })),
  { name: 'grid.js lost', fail: { '/grid.js': 'drop' }, says: /could not load grid\.js.*connection/ },
  { name: 'vsf.wasm answered by index.html', fail: { '/vsf.wasm': 'index' },
    says: /answers vsf\.wasm with another file/ },
  { name: 'the connection lost after index.html', fail: (n) => (n === '/index.html' ? undefined : 'drop'),
    says: /could not load its scripts.*connection/ },
  { name: 'the connection lost after the style sheets', fail: (n) => (/\.js$/.test(n) ? 'drop' : undefined),
    says: /could not load its scripts.*connection/ },
];
for (const f of failures) {
  test(`a start with ${f.name} ends in a message that says so`, async () => {
    await withServer({ fail: f.fail, latency: 150 }, async (broken) => {
      const page = await browser.newPage();
      const begin = Date.now();
      await page.goto(broken.url + 'index.html?trace', { waitUntil: 'domcontentloaded' });
      await page.click('#card').catch(() => {});
      let said = [];
      while (Date.now() - begin < 10000) {
        said = await h.messages(page);
        if (said.length > 0) break;
        await sleep(100);
      }
      assert.match(said.join(' '), f.says, `after ${Date.now() - begin} ms`);
      assert.strictEqual(said.length, 1, 'more than one message');
      await page.close();
    });
  });
}

// Chromium loads no file beside a page opened from disk; Firefox loads those in its folder.
test('index.html opened from disk runs or says to open vsf.html; vsf.html runs from disk', async () => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(h.site, 'index.html')).href + '?trace');
  await page.waitForFunction(() => window.vsfPage && ['card', 'failed'].includes(vsfPage.state),
    { timeout: 10000 });
  if (!h.firefox || await page.evaluate(() => vsfPage.state === 'failed')) {
    assert.match(await page.$eval('#message', (e) => (e.hidden ? '' : e.textContent)), /vsf\.html/);
  }
  await page.goto(pathToFileURL(path.join(h.site, 'vsf.html')).href + '?trace');
  await page.waitForFunction(() => window.vsfPage && vsfPage.state === 'card', { timeout: 10000 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await h.start(page);
  assert.strictEqual(await h.waitScreen(page, mainMenu()), '', 'main screen');
  // The solver comes from the page itself.
  await h.press(page, ['ArrowRight', 'Enter']);
  await page.waitForFunction(() => /Walkthrough/.test(vsfPage.term.buffer.active.getLine(0).translateToString()),
    { timeout: 5000 });
  await h.press(page, ['Escape']);
  assert.strictEqual(await h.waitScreen(page, h.oracle(['right', 'enter']).keys), '');
  assert.strictEqual(await page.evaluate(() => vsfPage.speaker.node !== null), true, 'no worklet');
  assert.deepStrictEqual(await page.evaluate(() => vsfPage.cspViolations), []);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test('on a slow link the card is whole from the first paint, and a click and keys on it count',
  async () => {
    // The terminal library comes 1.5 s late: the card must already be the screen's size, and
    // the click and the Esc typed after it start the presenter and quit it once it is there.
    await withServer({ delays: { '/xterm/xterm.js': 1500 } }, async (slow) => {
      const page = await browser.newPage();
      await page.setViewport({ width: 1024, height: 640 });
      const loading = page.goto(slow.url + 'index.html?trace');
      await page.waitForSelector('#card');
      await page.waitForFunction(() => window.vsfCard);
      const box = await page.$eval('#card', (e) => {
        const r = e.getBoundingClientRect();
        return { width: r.width, height: r.height, lines: Math.round(
          e.getClientRects()[0].height / parseFloat(getComputedStyle(e).lineHeight || '20')) };
      });
      assert.ok(box.width > 600 && box.height > 250, `the card is ${JSON.stringify(box)}`);
      assert.strictEqual(await page.evaluate(() => window.vsfPage), undefined, 'not slow enough');
      await page.click('#card');
      await page.keyboard.press('Escape');
      await loading;
      const end = await h.waitEnded(page, 15000);
      assert.strictEqual(end.code, 1);
      assert.strictEqual(await h.waitScreen(page, h.oracle(['esc']).keys, 1000), '');
      await page.close();
    });
  });

test('with JavaScript off the page says what it needs', { skip: h.firefox && 'no switch for scripts over BiDi' },
  async () => {
    const page = await browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(server.url + 'index.html');
    const text = await page.evaluate(() => document.body.innerText);
    assert.match(text, /JavaScript and WebAssembly/);
    // Nothing that would need a script shows beside it.
    assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('button, p')]
      .filter((e) => e.offsetParent !== null && !e.closest('noscript'))
      .map((e) => e.id || e.textContent)), []);
    await page.close();
  });

test('keys typed while the page starts are kept: Esc right after the start key quits', async () => {
  // The presenter's module comes late, as on a slow link: the start waits for it.
  await withServer({ delays: { '/vsf.wasm': 1500 } }, async (slow) => {
    const page = await h.openPage(browser, slow.url);
    await page.focus('#card');
    await page.keyboard.press(' ');
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.evaluate(() => vsfPage.state), 'starting', 'not slow enough');
    assert.strictEqual((await h.waitEnded(page)).code, 1);
    await page.close();
  });
});

test('a visit fetches only what is there, a favicon included', async () => {
  await withServer({}, async (s) => {
    const page = await h.openPage(browser, s.url);
    await h.start(page);
    assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
    await sleep(500);
    assert.deepStrictEqual(s.requests.filter((r) => r.status !== 200), []);
    assert.ok(s.requests.some((r) => r.path === '/favicon.svg'), 'no favicon fetched');
    await page.close();
  });
});

// The intro card waits for nothing it does not need: vsf.wasm is asked for by index.html itself
// (once: the page's fetch takes the preloaded answer), the solver only after the card.
test('before the intro card the page fetches vsf.wasm at once and the solver not at all', async () => {
  await withServer({}, async (s) => {
    const page = await h.openPage(browser, s.url);
    await h.start(page);
    assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
    const seen = await page.evaluate((hash) => ({
      card: vsfPage.screens.find((screen) => screen.hash === hash).at,
      scriptStart: vsfPage.marks.scriptStart,
      files: performance.getEntriesByType('resource').map((e) => [new URL(e.name).pathname, e.startTime]),
    }), h.oracle([], { frames: true, stop: 100 }).frames[0].hash);
    const started = (file) => seen.files.filter(([name]) => name === file).map(([, at]) => at);
    assert.ok(started('/vsf.wasm').length > 0 && started('/vsf.wasm')[0] < seen.scriptStart,
      `vsf.wasm asked for at ${started('/vsf.wasm')}, page.js ran at ${seen.scriptStart.toFixed(0)} ms`);
    assert.strictEqual(s.requests.filter((r) => r.path === '/vsf.wasm').length, 1, 'vsf.wasm fetched twice');
    for (const file of ['/walkthru.js', '/walkthru.wasm']) {
      const at = started(file);
      // Firefox's timers count whole milliseconds: a fetch the card's own parse starts may bear
      // the card's time.
      assert.ok(at.length === 1 && at[0] >= seen.card, `${file} asked for at ${at}, the card shown at ${seen.card}`);
    }
    await page.close();
  });
});

// A solver that does not come is a folder without WALKTHRU.COM: the presenter's own screen for
// it, and the page runs on.
for (const file of ['/walkthru.wasm', '/walkthru.js']) {
  test(`without ${file} on the server CBH SOLVE gives the screen it gives without the solver`, async () => {
    await withServer({ fail: { [file]: 404 } }, async (s) => {
      const page = await h.openPage(browser, s.url);
      await h.start(page);
      assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
      await h.press(page, ['ArrowRight', 'Enter']);
      await page.waitForFunction(() => vsfPage.host.runs === 1);
      assert.strictEqual(await h.waitScreen(page, h.oracle(['right', 'enter']).keys), '');
      assert.ok(s.requests.some((r) => r.path === file && r.status === 404), `${file} never asked for`);
      assert.strictEqual(await page.evaluate(() => vsfPage.state), 'running');
      assert.deepStrictEqual(await h.messages(page), []);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });
  });
}

// Every file but index.html and vsf.html is named with a version of its content, so that a host
// may let browsers keep them: index.html's references, the files the page fetches by itself
// (its table) and the style sheets' fonts.
test('every reference to a file of the site carries the version of its content', () => {
  const crypto = require('node:crypto');
  const version = (f) => crypto.createHash('sha256').update(fs.readFileSync(path.join(h.site, f)))
    .digest('hex').slice(0, 12);
  const html = fs.readFileSync(path.join(h.site, 'index.html'), 'utf8');
  const refs = [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1]);
  const table = html.match(/<meta name="vsf-files" content="([^"]*)">/)[1].split(' ');
  const css = fs.readFileSync(path.join(h.site, 'page.css'), 'utf8');
  const fonts = [...css.matchAll(/url\("([^"]+)"\)/g)].map((m) => m[1]);
  assert.ok(refs.length >= 14 && table.length >= 4 && fonts.length >= 1);
  for (const ref of [...refs, ...table, ...fonts]) {
    const [file, query] = ref.split('?');
    assert.strictEqual(query, `v=${version(file)}`, ref);
  }
  for (const f of ['vsf.wasm', 'speaker.wasm', 'speaker-worklet.js', 'vsf.js', 'host.js', 'xterm/xterm.css']) {
    assert.ok([...refs, ...table].some((r) => r.startsWith(f + '?')), `${f} is not named with its version`);
  }
});

// A host that lets browsers keep every file but index.html for a year, and a new build of the
// site: a reload takes the new files, and the page runs with them.
test('a reload after a new build takes the new files, not the kept ones', async () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'vsf-site-'));
  fs.cpSync(h.site, dir, { recursive: true });
  try {
    const keep = (name) => (/^\/(index\.html)?$/.test(name) ? { 'Cache-Control': 'no-cache' }
      : { 'Cache-Control': 'public, max-age=31536000, immutable' });
    const s = await h.serve(dir, { headers: keep });
    try {
      const page = await h.openPage(browser, s.url);
      await h.start(page);
      assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
      // The new build: host.js changed, its version in index.html with it.
      fs.appendFileSync(path.join(dir, 'host.js'), '\n// a new build\n');
      execFileSync('python3', [path.join(h.root, 'web', 'pack_site.py'), 'version', dir, path.join(dir, '.stamp')]);
      const before = s.requests.length;
      await page.reload();
      await page.waitForFunction(() => window.vsfPage && vsfPage.state === 'card');
      const fetched = s.requests.slice(before).map((r) => r.path);
      assert.ok(fetched.includes('/host.js'), `the reload fetched only ${fetched.join(' ')}`);
      assert.ok(!fetched.includes('/grid.js'), 'an unchanged file was fetched again');
      await h.start(page);
      assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
      await page.close();
    } finally {
      await s.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the precompressed copies are the files', () => {
  const zlib = require('node:zlib');
  const files = fs.readdirSync(h.site, { recursive: true })
    .filter((f) => !/\.(gz|br)$/.test(f) && fs.statSync(path.join(h.site, f)).isFile());
  assert.ok(files.length >= 15);
  for (const f of files) {
    const data = fs.readFileSync(path.join(h.site, f));
    assert.ok(zlib.gunzipSync(fs.readFileSync(path.join(h.site, f + '.gz'))).equals(data), f + '.gz');
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(h.site, f + '.br'))).equals(data), f + '.br');
  }
});

// The audio that never starts (no output device: resume() never settles) holds nothing up:
// the first screen follows the click without a long black wait; the speaker joins when the
// audio runs after all.
test('audio that does not start: the presenter starts silent at once and the sound joins later', async () => {
  const page = await h.openPage(browser, server.url, {
    before: (p) => p.evaluateOnNewDocument(() => {
      const Base = window.AudioContext;
      window.AudioContext = class extends Base {
        constructor(options) {
          super(options);
          this.suspend();
        }
        resume() {
          window.resumeForReal = () => Base.prototype.resume.call(this);
          return new Promise(() => {});
        }
      };
    }),
  });
  await page.click('#card');
  // From the click to the first cells on the screen, on the page's clock.
  const black = await page.evaluate(() => new Promise((resolve) => {
    const drawn = () => vsfCells.terminalKeys(vsfPage.term).some((k) => k[0] !== ' ');
    const check = () => (drawn() ? resolve(performance.now() - vsfPage.marks.start) : setTimeout(check, 5));
    check();
  }));
  assert.ok(black <= 400, `${black.toFixed(0)} ms of black after the click`);
  assert.strictEqual(await h.waitScreen(page, intro(), 2000), '', 'the intro card');
  assert.strictEqual(await page.evaluate(() => vsfPage.speaker.joined), false);
  // Headless Firefox has no output device here: its audio never runs, resumed or not.
  if (h.firefox) {
    await page.close();
    return;
  }
  await page.evaluate(() => { window.resumeForReal(); });
  await page.waitForFunction(() => vsfPage.speaker.joined, { timeout: 3000 });
  await h.waitScreen(page, mainMenu());
  const sent = await page.evaluate(() => vsfPage.speaker.trace);
  assert.ok(sent.length > 0, 'nothing sent after the audio joined');
  // Each change stamped where the running audio clock puts it: a few milliseconds ahead of the
  // audio's position at its time (changes set ahead of the present are sent ahead), within 30 ms.
  for (const t of sent) {
    const lead = (t.stamp - t.position) / 48 - (t.atMs - t.now);
    assert.ok(Math.abs(lead - 5) <= 30, `a tone stamped ${lead.toFixed(1)} ms ahead of the audio`);
  }
  await page.close();
});

test('the intro\'s tones sound with their screens', async () => {
  const expected = h.oracle([], { frames: true, stop: 2500 });
  const page = await h.openPage(browser, server.url);
  await h.start(page);
  assert.strictEqual(await h.waitScreen(page, expected.keys, 5000), '');
  const sent = await page.evaluate(() => vsfPage.speaker.trace);
  const screens = await h.trace(page);
  if (h.firefox && sent.length === 0) return;  // no audio device for headless Firefox: silent
  // The presenter's clock origin, from its screens against the headless run's.
  const t0 = screens.find((s) => s.hash === expected.frames[0].hash).at - expected.frames[0].at;
  const tones = expected.tones.filter(([at]) => at <= 2400);
  assert.strictEqual(sent.length, tones.length);
  // A tone heard (its sample at the output) against its screen shown (the frame that paints it).
  // (A headless browser may hold its animation frames back when nothing asks for a frame; a
  // screen parsed is shown by the next frame at 60 Hz at the latest.)
  const shownLate = Math.min(median(screens.filter((s) => s.shown >= 0).map((s) => s.shown - s.at)), 1000 / 60);
  const errors = sent.map((t, i) => {
    const heard = t.performanceTime + (t.stamp / 48000 - t.contextTime) * 1000;
    return heard - (t0 + tones[i][0] + shownLate);
  });
  const worst = errors.reduce((w, e) => (Math.abs(e) > Math.abs(w) ? e : w), 0);
  assert.ok(Math.abs(worst) <= 30, `a tone ${worst.toFixed(1)} ms off its screen: ` +
    errors.map((e) => e.toFixed(0)).join(' '));
  await page.close();
});

// Which keys the screen takes: synthetic keydowns on the card and on the terminal's input,
// whether they come back cancelled and what the terminal sends for them. (The presenter has
// ended by then, so that Esc and Alt-X quit nothing.)
const keyRows = [
  ['Tab', {}, 'browser'], ['Tab', { shiftKey: true }, 'browser'], ['F5', {}, 'browser'],
  ['F6', {}, 'browser'], ['F11', {}, 'browser'], ['F12', {}, 'browser'],
  ['r', { ctrlKey: true }, 'browser'], ['l', { ctrlKey: true }, 'browser'],
  ['f', { ctrlKey: true }, 'browser'], ['t', { ctrlKey: true }, 'browser'],
  ['w', { ctrlKey: true }, 'browser'], ['I', { ctrlKey: true, shiftKey: true }, 'browser'],
  ['ArrowRight', {}, 'screen'], ['Escape', {}, 'screen'], ['x', { altKey: true }, 'screen'],
  ['c', { ctrlKey: true }, 'screen'], ['q', {}, 'screen'],
  ['p', { ctrlKey: true }, 'screen'], ['m', { ctrlKey: true }, 'screen'], ['[', { ctrlKey: true }, 'screen'],
  ['P', { ctrlKey: true, shiftKey: true }, 'browser'],
];
const keyName = ([key, mods]) => [...Object.keys(mods).map((m) => m.replace('Key', '')), key].join('+');
test('the browser\'s own keys reach the browser; the presenter\'s reach the screen', async () => {
  const page = await h.openPage(browser, server.url);
  const dispatch = (selector, rows) => page.evaluate((sel, rows) => rows.map(([key, mods]) => {
    const sent = [];
    const listener = vsfPage.term.onData((d) => sent.push(d));
    const code = key === '[' ? 'BracketLeft' : key.length === 1 ? 'Key' + key.toUpperCase() : key;
    const keyCode = { Tab: 9, Escape: 27, ArrowRight: 39, F5: 116, F6: 117, F11: 122, F12: 123, '[': 219 }[key] ||
      key.toUpperCase().charCodeAt(0);
    const e = new KeyboardEvent('keydown', { key, code, keyCode, bubbles: true, cancelable: true, ...mods });
    const cancelled = !document.querySelector(sel).dispatchEvent(e);
    listener.dispose();
    return { cancelled, sent: sent.join('') };
  }), selector, rows);
  const browserRows = keyRows.filter((r) => r[2] === 'browser');
  const card = await dispatch('#card', browserRows);
  assert.deepStrictEqual(browserRows.filter((r, i) => card[i].cancelled).map(keyName), [],
    'the card keeps browser keys');
  assert.strictEqual(await page.evaluate(() => vsfPage.state), 'card', 'a browser key started it');
  await h.start(page);
  await h.press(page, ['Escape']);
  await h.waitEnded(page);
  const screen = await dispatch('.xterm-helper-textarea', keyRows);
  const wrong = keyRows.filter((r, i) => (r[2] === 'browser') !== (!screen[i].cancelled && !screen[i].sent));
  assert.deepStrictEqual(wrong.map(keyName), [],
    JSON.stringify(screen.map((s, i) => [keyName(keyRows[i]), s])));
  await page.close();
});

test('after the end Tab reaches "Start again"; a click on the margin gives the keys back; ' +
  'touch keys keep them with the screen; the sound toggle says its state', async () => {
  const page = await h.openPage(browser, server.url);
  await h.showTouchKeys(page);
  await h.start(page);
  assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
  // The margin: black window outside the screen.
  await page.mouse.click(4, 4);
  await h.press(page, ['ArrowRight']);
  assert.strictEqual(await h.waitScreen(page, h.oracle(['right']).keys), '', 'after a click on the margin');
  const right = await page.$('#touch-keys button[data-keys="\\u001b[C"]') ||
    (await page.$$('#touch-keys button'))[4];
  await right.click();
  assert.strictEqual(await h.waitScreen(page, h.oracle(['right', 'right']).keys), '', 'touch key');
  await h.press(page, ['ArrowLeft']);
  assert.strictEqual(await h.waitScreen(page, h.oracle(['right', 'right', 'left']).keys), '',
    'a hardware key after a touch key');
  assert.strictEqual(await page.$eval('#mute', (e) => e.getAttribute('aria-pressed')), 'true');
  await page.click('#mute');
  assert.strictEqual(await page.$eval('#mute', (e) => e.getAttribute('aria-pressed')), 'false');
  await h.press(page, ['Escape']);
  await h.waitEnded(page);
  let reached = false;
  for (let i = 0; i < 6 && !reached; i++) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate(() => document.activeElement && document.activeElement.id === 'restart');
  }
  assert.ok(reached, 'Tab never reached "Start again"');
  await page.keyboard.press('Enter');
  assert.strictEqual(await h.waitScreen(page, intro(), 3000), '', 'Enter on "Start again"');
  await page.close();
});

// What a screen reader reads: the screen's rows as text.
test('a screen reader gets the screen\'s text', async () => {
  const page = await h.openPage(browser, server.url);
  await h.start(page);
  const keys = mainMenu();
  assert.strictEqual(await h.waitScreen(page, keys), '');
  const rows = [];
  for (let r = 0; r < 25; r++) {
    rows.push(keys.slice(r * 80, r * 80 + 80).map((k) => (k[0] === ' ' ? ' ' : [...k][0])).join('').trim());
  }
  await sleep(300);
  const read = await page.evaluate(() => [...document.querySelectorAll('.xterm-accessibility-tree > div')]
    .map((e) => e.textContent.trim()));
  const missing = rows.filter((r) => r && !read.includes(r));
  assert.deepStrictEqual(missing, []);
  await page.close();
});

// What a screen reader says: one short, polite announcement per screen (its title), per menu
// move and per prompt, and the release information as text without its box lines; xterm.js's
// rows stay, and nothing assertive reads the box characters out.
test('a screen reader hears each screen, menu move and prompt, and reads the facts as text', async () => {
  const page = await h.openPage(browser, server.url);
  await h.start(page);
  assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
  const hears = async (words) => {
    await page.waitForFunction((w) => vsfPage.reader.said.includes(w) &&
      document.getElementById('reader').textContent === w, { timeout: 5000 }, words)
      .catch(async () => assert.fail(`never heard ${JSON.stringify(words)}, only ` +
        JSON.stringify(await page.evaluate(() => vsfPage.reader.said))));
  };
  await hears('Crossroadline Bitforge Haulers. ABOUT CBH, 1 of 3');
  await h.press(page, ['ArrowRight']);
  await hears('CBH SOLVE, 2 of 3');
  await h.press(page, ['ArrowLeft', 'ArrowLeft']);  // wraps to the last item
  await hears('QUIT TO DOS, 3 of 3');
  await h.press(page, ['ArrowRight', 'Enter']);
  await hears('Versatile Screen Frontend v2.0. SOLV INFO, 1 of 3');
  await h.press(page, ['ArrowUp']);
  await hears('ABORT, 3 of 3');
  await h.press(page, ['ArrowDown', 'Enter']);
  await hears('Release Information. Press Any Key to Proceed');
  await sleep(3200);  // two blinks of the prompt: it is said once
  const said = await page.evaluate(() => vsfPage.reader.said);
  assert.strictEqual(said.filter((w) => /Press Any Key/.test(w)).length, 1, JSON.stringify(said));
  assert.ok(said.every((w) => w.length <= 60), JSON.stringify(said));
  const a11y = await page.evaluate(() => {
    const visible = (e) => !e.closest('[aria-hidden="true"], [hidden]');
    const live = [...document.querySelectorAll('[aria-live], [role="alert"], [role="status"]')].filter(visible);
    return {
      reader: [document.getElementById('reader').getAttribute('role'),
               document.getElementById('reader').getAttribute('aria-live')],
      assertive: live.filter((e) => e.getAttribute('aria-live') === 'assertive' || e.getAttribute('role') === 'alert')
        .map((e) => e.textContent).filter((t) => t),
      live: live.map((e) => e.textContent).join('\n'),
      text: [...document.querySelectorAll('#screen-text p')].filter((p) => !p.hidden).map((p) => p.textContent),
      rows: [...document.querySelectorAll('.xterm-accessibility-tree > div')].map((e) => e.textContent),
    };
  });
  assert.deepStrictEqual(a11y.reader, ['status', 'polite']);
  assert.deepStrictEqual(a11y.assertive, []);
  assert.doesNotMatch(a11y.live, /[\u2500-\u259f]/u);
  assert.ok(a11y.text.includes('Game: Lanterns Under Frost; Solved By: Quantum Badger'), a11y.text.join('\n'));
  assert.ok(a11y.text.includes('Well this is one was full of bugs. There story line was good, but'));
  assert.deepStrictEqual(a11y.text.filter((t) => /[\u2500-\u259f]/u.test(t)), []);
  // The rows, box lines and all, for reading row by row.
  assert.ok(a11y.rows.some((r) => /\u2502 +Game \u258c Lanterns Under Frost/u.test(r)), a11y.rows.join('\n'));
  // Back at the about screen, and on to the credits, whose boards are typed letter by letter.
  await h.press(page, ['Enter']);
  await hears('Versatile Screen Frontend v2.0. SOLV INFO, 1 of 3');
  await h.press(page, ['ArrowDown']);
  await hears('CREDITS, 2 of 3');
  await h.press(page, ['Enter']);
  await hears('A Commitment to Excellence');
  await page.close();
});

// What audits and visitors trip over: a sound toggle for a sound that cannot come (its module
// missing), an input without a name, a page without a description.
test('without its sound module the toggle says "No sound"; the input has a name; the page a description',
  async () => {
    await withServer({ fail: { '/speaker.wasm': 404 } }, async (silent) => {
      const page = await h.openPage(browser, silent.url);
      await page.waitForFunction(() => document.getElementById('mute').textContent !== 'Sound on',
        { timeout: 5000 }).catch(() => {});
      assert.deepStrictEqual(await page.$eval('#mute', (b) => [b.textContent, b.disabled]), ['No sound', true]);
      await h.start(page);
      assert.strictEqual(await h.waitScreen(page, intro(), 3000), '', 'the presenter starts silent');
      assert.deepStrictEqual(await page.$eval('.xterm-helper-textarea', (t) => [t.id !== '', t.name !== '']),
        [true, true]);
      assert.ok(await page.$eval('meta[name="description"]', (m) => m.content.length > 40).catch(() => false),
        'no description');
      await page.close();
    });
  });

// Box lines and blocks join without WebGL: in the picture, wherever two cells above each other
// both reach their common edge (a vertical line, a bar of half blocks), the pixel rows on both
// sides of that edge show the line's colour.
test('without WebGL, box lines and blocks join across rows', async () => {
  const plain = await h.launch({ webgl: false });
  try {
    const keys = h.oracle(['enter', 'enter']).keys;
    const reachesDown = /[│┌┐├┤┬┼║╒╓╔╕╖╗╞╟╠╡╢╣╤╥╦╪╫╬█▌▐]/u;
    const reachesUp = /[│└┘├┤┴┼║╘╙╚╛╜╝╞╟╠╡╢╣╧╨╩╪╫╬█▌▐]/u;
    const pairs = [];
    for (let y = 0; y + 1 < 25; y++) {
      for (let x = 0; x < 80; x++) {
        const a = keys[y * 80 + x];
        const b = keys[(y + 1) * 80 + x];
        const fa = a.match(/^(.)([0-9a-f]{6})\//u);
        const fb = b.match(/^(.)([0-9a-f]{6})\//u);
        if (fa && fb && reachesDown.test(fa[1]) && reachesUp.test(fb[1]) && fa[2] === fb[2]) {
          pairs.push({ x, y, fg: fa[2] });
        }
      }
    }
    assert.ok(pairs.length > 20, `only ${pairs.length} joins on the screen`);
    const page = await h.openPage(plain, server.url);
    await h.start(page);
    await h.waitScreen(page, mainMenu());
    await h.press(page, ['Enter', 'Enter']);
    assert.strictEqual(await h.waitScreen(page, keys), '');
    await sleep(300);
    const box = await page.evaluate(() => {
      const r = vsfPage.term.element.querySelector('.xterm-screen').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const shot = (await page.screenshot({ type: 'png' })).toString('base64');
    const broken = await page.evaluate(async (png, box, pairs) => {
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const cw = box.width / 80;
      const ch = box.height / 25;
      return pairs.filter(({ x, y, fg }) => {
        const rgb = [0, 2, 4].map((i) => parseInt(fg.slice(i, i + 2), 16));
        const edge = Math.round(box.top + (y + 1) * ch);
        const x0 = Math.ceil(box.left + x * cw) + 1;
        const x1 = Math.floor(box.left + (x + 1) * cw) - 1;
        const lit = (row) => {
          const d = g.getImageData(x0, row, x1 - x0, 1).data;
          for (let i = 0; i < d.length; i += 4) {
            if (rgb.every((c, k) => Math.abs(d[i + k] - c) < 48)) return true;
          }
          return false;
        };
        return !(lit(edge - 1) && lit(edge));
      }).map(({ x, y }) => `(${x + 1},${y + 1})-(${x + 1},${y + 2})`);
    }, shot, box, pairs);
    assert.deepStrictEqual(broken, []);
    await page.close();
  } finally {
    await plain.close();
  }
});

// The card's box and the bar stay where the first paint put them until the visitor starts
// (the terminal opening and the font's arrival move nothing, but for the fraction of a pixel
// that puts it on whole device pixels), in windows wide and tall.
test('the screen\'s box does not move while the page opens its terminal', async () => {
  for (const viewport of [{ width: 1024, height: 640 }, { width: 1280, height: 720 }, { width: 800, height: 1000 }]) {
    const page = await h.openPage(browser, server.url, { viewport, before: (p) => p.evaluateOnNewDocument(() => {
      window.boxes = [];
      // From the first frame that the style sheet lays out.
      const look = () => {
        const box = document.getElementById('screen');
        if (!box || !document.getElementById('bar') || getComputedStyle(box).position !== 'relative') {
          requestAnimationFrame(look);
          return;
        }
        const now = ['screen', 'bar'].map((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          // To the pixel: the box's move onto whole device pixels is a fraction of one.
          return `${id} ${[r.left, r.top, r.width, r.height].map(Math.round).join(',')}`;
        }).join('; ');
        if (window.boxes[window.boxes.length - 1] !== now) window.boxes.push(now);
        if (!window.vsfPage || window.vsfPage.state !== 'running') requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }) });
    await sleep(400);
    const boxes = await page.evaluate(() => window.boxes);
    assert.strictEqual(boxes.length, 1, `${viewport.width}x${viewport.height}:\n${boxes.join('\n')}`);
    await page.close();
  }
});

// A window too small for a readable screen still keeps the screen off the buttons.
test('in a window of 200x120 the screen and the sound toggle do not overlap', async () => {
  const page = await h.openPage(browser, server.url, { viewport: { width: 200, height: 120 } });
  await h.start(page);
  await sleep(300);
  const [screen, mute] = await page.evaluate(() => [vsfPage.term.element.querySelector('.xterm-screen'),
    document.getElementById('mute')].map((e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  }));
  const apart = screen.bottom <= mute.top || mute.bottom <= screen.top || screen.right <= mute.left || mute.right <= screen.left;
  assert.ok(apart, `the screen ${JSON.stringify(screen)} overlaps the toggle ${JSON.stringify(mute)}`);
  assert.ok(screen.right <= 200 && screen.bottom <= 120, 'the screen leaves the window');
  await page.close();
});

// At every device pixel ratio the rows, the cells and the box canvas sit on whole device
// pixels: no seam between two cells of one colour, a full block or a blank, and every line of
// a box reaches its colour (a canvas resampled across pixels reads a 1-pixel line as two
// paler ones). Screens with panels, lines and blocks, on a screen as real ones have it.
const ratios = [[1, 1024, 640], [1.25, 1024, 640], [1.5, 800, 1000], [2, 1024, 640], [2.625, 500, 873],
                [2.75, 500, 873], [3, 500, 873]];
test('at every device pixel ratio the screen sits on whole device pixels', async () => {
  const screens = [{ press: [], keys: [] }, { press: ['Enter'], keys: ['enter'] }];
  const wrong = [];
  for (const [ratio, width, height] of ratios) {
    const real = await h.launch({ ratio, window: [width, height] });
    try {
      const page = await h.openPage(real, server.url, { viewport: null });
      // (Firefox holds a ratio as a whole number of its 1/60 px units per device pixel: 2.609
      // for 2.625, 2.727 for 2.75, as on a phone of that ratio.)
      const actual = await page.evaluate(() => window.devicePixelRatio);
      assert.ok(Math.abs(actual - ratio) < 0.03, `the ratio is ${actual}, not ${ratio}`);
      await h.start(page);
      for (const s of screens) {
        const keys = h.oracle(s.keys).keys;
        await h.press(page, s.press);
        assert.strictEqual(await h.waitScreen(page, keys), '');
        await sleep(300);
        const bad = await h.pictureMismatches(page, keys, { limit: 3, edges: true });
        if (bad.length) wrong.push(`at ${ratio} after ${s.keys.join(' ') || 'the intro'}: ${bad.join('; ')}`);
        if (process.env.VSF_RATIO_SHOTS) {
          await page.screenshot({ path: path.join(process.env.VSF_RATIO_SHOTS, `${h.browserName}-${ratio}-${s.keys.length}.png`) });
        }
      }
      await page.close();
    } finally {
      await real.close();
    }
  }
  assert.deepStrictEqual(wrong, []);
});

// A phone, upright and on its side: the screen takes the width, the touch keys fit, and the
// card asks for a tap.
test('on a phone the screen uses the width, the touch keys fit and the card says "Tap"', async () => {
  for (const [width, height] of [[360, 640], [640, 360]]) {
    const page = await h.openPage(browser, server.url, {
      viewport: { width, height, isMobile: true, hasTouch: true },
    });
    const coarse = await page.evaluate(() => matchMedia('(hover: none) and (pointer: coarse)').matches);
    if (coarse) {
      assert.strictEqual(await page.$eval('#card', (e) => e.textContent), 'Tap to start');
    } else {
      assert.ok(h.firefox, 'the phone is not a touch screen');  // no touch emulation over BiDi
      await h.showTouchKeys(page);
      await page.evaluate(() => window.dispatchEvent(new Event('resize')));
    }
    await h.start(page);
    await h.waitScreen(page, mainMenu());
    await sleep(200);
    const layout = await page.evaluate(() => {
      const r = (e) => {
        const b = e.getBoundingClientRect();
        return { left: b.left, right: b.right, bottom: b.bottom, width: b.width };
      };
      return { screen: r(vsfPage.term.element.querySelector('.xterm-screen')),
               keys: [...document.querySelectorAll('#touch-keys button')].map(r),
               bar: r(document.getElementById('bar')) };
    });
    const label = `${width}x${height}`;
    assert.ok(layout.screen.left >= 0 && layout.screen.right <= width, `${label}: the screen overflows`);
    // (Without touch emulation the keys stay below the screen: only the fit is checked.)
    assert.ok(!coarse || layout.screen.width >= (width > height ? 0.75 : 0.9) * width,
      `${label}: the screen is ${layout.screen.width} px wide`);
    for (const k of layout.keys) {
      assert.ok(k.left >= 0 && k.right <= width && k.bottom <= height, `${label}: a touch key at ${JSON.stringify(k)}`);
    }
    assert.ok(layout.bar.bottom <= height, `${label}: the bar is below the window`);
    assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#touch-keys button')]
      .filter((b) => b.scrollWidth > b.clientWidth).map((b) => b.textContent)), [], `${label}: a label overflows its key`);
    await page.close();
  }
});
