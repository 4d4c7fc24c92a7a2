// Figures of a visit to the page (not a test: the numbers depend on the machine). Needs the
// site (build-web/site) and the oracle, as the browser tests do; VSF_BROWSER=firefox for
// Firefox (the slow link is Chromium's only: WebDriver BiDi has no throttling).
//
//   node bench/web/visit_figures.js
//
// What a visit fetches, its bytes at gzip -9; the start card's first paint and the page ready
// behind it (localhost warm; a slow 4G link, 1.6 Mbit/s and 150 ms RTT, from a server that
// sends the precompressed copies); the intro's tones heard against their screens shown.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('../../tests/web/harness');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const range = (v) => `${Math.min(...v).toFixed(0)} to ${Math.max(...v).toFixed(0)} ms`;

async function visit(browser, url, { throttle = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 640 });
  if (throttle) {
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 });
  }
  await page.goto(url + 'index.html?trace', { waitUntil: 'load', timeout: 60000 });
  await page.waitForFunction(() => window.vsfPage && vsfPage.state === 'card', { timeout: 60000 });
  const t = await page.evaluate(() => {
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return { paint: paint ? paint.startTime : NaN, ready: vsfPage.marks.ready };
  });
  return { page, ...t };
}

(async () => {
  const browser = await h.launch();
  const server = await h.serve(h.site);
  const gzipServer = await h.serve(h.site, { precompressed: true });
  try {
    // Weight: every file a visit fetches (the solver is fetched ahead, for offline use), with
    // the tour's main screen reached.
    {
      const { page } = await visit(browser, server.url);
      await h.start(page);
      await h.waitScreen(page, h.oracle([]).keys);
      await sleep(500);
      const files = [...new Set(server.requests.filter((r) => r.status === 200).map((r) => r.path))];
      let raw = 0;
      let gz = 0;
      for (const f of files) {
        const data = fs.readFileSync(path.join(h.site, f === '/' ? 'index.html' : f));
        raw += data.length;
        gz += zlib.gzipSync(data, { level: 9 }).length;
      }
      console.log(`a visit fetches ${files.length} files: ${raw} bytes, ${gz} bytes at gzip -9 ` +
        `(${(gz / 1024).toFixed(1)} KiB)`);
      await page.close();
    }

    // The card on localhost, warm: five visits after a first one.
    {
      const paints = [];
      const readies = [];
      for (let i = 0; i < 6; i++) {
        const { page, paint, ready } = await visit(browser, server.url);
        if (i > 0) {
          paints.push(paint);
          readies.push(ready);
        }
        await page.close();
      }
      console.log(`${h.browserName}, localhost warm: the card painted after median ` +
        `${median(paints).toFixed(0)} ms (${range(paints)}), the page ready behind it after ` +
        `${median(readies).toFixed(0)} ms (${range(readies)})`);
    }

    if (!h.firefox) {
      const paints = [];
      const readies = [];
      for (let i = 0; i < 3; i++) {
        const { page, paint, ready } = await visit(browser, gzipServer.url, { throttle: true });
        paints.push(paint);
        readies.push(ready);
        await page.close();
      }
      console.log(`slow 4G (1.6 Mbit/s, 150 ms RTT), gzip server: the card painted after median ` +
        `${median(paints).toFixed(0)} ms (${range(paints)}), the page ready after ` +
        `${median(readies).toFixed(0)} ms (${range(readies)})`);
    }

    // The intro's tones: when each is heard (its sample at the audio output) against the frame
    // that paints its screen.
    {
      const expected = h.oracle([], { frames: true, stop: 2500 });
      const errors = [];
      for (let i = 0; i < 3; i++) {
        const { page } = await visit(browser, server.url);
        await h.start(page);
        await h.waitScreen(page, expected.keys, 5000);
        const sent = await page.evaluate(() => vsfPage.speaker.trace);
        const screens = await h.trace(page);
        await page.close();
        if (sent.length === 0) continue;
        const t0 = screens.find((s) => s.hash === expected.frames[0].hash).at - expected.frames[0].at;
        // At most one frame at 60 Hz: a headless browser may hold its frames back.
        const late = Math.min(median(screens.filter((s) => s.shown >= 0).map((s) => s.shown - s.at)), 1000 / 60);
        const tones = expected.tones.filter(([at]) => at <= 2400);
        sent.forEach((t, k) => errors.push(
          t.performanceTime + (t.stamp / 48000 - t.contextTime) * 1000 - (t0 + tones[k][0] + late)));
      }
      if (errors.length === 0) {
        console.log(`${h.browserName}: the audio never ran (no output device): the intro was silent`);
      } else {
        const worst = errors.reduce((w, e) => (Math.abs(e) > Math.abs(w) ? e : w), 0);
        console.log(`${h.browserName}: intro tones heard against their screens shown: median ` +
          `${median(errors).toFixed(1)} ms, worst ${worst.toFixed(1)} ms over ${errors.length} tones`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
    await gzipServer.close();
  }
})();
