// The roll-call's chirps as a visitor hears them (not a test: it needs a sound server and a
// display): the page in a real window of Chromium or Firefox (VSF_BROWSER=firefox), its sound
// recorded from a PulseAudio null sink's monitor with parec, and each chirp step measured in
// the recording. Needs the site and the oracle, as the browser tests do, and, for example:
//
//   pulseaudio --daemonize=yes -n --exit-idle-time=-1 \
//       -L "module-null-sink sink_name=vsf_null rate=48000" -L module-native-protocol-unix
//   xvfb-run -a node bench/web/chirp_recording.js [--seconds N] [--hide]
//
// A step is the time from one change of the chirp (7000, 5000, 3000, 1000 Hz, silence) to the
// next, read from the zero crossings of the recording; --hide hides the tab for 2 s in every 10.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { createRequire } = require('node:module');
const h = require('../../tests/web/harness');

const puppeteer = createRequire(path.join(h.root, 'web', 'package.json'))('puppeteer-core');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? Number(process.argv[i + 1]) : fallback;
};
const RATE = 48000;
const CHIRP = [7018, 5013, 3005, 1000];

// The browser in a window of its own, with its sound on, as a visitor has it.
async function launch(profile) {
  if (h.firefox) {
    return puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr',
      headless: false, userDataDir: profile,
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 } });
  }
  return puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: false,
    userDataDir: profile, args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
}

// The recording's tones: runs of half periods of one chirp frequency (within 3%), split where
// the frequency changes or the wave stops (no crossing for 2 ms), as [start, end, hz] in samples.
function tones(samples) {
  const out = [];
  let last = -1;
  let run = null;
  const close = () => {
    const prev = out[out.length - 1];
    // A half period out of step (a resampler's ripple on the 7 kHz tone) splits nothing.
    if (run && prev && prev[2] === run.hz && run.start - prev[1] < RATE * 0.001) {
      prev[1] = run.end;
    } else if (run && run.n >= 4) {
      out.push([run.start, run.end, run.hz]);
    }
    run = null;
  };
  for (let i = 1; i < samples.length; i++) {
    if ((samples[i - 1] < 0) === (samples[i] < 0)) continue;
    // Where the wave crosses zero, between the two samples.
    const at = i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]);
    if (last >= 0) {
      const half = at - last;
      const hz = CHIRP.find((f) => Math.abs(RATE / (2 * half) - f) <= f * 0.03);
      if (half > RATE * 0.002 || hz === undefined) {
        close();
      } else if (run && run.hz === hz) {
        run.end = at;
        run.n += 1;
      } else {
        close();
        run = { start: last, end: at, hz, n: 1 };
      }
    }
    last = at;
  }
  close();
  return out;
}

(async () => {
  const seconds = arg('--seconds', 40);
  const hide = process.argv.includes('--hide');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `vsf-${h.browserName}-`));
  const raw = path.join(profile, 'sound.raw');
  const server = await h.serve(h.site);
  const browser = await launch(profile);
  const recorder = spawn('parec', ['-d', 'vsf_null.monitor', '--format=s16le', `--rate=${RATE}`,
    '--channels=1', '--raw', '--latency-msec=10', raw], { stdio: 'ignore' });
  try {
    const page = await h.openPage(browser, server.url);
    await h.start(page);
    await h.waitScreen(page, h.oracle([]).keys, 10000);
    await h.press(page, ['Enter', 'ArrowDown', 'Enter']);
    const t0 = Date.now();
    while (Date.now() - t0 < seconds * 1000) {
      await sleep(hide ? 8000 : 1000);
      if (hide) {
        await h.setHidden(page, true);
        await sleep(2000);
        await h.setHidden(page, false);
      }
    }
    await page.close();
  } finally {
    recorder.kill('SIGINT');
    await new Promise((r) => recorder.on('exit', r));
    await browser.close();
    await server.close();
  }
  const bytes = fs.readFileSync(raw);
  fs.rmSync(profile, { recursive: true, force: true });
  const samples = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
  // The chirps: the four tones in order, each ending where the next begins (within 2 ms).
  const found = tones(samples);
  const steps = [];
  for (let i = 0; i + 4 <= found.length; i++) {
    const run = found.slice(i, i + 4);
    if (!run.every((t, k) => t[2] === CHIRP[k])) continue;
    if (!run.every((t, k) => k === 0 || Math.abs(t[0] - run[k - 1][1]) < RATE * 0.002)) continue;
    for (const [start, end] of run) steps.push((end - start) / (RATE / 1000) - 35);
    i += 3;
  }
  if (steps.length === 0) {
    console.log(`${h.browserName}: no chirp in ${(samples.length / RATE).toFixed(1)} s recorded`);
    return;
  }
  const worst = steps.reduce((w, e) => (Math.abs(e) > Math.abs(w) ? e : w));
  const off = steps.filter((e) => Math.abs(e) > 2).length;
  console.log(`${h.browserName}, a real window, ${hide ? 'tab hidden 2 s in every 10 s' : 'tab shown'}: ` +
    `${steps.length / 4} chirps recorded over ${seconds} s of credits, worst step ` +
    `${(35 + worst).toFixed(2)} ms (${worst >= 0 ? '+' : ''}${worst.toFixed(2)}), ${off} steps more than 2 ms off`);
})();
