// The start card from the first paint on, the keyboard's split between the browser and the
// screen, and the check that every script of the start has come. This small script runs as soon
// as the card is parsed, long before the terminal library has loaded on a slow link: a key or a
// click on the card is kept, and the keys typed after it, so that the page starts with them once
// it is ready.
(function (root) {
  'use strict';
  document.getElementById('unloaded').hidden = true;  // a script has come

  // Keys the presenter never reads go to the browser: Tab and Shift-Tab (to reach the buttons
  // around the screen), the function keys (reload, full screen, developer tools, caret
  // browsing) and every Ctrl, Meta or Ctrl-Shift chord (reload, find, tabs, windows, developer
  // tools), except the Ctrl chords whose code the presenter acts on: Ctrl-C (Ctrl-Break to the
  // presenter and the solver), Ctrl-P (16, which quits like Alt-Q), Ctrl-M (13, Enter) and
  // Ctrl-[ (27, Esc). Alt chords stay with the screen: Alt-X and Alt-Q quit.
  const SCREEN_CTRL = new Set(['c', 'p', 'm', '[']);
  function browserKey(e) {
    if (e.key === 'Tab') return true;
    if (/^F([1-9]|1[0-9]|2[0-4])$/.test(e.key)) return true;
    if (e.metaKey) return true;
    if (e.ctrlKey && !e.altKey) return e.shiftKey || !SCREEN_CTRL.has(e.key.toLowerCase());
    return false;
  }

  // What a key sends on the terminal, for the keys typed before the terminal is there; null for
  // keys that send nothing (modifiers on their own, dead keys).
  const named = {
    Escape: '\x1b', Enter: '\r', Backspace: '\x7f', ArrowUp: '\x1b[A', ArrowDown: '\x1b[B',
    ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D', Home: '\x1b[H', End: '\x1b[F',
  };
  function keyBytes(e) {
    let text = named[e.key];
    if (text === undefined && e.key.length === 1) {
      text = e.ctrlKey && /^[a-z[]$/i.test(e.key) ? String.fromCharCode(e.key.toUpperCase().charCodeAt(0) - 64)
                                                   : e.key;
    }
    if (text === undefined) return null;
    return e.altKey ? '\x1b' + text : text;
  }

  const touch = root.matchMedia && root.matchMedia('(hover: none) and (pointer: coarse)').matches;
  const early = {
    touch,
    wanted: false,   // the visitor asked for the start before the page was ready
    keys: [],        // what they typed after that, in order
    start: null,     // set by the page once it can start
  };
  // The scripts of the start, each by the name it leaves on the page, in the order they run.
  const SCRIPTS = [
    ['styles.js', 'vsfStyles'], ['xterm/xterm.js', 'Terminal'], ['programs.js', 'vsfPrograms'],
    ['cells.js', 'vsfCells'], ['grid.js', 'VsfGrid'], ['reader.js', 'VsfReader'],
    ['host.js', 'VsfHost'], ['vsf.js', 'createVsf'],
    ['page.js', 'vsfPage'],
  ];
  // What a visitor can do about a file that did not come.
  const advice = {
    missing: (file) => `A file of the site is missing on the server: ${file}. Serve the whole ` +
      'site folder as the build made it, and reload the page.',
    other: (file) => `The server answers ${file} with another file (a web page, as a host's ` +
      'fallback for unknown addresses gives). Serve the whole site folder as the build made ' +
      `it, with ${file} in its place, and reload the page.`,
    network: (file) => `The page could not load ${file} from the server. Check the connection ` +
      'and reload the page.',
    file: () => 'This copy of the page cannot load its files from a folder on disk. Open vsf.html, ' +
      'which holds everything, or serve this folder over http (for instance: ' +
      'python3 -m http.server) and open it from there.',
    policy: (file, directive) => `The server's Content-Security-Policy blocks ${file} ` +
      `(${directive.name}). Allow ${directive.source} in ${directive.allow}, or serve the ` +
      'site without that header.',
  };
  // A file's address as the page names it (with the version of its content in the query).
  function address(file) {
    for (const e of document.querySelectorAll('script[src], link[href]')) {
      const ref = e.getAttribute(e.src ? 'src' : 'href');
      if (ref.replace(/\?.*$/, '') === file) return ref;
    }
    return file;
  }
  // Why a file did not come, asked of the server: 'missing' (an error status), 'other' (a web
  // page where a script or a module belongs), 'network', 'file', or 'policy' when the server
  // has it and the browser refused it.
  async function diagnose(file) {
    if (root.location.protocol === 'file:') return 'file';
    let response;
    try {
      response = await fetch(address(file), { method: 'HEAD', cache: 'no-store' });
    } catch (e) {
      return 'network';
    }
    if (!response.ok) return 'missing';
    if (!/\.html$/.test(file) && /^text\/html/i.test(response.headers.get('Content-Type') || '')) return 'other';
    return 'policy';
  }
  // The directive a policy refused something by, and what to allow in it: the policy's own
  // directive for it if it has one, else the one it falls back to.
  function refusedBy(violation) {
    const name = violation.effectiveDirective || violation.violatedDirective || 'default-src';
    const policy = (violation.originalPolicy || '').split(';').map((d) => d.trim().split(/\s+/)[0]);
    const base = name.replace(/-(elem|attr)$/, '');
    const allow = [name, base, 'default-src'].find((d) => policy.includes(d)) || base;
    const uri = violation.blockedURI || '';
    const source = uri === 'wasm-eval' || uri === 'eval' ? "'wasm-unsafe-eval'"
      : uri === 'inline' ? "'unsafe-inline'" : /^data:/.test(uri) ? 'data:' : "'self'";
    return { name, allow, source };
  }

  const failed = { shown: false, kind: '' };
  // The message that ends a start: the card and the bar go, the message stays.
  // A refusal by the policy is the cause of the lost fetch it comes with (its report comes a
  // little after the fetch's failure), so its message replaces that one.
  function showFailure(kind, text) {
    if (failed.shown && !(kind === 'policy' && failed.kind === 'network')) return;
    failed.shown = true;
    failed.kind = kind;
    for (const id of ['card', 'bar']) {
      const e = document.getElementById(id);
      if (e) e.hidden = true;
    }
    const message = document.getElementById('message');
    message.textContent = text;
    message.hidden = false;
    if (root.vsfPage && root.vsfPage.failed) root.vsfPage.failed(kind);
  }
  async function fileFailed(file) {
    if (failed.checking) return;
    failed.checking = true;
    const kind = await diagnose(file);
    showFailure(kind, advice[kind](file, kind === 'policy' ? policyFor(file) : null));
  }
  // Files a policy refused, as the browser reported them (its own files: the icon and the
  // sound are not the start's).
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    if (e.disposition === 'report') return;
    violations.push(e);
    if (/^img-src/.test(e.effectiveDirective || '')) return;
    const uri = e.blockedURI || '';
    if (/speaker/.test(uri)) return;
    const file = /^https?:|^file:/.test(uri) ? new URL(uri).pathname.replace(/^.*\/(?=(xterm|fonts)\/)|^.*\//, '')
      : uri === 'inline' ? 'an inline style or script' : uri;
    if (uri === 'wasm-eval' || uri === 'eval') return;  // the module's compile says so itself
    showFailure('policy', advice.policy(file, refusedBy(e)));
  });
  function policyFor(file) {
    const v = violations.find((e) => (e.blockedURI || '').endsWith(file));
    if (v) return refusedBy(v);
    // Refused before this script could listen: a style sheet of the head.
    const directive = /\.css$/.test(file) ? 'style-src' : 'script-src';
    return { name: directive + '-elem', allow: directive, source: "'self'" };
  }
  // The first script of the start that has not run (null when all have).
  function missingScript(upTo) {
    for (const [file, name] of SCRIPTS) {
      if (file === upTo) return null;
      if (root[name] === undefined) return file;
    }
    return null;
  }
  // Called by the page before it starts: false after a script before it did not come (the
  // message then says which).
  function scriptsHere() {
    const file = missingScript('page.js') || missingSheet();
    if (file) fileFailed(file);
    return !file;
  }
  // The style sheets have come, or failed, before the deferred scripts run; one that failed is
  // missing or empty (Chromium keeps an empty sheet for a refused one).
  function missingSheet() {
    for (const link of document.querySelectorAll('link[rel="stylesheet"]')) {
      let rules = 0;
      try {
        rules = link.sheet ? link.sheet.cssRules.length : 0;
      } catch (e) {
        // Chromium hides a refused sheet's rules as though it came from elsewhere; a sheet from
        // disk is always hidden so.
        rules = root.location.protocol === 'file:' || new URL(link.href).origin !== root.location.origin ? 1 : 0;
      }
      if (rules === 0) return link.getAttribute('href').replace(/\?.*$/, '');
    }
    return null;
  }
  document.addEventListener('DOMContentLoaded', () => {
    const file = missingScript(null) || missingSheet();
    if (file) fileFailed(file);
  });

  root.vsfCard = { browserKey, keyBytes, early, scriptsHere, showFailure, advice, diagnose, failed };

  const card = document.getElementById('card');
  if (!card) return;
  if (touch) card.textContent = 'Tap to start';
  function ask() {
    if (early.start) {
      early.start();
    } else if (!early.wanted) {
      early.wanted = true;
      card.textContent = 'Starting...';
    }
  }
  card.addEventListener('click', ask);
  card.addEventListener('keydown', (e) => {
    if (browserKey(e) || e.isComposing) return;
    if (early.wanted && !early.start) {
      const bytes = keyBytes(e);
      if (bytes !== null) early.keys.push(bytes);
      e.preventDefault();
      return;
    }
    if (keyBytes(e) === null) return;  // Shift, Alt or Ctrl held on its own
    e.preventDefault();
    ask();
  });
  card.focus({ preventScroll: true });
})(window);
