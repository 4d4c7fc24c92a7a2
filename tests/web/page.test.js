// The presenter's page in headless Chromium or Firefox, compared cell for cell (glyph, foreground and
// background) with the headless console's frames for the same keys, and its timeline with the
// headless console's clock.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

// How far a screen may come from its time on the headless clock, measured from the first
// screen of the run: timers, xterm.js's parsing and a machine shared with other builds.
const MAX_ERROR_MS = 60;
const MEDIAN_ERROR_MS = 8;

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

async function startedPage(url = server.url) {
  const page = await h.openPage(browser, url);
  await h.start(page);
  return page;
}

function checkTimeline(frames, screens, label) {
  const t = h.timeline(frames, screens);
  assert.strictEqual(t.missing, undefined, `${label}: the frame at ${t.missing} ms never showed`);
  const errors = t.out.map((m) => Math.abs(m.error)).sort((a, b) => a - b);
  const worst = t.out.reduce((w, m) => (Math.abs(m.error) > Math.abs(w.error) ? m : w));
  assert.ok(Math.abs(worst.error) <= MAX_ERROR_MS,
    `${label}: the frame at ${worst.at} ms showed ${worst.error.toFixed(1)} ms off`);
  // Over a run of screens most come in step; two are just one interval.
  const median = errors.length >= 5 ? errors[Math.floor(errors.length / 2)] : 0;
  assert.ok(median <= MEDIAN_ERROR_MS, `${label}: median error ${median.toFixed(1)} ms: ` +
    t.out.slice(0, 40).map((m) => `${m.at}:${m.error.toFixed(0)}`).join(' '));
  return t.out;
}

const mainMenu = () => h.oracle([]).keys;

// The frames after the last one that shows screen: the headless run reads its keys the moment
// it asks for them, the page when the test has seen that screen and pressed them.
function after(frames, screen) {
  const hash = h.cells.hash(screen);
  let last = -1;
  frames.forEach((f, i) => { if (f.hash === hash) last = i; });
  assert.ok(last >= 0, 'the screen before the keys is not among the frames');
  return frames.slice(last + 1);
}

test('the intro card, its tones, and the main screen 2400 ms later', async () => {
  const expected = h.oracle([], { frames: true, stop: 2500 });
  const page = await startedPage();
  assert.strictEqual(await h.waitScreen(page, expected.frames[0].keys, 3000), '', 'intro card');
  assert.strictEqual(await h.waitScreen(page, expected.keys, 5000), '', 'main screen');
  const out = checkTimeline(expected.frames, await h.trace(page), 'intro');
  assert.deepStrictEqual(out.map((m) => m.at), [0, 2400]);
  // The presenter's tone changes, and those sent to the speaker (where the audio runs): the
  // same changes, exactly as far apart in samples.
  const want = expected.tones.filter((t) => t[0] <= 2400).map(([at, hz]) => [at * 48, hz]);
  const played = await page.evaluate(() => vsfPage.host.trace.tones);
  assert.deepStrictEqual(played.map(([at, hz]) => [Math.round((at - played[0][0]) * 48), hz]), want);
  const sent = await page.evaluate(() => vsfPage.speaker.trace.map((t) => [t.stamp, t.hz]));
  if (!h.firefox || sent.length > 0) {
    assert.deepStrictEqual(sent.map(([stamp, hz]) => [stamp - sent[0][0], hz]), want);
  }
  assert.deepStrictEqual(await page.evaluate(() => vsfPage.cspViolations), []);
  assert.deepStrictEqual(page.errors, []);
  await page.close();
});

test('keys typed during the intro are read in order by the main menu', async () => {
  const expected = h.oracle(['right', 'right', 'left']);
  const page = await startedPage();
  await new Promise((r) => setTimeout(r, 300));
  await h.press(page, ['ArrowRight', 'ArrowRight', 'ArrowLeft']);
  assert.strictEqual(await h.waitScreen(page, expected.keys), '');
  await page.close();
});

// Every way out: the sign-off line and exit code 1, the cursor where the headless console
// leaves it.
const quitPaths = [
  { name: 'Esc', typed: ['Escape'], keys: ['esc'] },
  { name: 'Alt-X', typed: ['Alt+x'], keys: ['altx'] },
  { name: 'Alt-Q', typed: ['Alt+q'], keys: ['altq'] },
  { name: 'Ctrl-P', typed: ['Control+p'], keys: ['ctrlp'] },
  { name: 'Ctrl-P at the about menu', typed: ['Enter', 'Control+p'], keys: ['enter', 'ctrlp'] },
  { name: 'Left then Enter', typed: ['ArrowLeft', 'Enter'], keys: ['left', 'enter'] },
  { name: 'Alt-X at the about menu', typed: ['Enter', 'Alt+x'], keys: ['enter', 'altx'] },
];
for (const q of quitPaths) {
  test(`quit by ${q.name}`, async () => {
    const expected = h.oracle(q.keys);
    assert.ok(expected.ended);
    const page = await startedPage();
    assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
    await h.press(page, q.typed);
    const end = await h.waitEnded(page);
    assert.strictEqual(end.code, expected.exit_code);
    assert.deepStrictEqual(end.cursor, expected.cursor);
    assert.strictEqual(await h.waitScreen(page, expected.keys, 1000), '');
    assert.strictEqual(await page.$eval('#exit-code', (e) => e.textContent), '1');
    await page.close();
  });
}

test('Ctrl-C is Ctrl-Break: exit code 255 with its screen; the restart button starts again',
  async () => {
    const expected = h.oracle(['break@5000']);
    assert.strictEqual(expected.exit_code, 255);
    const page = await startedPage();
    assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
    await h.press(page, ['Control+c']);
    const end = await h.waitEnded(page);
    assert.strictEqual(end.code, 255);
    assert.deepStrictEqual(end.cursor, expected.cursor);
    assert.strictEqual(await h.waitScreen(page, expected.keys, 1000), '');
    assert.ok(await page.$eval('#ended', (e) => !e.hidden));
    await page.click('#restart');
    const intro = h.oracle([], { frames: true, stop: 100 }).frames[0].keys;
    assert.strictEqual(await h.waitScreen(page, intro, 3000), '', 'intro after the restart');
    assert.strictEqual(await h.waitScreen(page, mainMenu()), '', 'main screen after the restart');
    await h.press(page, ['Escape']);
    assert.strictEqual((await h.waitEnded(page)).code, 1);
    await page.close();
  });

test('the about screen, and the release information with its prompt blinking 1300/200 ms',
  async () => {
    const about = h.oracle(['enter']);
    const info = h.oracle(['enter', 'enter'], { frames: true, stop: 9000 });
    const page = await startedPage();
    assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
    await h.press(page, ['Enter']);
    assert.strictEqual(await h.waitScreen(page, about.keys), '', 'about screen');
    await h.press(page, ['Enter']);
    await new Promise((r) => setTimeout(r, 9000 - 2400 + 2000));
    // From the key that opens the sheet on: the sheet and the prompt's cycles on the page's
    // clock as on the headless one.
    const out = checkTimeline(after(info.frames, about.keys), await h.trace(page), 'release info');
    assert.ok(out.length >= 6, `only ${out.length} prompt phases`);
    await page.close();
  });

test('a members board of the credits, letter by letter on the headless clock', async () => {
  // Enter, Down, Enter: the credits from the about menu; the first member's board typed in.
  const run = h.oracle(['enter', 'down', 'enter'], { frames: true, stop: 30000 });
  const page = await startedPage();
  assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
  await h.press(page, ['Enter', 'ArrowDown', 'Enter']);
  await new Promise((r) => setTimeout(r, 30000 - 2400 + 2000));
  const menu = h.oracle(['enter', 'down']).keys;
  const out = checkTimeline(after(run.frames, menu), await h.trace(page), 'credits');
  // Every frame was found by the hash of all its cells: cell for cell as the headless ones.
  assert.ok(out.length > 50, `only ${out.length} credits frames`);
  await page.close();
});

const solverPage = ' LANTERNS UNDER FROST  -  Walkthrough, part 1: The Thawing Road';

async function rowText(page, row) {
  return page.evaluate((r) => vsfPage.term.buffer.active.getLine(r - 1).translateToString(true).trimEnd(), row);
}

test('the solver runs on the same terminal and the main screen comes back', async () => {
  const expected = h.oracle(['right', 'enter']);
  assert.strictEqual(expected.launches, 1);
  const page = await startedPage();
  assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
  await page.setOfflineMode(true);  // loaded once, the page needs no server any more
  await h.press(page, ['ArrowRight', 'Enter']);
  await page.waitForFunction((t) => vsfPage.term.buffer.active.getLine(0).translateToString(true).trimEnd() === t,
    { timeout: 5000 }, solverPage);
  assert.match(await rowText(page, 25), /^ Page 1 of 4 - any key for the next page, Esc to end/);
  await h.press(page, ['ArrowDown']);  // a sequence turns the page, as on a terminal
  await page.waitForFunction(() => /^ Page 2 of 4/.test(
    vsfPage.term.buffer.active.getLine(24).translateToString(true)), { timeout: 5000 });
  await h.press(page, ['Escape']);
  assert.strictEqual(await h.waitScreen(page, expected.keys), '', 'main screen after the solver');
  // Ctrl-C reaches only the solver, which it ends. (The main screen comes back with its
  // first item highlighted.)
  await h.press(page, ['ArrowRight', 'Enter']);
  await page.waitForFunction((t) => vsfPage.term.buffer.active.getLine(0).translateToString(true).trimEnd() === t,
    { timeout: 5000 }, solverPage);
  await h.press(page, ['Control+c']);
  assert.strictEqual(await h.waitScreen(page, expected.keys), '', 'main screen after Ctrl-C');
  assert.strictEqual(await page.evaluate(() => vsfPage.state), 'running');
  await page.close();
});

test('a site without the solver behaves as a folder without WALKTHRU.COM', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vsf-site-'));
  fs.cpSync(h.site, dir, { recursive: true });
  for (const f of ['walkthru.js', 'walkthru.wasm']) fs.rmSync(path.join(dir, f));
  fs.writeFileSync(path.join(dir, 'programs.js'), 'window.vsfPrograms = {};\n');
  const bare = await h.serve(dir);
  try {
    const expected = h.oracle(['right', 'enter']);
    const page = await startedPage(bare.url);
    assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
    await h.press(page, ['ArrowRight', 'Enter']);
    await page.waitForFunction(() => vsfPage.host.runs === 1);
    assert.strictEqual(await h.waitScreen(page, expected.keys), '');
    await h.press(page, ['Escape']);
    assert.strictEqual((await h.waitEnded(page)).code, 1);
    await page.close();
  } finally {
    await bare.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the presenter\'s clock stands still while the tab is hidden', async () => {
  const expected = h.oracle([], { frames: true, stop: 2500 });
  const page = await startedPage();
  assert.strictEqual(await h.waitScreen(page, expected.frames[0].keys, 3000), '');
  const setHidden = (hidden) => page.evaluate((on) => {
    Object.defineProperty(document, 'hidden', { value: on, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: on ? 'hidden' : 'visible',
      configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const hiddenAt = Date.now();
  await new Promise((r) => setTimeout(r, 3000));
  assert.strictEqual(await h.waitScreen(page, expected.frames[0].keys, 0), '',
    'the intro went on while hidden');
  await h.press(page, ['ArrowRight']);  // typed while hidden: queued, read by the main menu
  await setHidden(false);
  const right = h.oracle(['right']);
  assert.strictEqual(await h.waitScreen(page, right.keys, 5000), '');
  assert.ok(Date.now() - hiddenAt >= 3000 + 1000);
  checkTimeline(expected.frames, await h.trace(page), 'intro with a hidden stretch');
  await page.close();
});

test('the audio worklet renders the intro as tone_wav does, sample for sample', async () => {
  const toneWav = process.env.VSF_TONE_WAV || path.join(h.root, 'build-native', 'tone_wav');
  const wavPath = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vsf-wav-')), 'intro.wav');
  require('node:child_process').execFileSync(toneWav, ['intro', wavPath], { stdio: 'ignore' });
  const wav = fs.readFileSync(wavPath);
  fs.rmSync(path.dirname(wavPath), { recursive: true, force: true });
  const data = wav.indexOf('data', 12);
  const length = wav.readUInt32LE(data + 4) / 2;
  const expected = new Int16Array(wav.buffer.slice(wav.byteOffset + data + 8,
    wav.byteOffset + data + 8 + length * 2));
  // The intro's changes as the page sends them: stamped in samples.
  const tones = h.oracle([], { stop: 2400 }).tones.map(([at, hz]) => [at * 48, hz]);
  const page = await h.openPage(browser, server.url);
  const rendered = await page.evaluate(async (frames, tones) => {
    const context = new OfflineAudioContext(1, frames, 48000);
    await context.audioWorklet.addModule('speaker-worklet.js');
    const wasm = await (await fetch('speaker.wasm')).arrayBuffer();
    const node = new AudioWorkletNode(context, 'vsf-speaker', {
      numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm, tones } });
    node.connect(context.destination);
    const buffer = await context.startRendering();
    return Array.from(buffer.getChannelData(0), (v) => Math.round(v * 32768));
  }, length, tones);
  assert.strictEqual(rendered.length, expected.length);
  let worst = 0;
  let at = -1;
  for (let i = 0; i < expected.length; i++) {
    const d = Math.abs(rendered[i] - expected[i]);
    if (d > worst) { worst = d; at = i; }
  }
  assert.ok(worst <= 1, `sample ${at}: ${rendered[at]} against ${expected[at]}`);
  assert.ok(expected.some((v) => Math.abs(v) > 1000), 'the intro is not silent');
  await page.close();
});

// The README's picture of the page: taken here, and compared with the committed one pixel by
// pixel (a few anti-aliased pixels may differ between Chromium builds).
test('docs/web-page.png is the page as it shows now', async () => {
  const committed = path.join(h.root, 'docs', 'web-page.png');
  const page = await startedPage();
  assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
  await new Promise((r) => setTimeout(r, 300));  // the renderer's next frame
  const shot = await page.screenshot({ type: 'png' });
  const out = process.env.VSF_SCREENSHOT_OUT;
  // The committed picture is Chromium's; Firefox's is written beside it, to look at.
  if (out) fs.writeFileSync(h.firefox ? out.replace(/\.png$/, '-firefox.png') : out, shot);
  if (h.firefox) {
    await page.close();
    return;
  }
  if (process.env.VSF_UPDATE_SCREENSHOT) fs.writeFileSync(committed, shot);
  assert.ok(fs.existsSync(committed), 'docs/web-page.png is missing');
  const differing = await page.evaluate(async (a, b) => {
    const pixels = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      return g.getImageData(0, 0, image.width, image.height);
    };
    const [x, y] = await Promise.all([pixels(a), pixels(b)]);
    if (x.width !== y.width || x.height !== y.height) return -1;
    let n = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      for (let c = 0; c < 3; c++) {
        if (Math.abs(x.data[i + c] - y.data[i + c]) > 32) {
          n++;
          break;
        }
      }
    }
    return n / (x.width * x.height);
  }, shot.toString('base64'), fs.readFileSync(committed).toString('base64'));
  assert.ok(differing >= 0 && differing <= 0.002,
    `docs/web-page.png differs from the page (${(differing * 100).toFixed(2)}% of its pixels); ` +
    'regenerate it with: VSF_UPDATE_SCREENSHOT=1 bash .ci/web.sh, and commit docs/');
  await page.close();
});

test('the screen is scaled to the window, and the touch keys are keys', async () => {
  const page = await startedPage();
  assert.strictEqual(await h.waitScreen(page, mainMenu()), '');
  const box = () => page.evaluate(() => {
    const r = vsfPage.term.element.querySelector('.xterm-screen').getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, font: vsfPage.term.options.fontSize };
  });
  const sizes = [];
  for (const [width, height] of [[640, 400], [1600, 1000]]) {
    await page.setViewport({ width, height });
    await new Promise((r) => setTimeout(r, 200));
    const b = await box();
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height,
      `${width}x${height}: the screen at ${JSON.stringify(b)} does not fit`);
    assert.ok(b.right - b.left > width * 0.8 || b.bottom - b.top > height * 0.7,
      `${width}x${height}: the screen at ${JSON.stringify(b)} leaves the window unused`);
    sizes.push(b.font);
  }
  assert.ok(sizes[1] > sizes[0]);
  // The touch keys send what the keyboard's keys send.
  await page.evaluate(() => [...document.querySelectorAll('#touch-keys button')]
    .find((b) => b.dataset.keys === '\x1b[C').click());
  assert.strictEqual(await h.waitScreen(page, h.oracle(['right']).keys), '');
  await page.close();
});
