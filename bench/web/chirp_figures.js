// The roll-call's chirps on the page (not a test: the numbers depend on the machine and its
// audio device). Needs the site (build-web/site) and the oracle, as the browser tests do;
// VSF_BROWSER=firefox for Firefox. Headless Firefox has an audio clock only with a sound
// server (for instance PulseAudio with a null sink: see .ci/web.sh).
//
//   node bench/web/chirp_figures.js [--seconds N]
//
// Each letter's chirp is four 35 ms tones (7000, 5000, 3000, 1000 Hz, then silence); a step is
// the distance in samples between two of its changes as the page stamped them for the speaker.
// Over the credits (N seconds of them, 70 by default), the worst step's error, once with the tab
// shown throughout and once with the tab hidden for 2 s every 10 s.
'use strict';
const h = require('../../tests/web/harness');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? Number(process.argv[i + 1]) : fallback;
};

async function run(browser, url, seconds, hide) {
  const page = await h.openPage(browser, url);
  await h.start(page);
  await h.waitScreen(page, h.oracle([]).keys, 10000);
  await h.press(page, ['Enter', 'ArrowDown', 'Enter']);
  const t0 = Date.now();
  const cuts = [];
  while (Date.now() - t0 < seconds * 1000) {
    await sleep(hide ? 8000 : 1000);
    if (hide) {
      await h.setHidden(page, true);
      cuts.push(await page.evaluate(() => vsfPage.clock.now()));
      await sleep(2000);
      await h.setHidden(page, false);
    }
  }
  const sent = await page.evaluate(() => vsfPage.speaker.trace.map((t) => [t.stamp, t.hz, t.atMs]));
  await page.close();
  const steps = h.chirpSteps(sent, cuts);
  if (process.env.VSF_CHIRP_DEBUG) {
    for (const s of steps) if (Math.abs(s.error) > 2) console.log(`  ${s.at.toFixed(1)} ${s.error.toFixed(2)}${s.cut ? ' cut' : ''}`, cuts.map((c) => c.toFixed(0)).join(' '));
  }
  return steps.filter((s) => !s.cut);
}

(async () => {
  const seconds = arg('--seconds', 70);
  const browser = await h.launch();
  const server = await h.serve(h.site);
  try {
    for (const hide of [false, true]) {
      const steps = await run(browser, server.url, seconds, hide);
      if (steps.length === 0) {
        console.log(`${h.browserName}: no chirp reached the speaker (no audio clock)`);
        continue;
      }
      const worst = steps.reduce((w, s) => (Math.abs(s.error) > Math.abs(w.error) ? s : w));
      const off = steps.filter((s) => Math.abs(s.error) > 2).length;
      console.log(`${h.browserName}, ${hide ? 'tab hidden 2 s in every 10 s' : 'tab shown'}: ` +
        `${steps.length / 4} chirps over ${seconds} s of credits, worst step ` +
        `${(35 + worst.error).toFixed(2)} ms (${worst.error >= 0 ? '+' : ''}${worst.error.toFixed(2)}), ` +
        `${off} steps more than 2 ms off`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
})();
