// The intro card's arrival beside a bare terminal page (not a test: the numbers depend on the
// machine). Needs the site (build-web/site) and the oracle, as the browser tests do.
//
//   node bench/web/card_figures.js [ROUNDS]
//
// The bare page loads the site's own xterm.js and xterm.css and writes the bytes the page's
// console writes for the intro card (from the headless console: vsf_web_oracle --bytes). Both
// pages come from a server that sends the precompressed copies, each visit in a fresh browser
// context with the cache off; vsf's start card is clicked as soon as it is parsed. A visit's
// figure is from navigation to the card parsed by xterm.js. On slow 4G (150 ms, 1.6 Mbit/s down,
// 0.75 up, Chromium's throttling) and on localhost, the two pages take turns, the first of a
// round alternating; the figure is the median over the rounds of vsf's time over the bare page's.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('../../tests/web/harness');

const rounds = Number(process.argv[2] || 5);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const SLOW_4G = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };

// The bare page: xterm.js with the card's bytes, nothing else.
function barePage(dir, bytes) {
  fs.cpSync(path.join(h.site, 'xterm'), path.join(dir, 'xterm'), { recursive: true });
  const script = `window.cardBytes = ${JSON.stringify(bytes)};
const term = new Terminal({ cols: 80, rows: 25, scrollback: 0 });
term.open(document.getElementById('terminal'));
term.write(window.cardBytes, () => { window.cardAt = performance.now(); });
`;
  fs.writeFileSync(path.join(dir, 'bare.js'), script);
  fs.writeFileSync(path.join(dir, 'index.html'), `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>bare</title>
<link rel="stylesheet" href="xterm/xterm.css">
<script src="xterm/xterm.js" defer></script><script src="bare.js" defer></script>
</head><body><div id="terminal"></div></body></html>
`);
}

async function visit(browser, url, { throttle, vsf, hash }) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1024, height: 640 });
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (throttle) await cdp.send('Network.emulateNetworkConditions', SLOW_4G);
  // The start card is the body's last element: clicked once the document is parsed.
  if (vsf) {
    await page.evaluateOnNewDocument(() => document.addEventListener('readystatechange', () => {
      if (document.readyState === 'interactive') document.getElementById('card').click();
    }));
  }
  await page.goto(url + (vsf ? 'index.html?trace' : 'index.html'), { waitUntil: 'load', timeout: 60000 });
  const at = vsf
    ? await page.waitForFunction((want) => window.vsfPage && vsfPage.screens &&
        (vsfPage.screens.find((s) => s.hash === want) || {}).at, { timeout: 60000 }, hash)
    : await page.waitForFunction(() => window.cardAt, { timeout: 60000 });
  const ms = await at.jsonValue();
  await context.close();
  return ms;
}

(async () => {
  const run = h.oracle(['--bytes'], { stop: 100 });
  const card = run.frames[0];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vsf-bare-'));
  barePage(dir, run.bytes);
  const browser = await h.launch();
  const site = await h.serve(h.site, { precompressed: true });
  const bare = await h.serve(dir, { precompressed: true });
  try {
    for (const [name, throttle] of [['slow 4G', true], ['localhost', false]]) {
      const ratios = [];
      const times = { vsf: [], bare: [] };
      for (let i = 0; i < rounds; i++) {
        const order = i % 2 === 0 ? ['vsf', 'bare'] : ['bare', 'vsf'];
        for (const which of order) {
          const url = which === 'vsf' ? site.url : bare.url;
          times[which].push(await visit(browser, url, { throttle, vsf: which === 'vsf', hash: card.hash }));
        }
        ratios.push(times.vsf[i] / times.bare[i]);
      }
      console.log(`${name}: the intro card after ${median(times.vsf).toFixed(0)} ms, the bare page's after ` +
        `${median(times.bare).toFixed(0)} ms (medians); vsf / bare per round ` +
        `${ratios.map((r) => r.toFixed(2)).join(' ')}, median ${median(ratios).toFixed(2)}x`);
    }
  } finally {
    await browser.close();
    await site.close();
    await bare.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})();
