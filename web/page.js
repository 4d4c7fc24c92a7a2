// The page: the terminal, its size, the start card, the end of a run and its restart, the mute
// button and the touch keys.
(function () {
  'use strict';
  const { Clock, Speaker, Host, preloadPrograms } = window.VsfHost;
  const el = (id) => document.getElementById(id);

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
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
  });

  const page = {
    term,
    clock: new Clock(),
    speaker: new Speaker(),
    host: null,
    state: 'card',  // card, starting, running, ended
    renderer: 'dom',
    exitCode: null,
    starts: 0,
    trace: /[?&]trace\b/.test(location.search),
    marks: { scriptStart: performance.now() },
  };
  window.vsfPage = page;

  // The presenter's module, compiled once and instantiated for every run.
  const wasmModule = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch('vsf.wasm'))
    : fetch('vsf.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));

  // Box lines and blocks join when the renderer draws them itself: WebGL does, the DOM
  // renderer (the fall-back) takes them from the font.
  function openTerminal() {
    term.open(el('terminal'));
    try {
      const webgl = new WebglAddon.WebglAddon();
      webgl.onContextLoss(() => webgl.dispose());
      term.loadAddon(webgl);
      page.renderer = 'webgl';
    } catch (e) {
      console.warn('WebGL renderer not available:', e);
    }
  }

  // The largest font size at which 80x25 cells fit the window, less the bar below.
  function fit() {
    const bar = el('bar').offsetHeight + el('touch-keys').offsetHeight + 8;
    const width = window.innerWidth - 8;
    const height = window.innerHeight - bar;
    const screen = term.element.querySelector('.xterm-screen');
    for (let i = 0; i < 3; i++) {
      const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
      const size = Math.max(6, Math.floor(term.options.fontSize * scale));
      if (size === term.options.fontSize) break;
      term.options.fontSize = size;
    }
    while (term.options.fontSize > 6 &&
           (screen.offsetWidth > width || screen.offsetHeight > height)) {
      term.options.fontSize -= 1;
    }
    el('stage').style.setProperty('--screen-width', screen.offsetWidth + 'px');
  }

  function showCard() {
    page.state = 'card';
    el('card').hidden = false;
    el('card').focus();
  }

  async function start() {
    if (page.state !== 'card') return;
    page.state = 'starting';
    page.marks.start = performance.now();
    el('card').hidden = true;
    el('ended').hidden = true;
    term.reset();
    term.focus();
    await page.speaker.start(page.clock);
    const host = new Host(term, page.clock, page.speaker, {
      ended: (code) => ended(code),
      programStarted: () => {},
      programEnded: () => term.focus(),
    });
    if (page.trace) host.trace = { tones: [], sleeps: [], woke: [] };
    page.host = host;
    page.exitCode = null;
    page.starts += 1;
    const compiled = await wasmModule;
    page.state = 'running';
    createVsf({
      vsfHost: host,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
        return {};
      },
      print: () => {},
      printErr: (text) => console.warn(text),
      onAbort: (what) => console.error('presenter aborted:', what),
    });
  }

  function ended(code) {
    page.host.done = true;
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

  openTerminal();
  page.marks.opened = performance.now();
  // For the tests: every screen xterm.js has parsed, by its hash, with the presenter's time.
  if (page.trace) {
    page.screens = [];
    page.cspViolations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      page.cspViolations.push(e.violatedDirective + ' ' + e.blockedURI));
    term.onWriteParsed(() => {
      const h = vsfCells.hash(vsfCells.terminalKeys(term));
      const last = page.screens[page.screens.length - 1];
      if (!last || last.hash !== h) page.screens.push({ hash: h, at: page.clock.now() });
    });
  }
  term.onData((text) => {
    if (page.state === 'running' && page.host) page.host.type(text);
    else if (page.state === 'card') start();
  });
  el('card').addEventListener('click', start);
  el('card').addEventListener('keydown', (e) => {
    e.preventDefault();
    start();
  });
  el('restart').addEventListener('click', restart);
  el('mute').addEventListener('click', () => {
    const on = !page.speaker.muted;
    page.speaker.mute(on);
    el('mute').textContent = on ? 'Sound off' : 'Sound on';
    el('mute').setAttribute('aria-pressed', String(on));
    term.focus();
  });
  for (const b of el('touch-keys').querySelectorAll('button')) {
    b.addEventListener('click', (e) => {
      e.preventDefault();
      if (page.state === 'running' && page.host) page.host.type(b.dataset.keys);
      else if (page.state === 'card') start();
    });
  }
  window.addEventListener('resize', fit);
  document.fonts.load('16px "VSF Mono"').then(() => {
    term.options.fontFamily = '"VSF Mono", monospace';
    fit();
    page.marks.ready = performance.now();
    showCard();
    page.speaker.prepare();
    preloadPrograms();
  });
})();
