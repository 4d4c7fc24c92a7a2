// What the presenter's module calls on the page (Module.vsfHost): the terminal, the clock, the
// keyboard queue, the speaker and the programs it can run.
(function (root) {
  'use strict';

  const SAMPLE_RATE = 48000;
  // Tone changes are stamped this far ahead of the audio's position when the presenter starts,
  // so that a change reaches the worklet before it is due.
  const AUDIO_MARGIN_SAMPLES = 960;  // 20 ms
  // A program's terminal starts in cooked mode, as a shell leaves it: the local flags
  // ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN (Linux's values).
  const COOKED_LFLAG = 0x8a3b;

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
    // rounded up, so that they never fire early and need a second, clamped, timer.
    until(deadline) {
      return new Promise((resolve) => {
        const check = () => {
          if (this.hidden) {
            this.onShown.push(check);
            return;
          }
          const left = deadline - this.now();
          if (left <= 0) resolve();
          else setTimeout(check, Math.ceil(left));
        };
        check();
      });
    }
  }

  // The speaker: an audio worklet running the speaker model's module.
  class Speaker {
    constructor() {
      this.context = null;
      this.node = null;
      this.muted = false;
      this.silent = true;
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
            fetch('speaker.wasm').then((r) => r.arrayBuffer()),
            this.context.audioWorklet.addModule('speaker-worklet.js'),
          ]);
          this.node = new AudioWorkletNode(this.context, 'vsf-speaker', {
            numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm } });
          this.node.connect(this.context.destination);
          this.node.port.postMessage({ mute: this.muted });
          document.addEventListener('visibilitychange', () => {
            if (document.hidden) this.context.suspend();
            else this.context.resume();
          });
        } catch (e) {
          console.warn('no sound:', e);
          this.node = null;
        }
      })();
      return this.prepared;
    }
    // In the user's gesture: the audio starts, and the presenter's time now is the audio's
    // position now (plus the margin).
    async start(clock) {
      const resumed = this.context && this.context.state !== 'running' ? this.context.resume() : null;
      await this.prepare();
      if (resumed) await resumed.catch(() => {});
      this.rebase(clock.now());
    }
    // The presenter's time at_ms is the audio's position now plus the margin.
    rebase(atMs) {
      const position = this.context ? Math.round(this.context.currentTime * SAMPLE_RATE) : 0;
      this.baseMs = atMs;
      this.baseSample = position + AUDIO_MARGIN_SAMPLES;
    }
    stamp(atMs) {
      return this.baseSample + Math.round((atMs - this.baseMs) * (SAMPLE_RATE / 1000));
    }
    tone(atMs, hz) {
      if (!this.node) return;
      // The audio clock and the page's drift apart over a long run; a tone that starts after
      // silence is put back at the margin ahead of the audio when it has strayed by more than
      // the margin (no sounding tone is cut or stretched by that).
      if (hz !== 0 && this.silent && this.context.state === 'running') {
        const lead = this.stamp(atMs) - Math.round(this.context.currentTime * SAMPLE_RATE);
        if (lead < 0 || lead > 2 * AUDIO_MARGIN_SAMPLES) this.rebase(atMs);
      }
      this.silent = hz === 0;
      this.node.port.postMessage({ tones: [[this.stamp(atMs), hz]] });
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
      if ((this.lflag & 1) && bytes.includes(3)) {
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
    constructor(term, clock, speaker, events) {
      this.term = term;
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
        wasmBinary = await loadProgram(program);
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

  const loaded = new Map();
  function loadScript(src) {
    if (!loaded.has(src)) {
      loaded.set(src, new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = src;
        s.onload = resolve;
        s.onerror = () => { loaded.delete(src); reject(new Error('cannot load ' + src)); };
        document.head.appendChild(s);
      }));
    }
    return loaded.get(src);
  }

  // A program's script and module, fetched once: the page loads them while it starts, so that
  // the solver runs offline too.
  const programs = new Map();
  function loadProgram(program) {
    if (!programs.has(program.script)) {
      const wasm = program.script.replace(/\.js$/, '.wasm');
      const loading = Promise.all([
        loadScript(program.script),
        fetch(wasm).then((r) => {
          if (!r.ok) throw new Error('cannot load ' + wasm);
          return r.arrayBuffer();
        }),
      ]).then(([, bytes]) => bytes);
      loading.catch(() => programs.delete(program.script));
      programs.set(program.script, loading);
    }
    return programs.get(program.script);
  }
  function preloadPrograms() {
    for (const program of Object.values(root.vsfPrograms || {})) loadProgram(program).catch(() => {});
  }

  root.VsfHost = { Clock, Speaker, Host, SAMPLE_RATE, preloadPrograms };
})(window);
