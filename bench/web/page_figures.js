// Figures of the presenter's page in headless Chromium (not a test: the numbers depend on the
// machine). Needs the site (build-web/site) and the oracle, as the browser tests do.
//
//   node bench/web/page_figures.js [--credits]
//
// vsf.wasm's size raw and gzipped; page load to the start card, and to the intro card with the
// start clicked at once; main-thread CPU during the intro's pauses and at the idle main menu;
// the pauses' error against their deadlines; with --credits the whole credits with no key
// against the headless console's length (about 73 s), and the presenter's wake-ups over them
// against the changes that show.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('../../tests/web/harness');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const quantile = (v, q) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) * q)];

async function cpuShare(page, ms) {
  const a = await page.metrics();
  const t0 = Date.now();
  await sleep(ms);
  const b = await page.metrics();
  return (b.TaskDuration - a.TaskDuration) / ((Date.now() - t0) / 1000);
}

async function pauseErrors(page) {
  const { sleeps, woke } = await page.evaluate(() => vsfPage.host.trace);
  return woke.map((w, i) => w - sleeps[i]);
}

(async () => {
  const wasm = fs.readFileSync(path.join(h.site, 'vsf.wasm'));
  const gz = zlib.gzipSync(wasm, { level: 9 });
  console.log(`vsf.wasm: ${(wasm.length / 1024).toFixed(1)} KiB, gzip -9 ${(gz.length / 1024).toFixed(1)} KiB`);

  const browser = await h.launch();
  const server = await h.serve(h.site);
  const intro = h.oracle([], { frames: true, stop: 100 }).frames[0];
  try {
    // Load: five fresh pages, the start clicked as soon as the card shows.
    const card = [];
    const toIntro = [];
    for (let i = 0; i < 5; i++) {
      const page = await browser.newPage();
      await page.setViewport({ width: 1024, height: 640 });
      await page.goto(server.url + 'index.html?trace');
      await page.waitForFunction(() => window.vsfPage && vsfPage.state === 'card');
      await page.click('#card');
      await page.waitForFunction((hash) => vsfPage.screens.some((s) => s.hash === hash), {}, intro.hash);
      const t = await page.evaluate((hash) => {
        const nav = performance.getEntriesByType('navigation')[0].startTime;
        const shown = vsfPage.screens.find((s) => s.hash === hash).at;
        return { card: vsfPage.marks.ready - nav, intro: shown - nav,
                 clickToIntro: shown - vsfPage.marks.start };
      }, intro.hash);
      card.push(t.card);
      toIntro.push(t.intro);
      if (i === 4) {
        console.log(`page load to the start card: median ${median(card).toFixed(0)} ms`);
        console.log(`page load to the intro card (start clicked at once): median ${median(toIntro).toFixed(0)} ms` +
          ` (click to intro card ${t.clickToIntro.toFixed(0)} ms in the last run)`);
        const introCpu = await cpuShare(page, 2000);
        console.log(`main-thread CPU during the intro's pauses: ${(introCpu * 100).toFixed(2)}%`);
        await sleep(1000);
        const idle = await cpuShare(page, 5000);
        console.log(`main-thread CPU at the idle main menu: ${(idle * 100).toFixed(2)}%`);
      }
      await page.close();
    }

    // Pauses: the release information's prompt cycles and the credits' first 20 s.
    const page = await h.openPage(browser, server.url);
    await h.start(page);
    await sleep(2600);
    await h.press(page, ['Enter', 'ArrowDown', 'Enter']);
    const credits = process.argv.includes('--credits');
    if (!credits) {
      const cpu = await cpuShare(page, 10000);
      console.log(`main-thread CPU during the credits (letter steps, pauses): ${(cpu * 100).toFixed(2)}%`);
    }
    if (credits) {
      // The whole credits: from the first frame after the key to the about menu again.
      const run = h.oracle(['enter', 'down', 'enter'], { frames: true });
      const about = h.oracle(['enter', 'down']);
      const aboutHash = h.cells.hash(about.keys);
      const start = run.frames.findIndex((f) => f.hash === aboutHash);
      const first = run.frames[start + 1];
      const back = run.frames[run.frames.length - 1];
      const headlessMs = back.at - first.at;
      await page.waitForFunction((a, b) => {
        const i = vsfPage.screens.findIndex((s) => s.hash === a);
        return i >= 0 && vsfPage.screens.slice(i + 1).some((s) => s.hash === b);
      }, { timeout: 120000, polling: 500 }, first.hash, back.hash);
      const pageMs = await page.evaluate((a, b) => {
        const i = vsfPage.screens.findIndex((s) => s.hash === a);
        const j = vsfPage.screens.findIndex((s, k) => k > i && s.hash === b);
        return vsfPage.screens[j].at - vsfPage.screens[i].at;
      }, first.hash, back.hash);
      const { woke } = await page.evaluate((a, b) => {
        const i = vsfPage.screens.findIndex((s) => s.hash === a);
        const j = vsfPage.screens.findIndex((s, k) => k > i && s.hash === b);
        const [from, to] = [vsfPage.screens[i].at, vsfPage.screens[j].at];
        return { woke: vsfPage.host.trace.woke.filter((w) => w > from && w <= to).length };
      }, first.hash, back.hash);
      const shown = run.frames.slice(start + 1).filter((f, i, all) => f.at > first.at &&
        (i + 1 === all.length || all[i + 1].at > f.at)).length;
      console.log(`whole credits: ${pageMs.toFixed(1)} ms on the page, ${headlessMs} ms headless ` +
        `(${(pageMs - headlessMs >= 0 ? '+' : '')}${(pageMs - headlessMs).toFixed(1)} ms, ` +
        `${(((pageMs - headlessMs) / headlessMs) * 100).toFixed(3)}%)`);
      console.log(`wake-ups of the presenter over the credits: ${woke}, for ${shown} changes that show`);
    }
    const errors = await pauseErrors(page);
    console.log(`pause error over ${errors.length} pauses: median ${median(errors).toFixed(2)} ms, ` +
      `95th percentile ${quantile(errors, 0.95).toFixed(2)} ms, worst ${Math.max(...errors).toFixed(2)} ms`);
    await page.close();
  } finally {
    await browser.close();
    await server.close();
  }
})();
