// What the presenter's module calls on the page (Module.vsfHost): the terminal, the clock, the
// keyboard queue, the speaker and the programs it can run.
(function (root) {
  'use strict';

  const SAMPLE_RATE = 48000;
  // Tone changes are stamped this far ahead of the audio's position, so that a change reaches
  // the worklet before it is due: the audio clock reads what has been rendered, which is ahead
  // of what is heard by the output's latency already, so a longer lead only makes tones late.
  const AUDIO_LEAD_SAMPLES = 240;  // 5 ms
  // The audio clock moves in steps of its output buffer (up to ~20 ms); the presenter's time
  // is put back on it only when the two have drifted apart by more than that.
  const AUDIO_DRIFT_SAMPLES = 960;  // 20 ms
  // How long the start waits for the audio clock to move (resume() never settles in some
  // browsers without an output device): after that the presenter starts silent.
  const RESUME_LIMIT_MS = 700;
  // The audio clock counts as standing still when its position has not changed for this long.
  const STILL_AUDIO_MS = 80;

  // The longest timer the clock asks for (see Clock.until).
  const TIMER_STEP_MS = 100;
  // A program's terminal starts in cooked mode, as a shell leaves it: the local flags
  // ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN (Linux's values).
  const COOKED_LFLAG = 0x8a3b;
  // The local flag that lets Ctrl-C interrupt the program.
  const TTY_ISIG = 0x1;

  // The presenter's clock: the page's performance.now(), standing still while the tab is
  // hidden, as the presenter stands still on a terminal too small to show it.
  class Clock {
    constructor() {
      this.hiddenTotal = 0;
      this.hiddenSince = document.hidden ? performance.now() : -1;
      this.onShown = [];
      document.addEventListener('visibilitychange', () => this.visibility());
    }
    get hidden() { return this.hiddenSince >= 0; }
    now() {
      const t = this.hidden ? this.hiddenSince : performance.now();
      return t - this.hiddenTotal;
    }
    visibility() {
      if (document.hidden && !this.hidden) {
        this.hiddenSince = performance.now();
      } else if (!document.hidden && this.hidden) {
        this.hiddenTotal += performance.now() - this.hiddenSince;
        this.hiddenSince = -1;
        const waiting = this.onShown;
        this.onShown = [];
        for (const f of waiting) f();
      }
    }
    // Resolves once the clock has reached deadline. Timers are asked for whole milliseconds
    // rounded up, so that they never fire early and need a second, clamped, timer; a long wait
    // is taken in steps of at most TIMER_STEP_MS (Firefox fired a lone timer of some seconds,
    // on a page that drew nothing meanwhile, a quarter of a second late).
    until(deadline) {
      return new Promise((resolve) => {
        const check = () => {
          if (this.hidden) {
            this.onShown.push(check);
            return;
          }
          const left = deadline - this.now();
          if (left <= 0) resolve();
          else setTimeout(check, Math.min(Math.ceil(left), TIMER_STEP_MS));
        };
        check();
      });
    }
  }

  const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // The speaker: an audio worklet running the speaker model's module.
  //
  // Tone changes are stamped in samples of the audio's own clock, which is not the presenter's:
  // the audio starts some time after resume() (in Chromium its clock stands at 0 for a while
  // after the context says it runs), stops for a hidden tab and may never start at all (no
  // output device). So a change is stamped against the audio clock only while that clock moves;
  // while it does not, the presenter goes on silent and the speaker keeps only the tone that
  // sounds, which it joins as soon as the clock moves again.
  class Speaker {
    constructor(assets) {
      this.assets = assets;
      this.context = null;
      this.node = null;
      this.muted = false;
      this.clock = null;
      this.hz = 0;           // the tone the presenter sounds now
      this.joined = false;   // stamps follow the moving audio clock
      this.seen = { position: -1, changedAt: -Infinity };
      this.trace = null;     // when set: every change sent, with the audio's output timestamp
    }
    // Sets the worklet up while the page loads: a context made before the user's gesture
    // stays suspended, which is all the set-up needs.
    prepare() {
      const AudioContextClass = root.AudioContext || root.webkitAudioContext;
      if (!AudioContextClass) return Promise.resolve();
      if (this.prepared) return this.prepared;
      this.prepared = (async () => {
        try {
          this.context = new AudioContextClass({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
          const [wasm] = await Promise.all([
            this.assets.bytes('speaker.wasm'),
            this.context.audioWorklet.addModule(this.assets.url('speaker-worklet.js')),
          ]);
          this.node = new AudioWorkletNode(this.context, 'vsf-speaker', {
            numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm } });
          this.node.connect(this.context.destination);
          this.node.port.postMessage({ mute: this.muted });
          document.addEventListener('visibilitychange', () => {
            if (document.hidden) this.context.suspend();
            else this.context.resume();
          });
          this.context.addEventListener('statechange', () => this.watch());
        } catch (e) {
          console.warn('no sound:', e);
          this.node = null;
        }
      })();
      return this.prepared;
    }
    // In the user's gesture: the audio is asked to start, and the presenter starts once the
    // audio clock moves, or after RESUME_LIMIT_MS without it (silent, until the audio joins).
    async start(clock) {
      this.clock = clock;
      this.hz = 0;
      this.joined = false;
      const resumed = this.context && this.context.state !== 'running'
        ? this.context.resume().catch(() => {}) : null;
      const ready = (async () => {
        await this.prepare();
        if (!this.node) return;
        if (resumed) await resumed;
        while (!this.moving()) await delay(4);
      })();
      await Promise.race([ready, delay(RESUME_LIMIT_MS)]);
      this.join();
      if (!this.joined) this.watch();
    }
    position() {
      return this.context ? Math.round(this.context.currentTime * SAMPLE_RATE) : 0;
    }
    // Whether the audio clock has moved lately: its position changes every few milliseconds
    // while the context renders (a render quantum is 2.7 ms; output buffers are up to ~40 ms).
    moving() {
      if (!this.node || this.context.state !== 'running') return false;
      const position = this.position();
      const now = performance.now();
      if (position !== this.seen.position) {
        if (this.seen.position >= 0) this.seen.changedAt = now;
        this.seen.position = position;
      }
      return now - this.seen.changedAt < STILL_AUDIO_MS;
    }
    // From now on the presenter's time now is the audio's position now plus the lead; the
    // tone that sounds now is sent again at that point.
    join() {
      if (!this.clock) return;
      if (!this.moving()) {
        this.joined = false;
        return;
      }
      this.joined = true;
      this.rebase(this.clock.now());
      if (this.hz !== 0) this.send(this.clock.now(), this.hz);
    }
    // After the context's state changes (a tab shown again, an output device found), the
    // speaker joins once the clock moves.
    async watch() {
      if (!this.clock || this.watching) return;
      this.watching = true;
      try {
        const until = performance.now() + 10000;
        while (!this.joined && this.context && this.context.state === 'running' &&
               performance.now() < until) {
          if (this.moving()) this.join();
          else await delay(4);
        }
      } finally {
        this.watching = false;
      }
    }
    rebase(atMs) {
      this.baseMs = atMs;
      this.baseSample = this.position() + AUDIO_LEAD_SAMPLES;
    }
    stamp(atMs) {
      return this.baseSample + Math.round((atMs - this.baseMs) * (SAMPLE_RATE / 1000));
    }
    tone(atMs, hz) {
      this.hz = hz;
      if (!this.node || !this.clock) return;
      if (!this.moving()) {
        this.joined = false;
        return;
      }
      if (!this.joined) {
        this.join();
        if (hz !== 0) return;  // join sent it
      } else {
        // The audio clock and the page's drift apart (or the audio stood still for a while):
        // past that, the presenter's time now is put back at the lead ahead of the audio.
        // Within it, the changes keep their exact spacing in samples.
        const now = this.clock.now();
        const drift = this.stamp(now) - AUDIO_LEAD_SAMPLES - this.position();
        if (Math.abs(drift) > AUDIO_DRIFT_SAMPLES) this.rebase(now);
      }
      this.send(atMs, hz);
    }
    send(atMs, hz) {
      const stamp = this.stamp(atMs);
      if (this.trace) {
        const ts = this.context.getOutputTimestamp ? this.context.getOutputTimestamp() : null;
        this.trace.push({ atMs, hz, stamp, position: this.position(),
                          contextTime: ts ? ts.contextTime : 0, performanceTime: ts ? ts.performanceTime : 0 });
      }
      this.node.port.postMessage({ tones: [[stamp, hz]] });
    }
    mute(on) {
      this.muted = on;
      if (this.node) this.node.port.postMessage({ mute: on });
    }
  }


  // The terminal a program module runs on (see console/web/program_tty.js).
  class ProgramTty {
    constructor(host, killed) {
      this.host = host;
      this.killed = killed;
      this.queue = [];
      this.reader = null;
      this.lflag = COOKED_LFLAG;
    }
    write(bytes) { this.host.term.write(bytes); }
    read(capacity, vmin, vtime, lflag) {
      this.lflag = lflag;
      return new Promise((resolve) => {
        this.reader = { capacity, resolve, timer: 0 };
        if (this.serve()) return;
        if (vmin === 0 && vtime === 0) this.answer(0);
        else if (vmin === 0) this.reader.timer = setTimeout(() => this.answer(0), vtime * 100);
      });
    }
    type(bytes) {
      // Ctrl-C interrupts a program that keeps the terminal's signals on, as on a terminal.
      if ((this.lflag & TTY_ISIG) && bytes.includes(3)) {
        this.queue = [];
        this.killed();
        return;
      }
      this.queue.push(...bytes);
      this.serve();
    }
    serve() {
      if (!this.reader || this.queue.length === 0) return false;
      this.answer(Math.min(this.reader.capacity, this.queue.length));
      return true;
    }
    answer(count) {
      const reader = this.reader;
      this.reader = null;
      clearTimeout(reader.timer);
      reader.resolve(Uint8Array.from(this.queue.splice(0, count)));
    }
  }

  class Host {
    constructor(term, clock, speaker, assets, events) {
      this.term = term;
      this.assets = assets;
      this.clock = clock;
      this.speaker = speaker;
      this.events = events;  // ended(code), programStarted(name), programEnded(name)
      this.input = [];
      this.inputWaiters = [];
      this.program = null;
      this.runs = 0;  // programs the presenter asked for, found or not
      this.done = false;
      this.trace = null;  // when set: tone changes and sleeps are recorded for the tests
    }

    // --- The module's side.
    now() { return this.clock.now(); }
    write(bytes) {
      if (!this.done) this.term.write(bytes.slice());
    }
    takeInput(view, index, f64) {
      const chunk = this.input[0];
      if (!chunk) return 0;
      const n = Math.min(chunk.bytes.length, view.length);
      view.set(chunk.bytes.subarray(0, n));
      f64[index] = chunk.at;
      if (n < chunk.bytes.length) chunk.bytes = chunk.bytes.subarray(n);
      else this.input.shift();
      return n;
    }
    async sleepUntil(deadline) {
      if (this.trace) this.trace.sleeps.push(deadline);
      await this.clock.until(deadline);
      if (this.trace) this.trace.woke.push(this.clock.now());
    }
    waitInput(deadline) {
      if (this.input.length > 0) return Promise.resolve();
      return new Promise((resolve) => {
        this.inputWaiters.push(resolve);
        if (deadline >= 0) this.clock.until(deadline).then(resolve);
      });
    }
    tone(atMs, hz) {
      if (this.trace) this.trace.tones.push([atMs, hz]);
      this.speaker.tone(atMs, hz);
    }
    async runProgram(name) {
      this.runs += 1;
      const program = (root.vsfPrograms || {})[name];
      if (!program) return;
      let wasmBinary;
      try {
        wasmBinary = await loadProgram(this.assets, program);
      } catch (e) {
        return;
      }
      const factory = root[program.factory];
      if (typeof factory !== 'function') return;
      this.events.programStarted(name);
      await new Promise((resolve) => {
        let running = true;
        const end = () => {
          if (!running) return;
          running = false;
          this.program = null;
          resolve();
        };
        this.program = new ProgramTty(this, end);
        // main is called through ccall, whose promise settles when main has really returned
        // (not at its first wait for a key, where Asyncify unwinds it).
        factory({
          tty: this.program, ttyVmin: 1, ttyVtime: 0, ttyLflag: COOKED_LFLAG, noInitialRun: true,
          wasmBinary,
          onAbort: end, print: () => {}, printErr: () => {},
        }).then((program) => program.ccall('main', 'number', ['number', 'number'], [0, 0],
          { async: true })).then(end, (e) => { console.warn('program failed:', e); end(); });
      });
      this.events.programEnded(name);
    }
    exit(code) {
      this.events.ended(code);
    }

    // --- The page's side.
    type(text) {
      if (this.done) return;
      const bytes = new TextEncoder().encode(text);
      if (this.program) {
        this.program.type(bytes);
        return;
      }
      this.input.push({ bytes, at: this.clock.now() });
      const waiting = this.inputWaiters;
      this.inputWaiters = [];
      for (const f of waiting) f();
    }
  }

  // A failure to start that the visitor can mend, with what to do about it.
  // file: the file it is about, if any.
  class StartError extends Error {
    constructor(kind, { cause, file } = {}) {
      super(kind, cause === undefined ? undefined : { cause });
      this.file = file || '';
    }
  }

  // The site's files: fetched from the server beside the page, or, in the single-file page,
  // taken from what it holds (window.vsfInline: base64 modules and the worklet's source).
  class Assets {
    constructor(inline) {
      this.inline = inline || null;
      this.versions = versions();
    }
    // The file's address: with the version of its content that the build put in index.html,
    // so that a cached old file is never taken for a new one.
    href(name) {
      return this.versions.get(name) || name;
    }
    async fetch(name) {
      let response;
      try {
        response = await fetch(this.href(name));
      } catch (e) {
        throw new StartError(location.protocol === 'file:' ? 'file' : 'network', { cause: e, file: name });
      }
      if (!response.ok) {
        throw new StartError('missing', { cause: new Error(`${name}: HTTP ${response.status}`), file: name });
      }
      // A host that answers every unknown address with its index page.
      if (!/\.(html|js)$/.test(name) && /^text\/html/i.test(response.headers.get('Content-Type') || '')) {
        throw new StartError('other', { file: name });
      }
      return response;
    }
    async bytes(name) {
      if (this.inline && name in this.inline) {
        return Uint8Array.from(atob(this.inline[name]), (c) => c.charCodeAt(0)).buffer;
      }
      return (await this.fetch(name)).arrayBuffer();
    }
    // A module compiled as it arrives where the server names it application/wasm, and from
    // its bytes where it does not (many plain servers say application/octet-stream).
    async compile(name) {
      if (!root.WebAssembly) throw new StartError('wasm');
      if (this.inline && name in this.inline) return compiled(WebAssembly.compile(await this.bytes(name)));
      const response = await this.fetch(name);
      const type = response.headers.get('Content-Type') || '';
      if (WebAssembly.compileStreaming && /^application\/wasm\s*(;|$)/i.test(type)) {
        return compiled(WebAssembly.compileStreaming(response));
      }
      const bytes = await response.arrayBuffer();
      // "\0asm": anything else is not the module, whatever the server called it.
      const magic = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
      if (magic.length < 4 || magic[0] !== 0 || magic[1] !== 0x61 || magic[2] !== 0x73 || magic[3] !== 0x6d) {
        throw new StartError('other', { file: name });
      }
      return compiled(WebAssembly.compile(bytes));
    }
    // A file as a URL: the single-file page gives the worklet its module as a data: URL (a
    // blob: URL of a page opened from disk has no origin the worklet may load from).
    url(name) {
      if (!this.inline || !(name in this.inline)) return this.href(name);
      const type = /\.js$/.test(name) ? 'text/javascript' : 'application/octet-stream';
      return `data:${type};base64,${btoa(this.inline[name])}`;
    }
    // A script of the site, run once (the single-file page holds them all already).
    script(src) {
      if (this.inline) return Promise.resolve();
      if (!loaded.has(src)) {
        loaded.set(src, new Promise((resolve, reject) => {
          const s = document.createElement('script');
          s.src = this.href(src);
          s.onload = resolve;
          s.onerror = () => { loaded.delete(src); reject(new Error('cannot load ' + src)); };
          document.head.appendChild(s);
        }));
      }
      return loaded.get(src);
    }
  }
  const loaded = new Map();
  // index.html's table of the files the page fetches by itself, as "name?v=version" entries.
  function versions() {
    const table = document.querySelector('meta[name="vsf-files"]');
    const out = new Map();
    for (const entry of (table ? table.content : '').split(/\s+/)) {
      if (entry) out.set(entry.replace(/\?.*$/, ''), entry);
    }
    return out;
  }
  // A compile that the page's security policy refuses is the visitor's to allow.
  function compiled(promise) {
    return promise.catch((e) => {
      if (/unsafe-eval|wasm-eval|Content.Security.Policy|CSP/i.test(String(e && e.message))) {
        throw new StartError('policy', { cause: e });
      }
      throw e;
    });
  }

  // A program's script and module, fetched once: the page loads them while it starts, so that
  // the solver runs offline too.
  const programs = new Map();
  function loadProgram(assets, program) {
    if (!programs.has(program.script)) {
      const wasm = program.script.replace(/\.js$/, '.wasm');
      const loading = Promise.all([assets.script(program.script), assets.bytes(wasm)])
        .then(([, bytes]) => bytes);
      loading.catch(() => programs.delete(program.script));
      programs.set(program.script, loading);
    }
    return programs.get(program.script);
  }
  function preloadPrograms(assets) {
    for (const program of Object.values(root.vsfPrograms || {})) {
      loadProgram(assets, program).catch(() => {});
    }
  }

  root.VsfHost = { Clock, Speaker, Host, Assets, StartError, SAMPLE_RATE, preloadPrograms };
})(window);
