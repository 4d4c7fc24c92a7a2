// Lighthouse's four scores for the built site, on mobile and on desktop, from a server that
// sends the precompressed brotli copies and the cache headers the README advises. Fails below
// MIN_SCORE in any category. With --plain: from a server that sends the files as they are, with
// no cache headers (as python3 -m http.server does), for the README's figures; nothing fails.
//
//   node tests/web/lighthouse.mjs [--plain]   (VSF_SITE: the site; VSF_LIGHTHOUSE_OUT: the reports)
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const h = require('./harness.js');
const webRequire = createRequire(path.join(h.root, 'web', 'package.json'));
const puppeteer = webRequire('puppeteer-core');
const { default: lighthouse } = await import(webRequire.resolve('lighthouse'));
const { default: desktop } = await import(webRequire.resolve('lighthouse/core/config/desktop-config.js'));

const MIN_SCORE = 95;
const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];

// Every file but the two pages may be kept for good: their references carry their versions.
const keep = (name) => (/^\/(index\.html|vsf\.html)?$/.test(name) ? { 'Cache-Control': 'no-cache' }
  : { 'Cache-Control': 'public, max-age=31536000, immutable' });
const plain = process.argv.includes('--plain');
const server = await h.serve(h.site, plain ? {} : { precompressed: 'br', headers: keep });
const browser = await puppeteer.launch({
  executablePath: process.env.VSF_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--remote-debugging-port=0'],
});
const port = Number(new URL(browser.wsEndpoint()).port);
const failures = [];
const lines = [];
try {
  for (const [form, config] of [['mobile', undefined], ['desktop', desktop]]) {
    // Performance moves by a few points from run to run (more on a busy machine): a run below
    // the bar is taken again twice, and the median of the three counts.
    const runs = [];
    for (let i = 0; i < 3; i++) {
      const result = await lighthouse(server.url, { port, output: 'json', logLevel: 'error',
                                                    onlyCategories: CATEGORIES }, config);
      runs.push(result);
      if (i === 0 && CATEGORIES.every((c) => Math.round(result.lhr.categories[c].score * 100) >= MIN_SCORE)) break;
    }
    const median = (c) => {
      const v = runs.map((r) => Math.round(r.lhr.categories[c].score * 100)).sort((a, b) => a - b);
      return v[Math.floor(v.length / 2)];
    };
    const result = runs[runs.length - 1];
    const lhr = result.lhr;
    const scores = CATEGORIES.map((c) => (runs.length === 1 ? Math.round(lhr.categories[c].score * 100) : median(c)));
    lines.push(`${form}: ${CATEGORIES.map((c, i) => `${c} ${scores[i]}`).join(', ')}` +
               `${runs.length > 1 ? ` (median of ${runs.length} runs)` : ''} ` +
               `(Lighthouse ${lhr.lighthouseVersion}, ${lhr.environment.hostUserAgent.match(/Chrome\/[\d.]+/)})`);
    CATEGORIES.forEach((c, i) => {
      if (scores[i] < MIN_SCORE && !plain) {
        const low = Object.values(lhr.audits).filter((a) => a.score !== null && a.score < 0.9 &&
          lhr.categories[c].auditRefs.some((r) => r.id === a.id && r.weight > 0)).map((a) => `${a.id} ${a.displayValue || a.score}`);
        failures.push(`${form} ${c} ${scores[i]} < ${MIN_SCORE}: ${low.join('; ')}`);
      }
    });
    if (process.env.VSF_LIGHTHOUSE_OUT) {
      fs.writeFileSync(path.join(process.env.VSF_LIGHTHOUSE_OUT, `lighthouse-${form}.json`), result.report);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(lines.join('\n'));
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
