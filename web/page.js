// The page: the terminal, its size, the start card, the end of a run and its restart, the mute
// button and the touch keys. Every way a start can fail ends in a message on the screen that
// says what to do.
(function () {
  'use strict';
  const card = window.vsfCard;
  if (!card) {
    // The start card's script did not come: nothing would take a click.
    document.getElementById('unloaded').hidden = true;  // a script has come
    document.getElementById('card').hidden = true;
    document.getElementById('bar').hidden = true;
    const message = document.getElementById('message');
    message.textContent = 'The page could not load card.js from the server. Check the connection ' +
      'and that the whole site folder is served as the build made it, and reload the page.';
    message.hidden = false;
    return;
  }
  if (!card.scriptsHere()) return;
  const { Clock, Speaker, Host, Assets, StartError, preloadPrograms } = window.VsfHost;
  const { browserKey, early } = card;
  const el = (id) => document.getElementById(id);
  // The font may never come (a blocked request): the page goes on with the fall-back after this.
  const FONT_LIMIT_MS = 3000;

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: '"VSF Mono", monospace',
    fontSize: 16,
    lineHeight: 1,
    letterSpacing: 0,
    customGlyphs: true,
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
    cursorStyle: 'underline',
    cursorBlink: false,
    macOptionIsMeta: true,
    // The screen's rows as text for screen readers, and what is written announced.
    screenReaderMode: true,
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
  });

  const assets = new Assets(window.vsfInline);
  const page = {
    term,
    assets,
    clock: new Clock(),
    speaker: new Speaker(assets),
    host: null,
    state: 'loading',  // loading, card, starting, running, ended, failed
    exitCode: null,
    failure: null,
    starts: 0,
    trace: /[?&]trace\b/.test(location.search),
    marks: { scriptStart: performance.now() },
  };
  window.vsfPage = page;

  // What a visitor can do about a failed start (a file's failure says which file).
  const advice = {
    policy: 'The server\'s Content-Security-Policy does not allow WebAssembly on this page. ' +
            'Allow it with \'wasm-unsafe-eval\' in script-src, or serve the site without that header.',
    wasm: 'This browser runs no WebAssembly, or it is turned off. Turn it on for this page, ' +
          'or open the page in another browser.',
  };
  function fail(e) {
    if (page.state === 'failed') return;
    console.error('VSF could not start:', e);
    const kind = e instanceof StartError ? e.message : 'other';
    const text = e instanceof StartError && e.file && card.advice[kind] ? card.advice[kind](e.file)
      : advice[kind] || (card.advice[kind] && card.advice[kind]()) ||
        `VSF could not start: ${e && e.message ? e.message : e}. Reload the page to try again.`;
    card.showFailure(kind, text);
    page.failed(kind);
  }
  // The end of every start that cannot succeed, also of one the start card's checks stopped.
  page.failed = (kind) => {
    page.state = 'failed';
    page.failure = kind;
    if (page.host) page.host.done = true;
  };
  if (card.failed.shown) page.failed(card.failed.kind);

  // The presenter's module, compiled once and instantiated for every run (index.html has it
  // on its way already), and the sound's, set up beside it without holding anything: after
  // this script, since making the audio context takes the main thread for some 40 ms.
  const wasmModule = assets.compile('vsf.wasm');
  wasmModule.catch(fail);
  setTimeout(() => page.speaker.prepare().then(() => {
    if (!page.speaker.node) noSound();
    else if (page.speaker.clock && !page.speaker.joined) page.speaker.watch();
  }), 0);

  // xterm.js's DOM renderer draws the screen; box lines, blocks and shades are drawn by the
  // page over it, so that they join in every browser, with or without WebGL.
  function openTerminal() {
    term.open(el('terminal'));
    // The keyboard's input element, named for autofill and audits (xterm.js gives it neither).
    term.textarea.id = 'terminal-keys';
    term.textarea.name = 'terminal-keys';
    page.grid = new VsfGrid.Grid(term, term.element.querySelector('.xterm-screen'));
    page.reader = new VsfReader.Reader(term, el('reader'), el('screen-text'));
    // xterm.js would keep the browser's own keys (and Tab) for itself.
    term.attachCustomKeyEventHandler((e) => !browserKey(e));
  }

  // The largest font size at which 80x25 cells fit the window, less the bar below, in steps
  // of a quarter pixel (whole pixels would leave a phone's narrow screen a seventh unused).
  const FONT_STEP = 0.25;
  const MIN_FONT = 2;  // unreadable, but off the buttons in a window of 200x120
  const beside = window.matchMedia('(hover: none) and (pointer: coarse) and (orientation: landscape)');
  function fit() {
    // The bar and the touch keys below the screen, or beside it on a phone on its side.
    const side = Math.max(el('bar').offsetWidth, el('touch-keys').offsetWidth) + 6;
    const below = el('bar').offsetHeight + el('touch-keys').offsetHeight;
    const width = window.innerWidth - 8 - (beside.matches ? side : 0);
    const height = window.innerHeight - 8 - (beside.matches ? 0 : below);
    const screen = term.element.querySelector('.xterm-screen');
    const step = (size) => Math.max(MIN_FONT, Math.floor(size / FONT_STEP) * FONT_STEP);
    for (let i = 0; i < 3; i++) {
      const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
      const size = step(term.options.fontSize * scale);
      if (size === term.options.fontSize) break;
      term.options.fontSize = size;
    }
    while (term.options.fontSize > MIN_FONT &&
           (screen.offsetWidth > width || screen.offsetHeight > height)) {
      term.options.fontSize -= FONT_STEP;
    }
    place();
  }
  // The screen, centred, may start between two device pixels; it is moved onto the nearer one,
  // so that the box canvas over it maps one to one onto device pixels.
  function place() {
    const ratio = window.devicePixelRatio || 1;
    const box = el('screen');
    box.style.left = '0px';
    box.style.top = '0px';
    const r = box.getBoundingClientRect();
    box.style.left = (Math.round(r.left * ratio) - r.left * ratio) / ratio + 'px';
    box.style.top = (Math.round(r.top * ratio) - r.top * ratio) / ratio + 'px';
    const screen = term.element.querySelector('.xterm-screen');
    // The bar as wide as the screen; until the terminal opens, the style sheet's card.
    if (box.classList.contains('open')) el('stage').style.setProperty('--screen-width', screen.offsetWidth + 'px');
    if (page.grid) {
      page.grid.size = '';  // measured again at the next frame
      term.refresh(0, term.rows - 1);
    }
  }

  function showCard() {
    page.state = 'card';
    early.start = start;
    if (early.wanted) {
      start();
      return;
    }
    el('card').textContent = early.touch ? 'Tap to start' : 'Press any key or click to start';
    el('card').hidden = false;
    el('card').focus({ preventScroll: true });
  }

  // The speaker's start waits for the audio clock to move; without an output device (Firefox)
  // the audio never runs, and that wait would be black between the click and the first screen.
  // Audio not running AUDIO_WAIT_MS after the click is not waited for: the presenter starts
  // silent and the sound joins if it comes (a running context moves within a few ms).
  const AUDIO_WAIT_MS = 150;
  function audioOrNot(audio) {
    return new Promise((resolve) => {
      audio.then(resolve, resolve);
      setTimeout(() => {
        const context = page.speaker.context;
        if (!context || context.state !== 'running') resolve();
      }, AUDIO_WAIT_MS);
    });
  }

  async function start() {
    if (page.state !== 'card') return;
    page.state = 'starting';
    page.marks.start = performance.now();
    el('card').hidden = true;
    el('ended').hidden = true;
    // The box keeps the place the style sheet gave the card until the visitor starts: its
    // change to the terminal's size then follows the click, not the font's arrival.
    if (!el('screen').classList.contains('open')) {
      el('screen').classList.add('open');
      place();
    }
    term.reset();
    term.focus();
    // Keys typed from here on are queued for the presenter, which reads them once it runs.
    const host = new Host(term, page.clock, page.speaker, assets, {
      ended: (code) => ended(code),
      programStarted: () => {},
      programEnded: () => term.focus(),
    });
    if (page.trace) {
      host.trace = { tones: [], sleeps: [], woke: [] };
      page.speaker.trace = [];
    }
    page.host = host;
    page.exitCode = null;
    page.starts += 1;
    for (const keys of early.keys.splice(0)) host.type(keys);
    early.wanted = false;
    // The solver's files come after the intro card, not before it: the first screen the
    // presenter writes sets them loading (still ahead of CBH SOLVE, for a page gone offline).
    const first = term.onWriteParsed(() => {
      first.dispose();
      setTimeout(() => preloadPrograms(assets), 0);
    });
    // Asked for in the gesture; waited for only when the sound's module has come by the time
    // the presenter's has. Otherwise the presenter starts silent and the sound joins it later.
    const sound = page.speaker.start(page.clock);
    // The audio is given up on at once where its context is still not running a moment after
    // the click (Firefox with no output device): the presenter starts silent.
    const audio = audioOrNot(sound);
    try {
      const compiled = await wasmModule;
      if (page.speaker.node) await audio;
      if (typeof createVsf !== 'function') throw new StartError('missing', { file: 'vsf.js' });
      if (page.state !== 'starting') return;
      page.state = 'running';
      await createVsf({
        vsfHost: host,
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance), fail);
          return {};
        },
        print: () => {},
        printErr: (text) => console.warn(text),
        onAbort: (what) => fail(new Error('the presenter stopped: ' + what)),
      });
    } catch (e) {
      fail(e);
    }
  }

  // The end shows once the terminal has parsed the presenter's last writes (the sign-off and
  // the cursor where it leaves it).
  function ended(code) {
    page.host.done = true;
    term.write('', () => showEnd(code));
  }
  function showEnd(code) {
    page.state = 'ended';
    page.exitCode = code;
    page.marks.ended = performance.now();
    el('exit-code').textContent = String(code);
    el('ended').hidden = false;
  }

  function restart() {
    if (page.state !== 'ended') return;
    page.state = 'card';
    start();
  }

  // A click anywhere but on a control gives the keyboard back to the screen.
  document.addEventListener('mousedown', (e) => {
    if (page.state !== 'running' && page.state !== 'starting') return;
    if (e.target.closest('button, a, input, textarea, select')) return;
    e.preventDefault();
    term.focus();
  });

  openTerminal();
  page.marks.opened = performance.now();
  // For the tests: every screen xterm.js has parsed, by its hash, with the presenter's time (and
  // that of the frame that paints it).
  if (page.trace) {
    page.screens = [];
    page.cspViolations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      page.cspViolations.push(e.violatedDirective + ' ' + e.blockedURI));
    term.onWriteParsed(() => {
      const h = vsfCells.hash(vsfCells.terminalKeys(term));
      const last = page.screens[page.screens.length - 1];
      if (!last || last.hash !== h) {
        const screen = { hash: h, at: page.clock.now(), shown: -1 };
        page.screens.push(screen);
        // The animation frame that paints it.
        requestAnimationFrame(() => { screen.shown = page.clock.now(); });
      }
    });
  }
  term.onData((text) => {
    if ((page.state === 'running' || page.state === 'starting') && page.host) page.host.type(text);
    else if (page.state === 'card') start();
  });
  el('restart').addEventListener('click', restart);
  // A speaker that could not be set up (its module or its worklet missing, no audio at all):
  // the toggle says so instead of offering a sound that never comes.
  function noSound() {
    const b = el('mute');
    b.textContent = 'No sound';
    b.disabled = true;
    b.removeAttribute('aria-pressed');
    b.title = 'The page could not set up its sound (speaker.wasm, speaker-worklet.js or audio in this browser)';
  }
  el('mute').addEventListener('click', () => {
    const off = !page.speaker.muted;
    page.speaker.mute(off);
    // A toggle named for what it turns on: pressed while the sound is on.
    el('mute').setAttribute('aria-pressed', String(!off));
    el('mute').title = off ? 'The sound is off' : 'The sound is on';
    if (page.state === 'running') term.focus();
  });
  for (const b of el('touch-keys').querySelectorAll('button')) {
    // A touch key never takes the keyboard from the screen (a hardware key would press it again).
    b.addEventListener('mousedown', (e) => e.preventDefault());
    b.addEventListener('click', (e) => {
      e.preventDefault();
      if (document.activeElement === b) term.focus();
      if (page.state === 'running' && page.host) page.host.type(b.dataset.keys);
      else if (page.state === 'card') start();
    });
  }
  window.addEventListener('resize', fit);
  const fontLimit = new Promise((resolve) => setTimeout(resolve, FONT_LIMIT_MS));
  Promise.race([document.fonts.load('16px "VSF Mono"'), fontLimit]).catch(() => {}).then(() => {
    term.options.fontFamily = '"VSF Mono", monospace';
    fit();
    page.marks.ready = performance.now();
    if (page.state === 'failed') return;
    showCard();
  });
})();
