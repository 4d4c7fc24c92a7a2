// The start card from the first paint on, and the keyboard's split between the browser and the
// screen. This small script runs as soon as the card is parsed, long before the terminal library
// has loaded on a slow link: a key or a click on the card is kept, and the keys typed after it,
// so that the page starts with them once it is ready.
(function (root) {
  'use strict';

  // Keys the presenter never reads go to the browser: Tab and Shift-Tab (to reach the buttons
  // around the screen), the function keys (reload, full screen, developer tools, caret
  // browsing) and every Ctrl, Meta or Ctrl-Shift chord (reload, find, tabs, windows, developer
  // tools), except Ctrl-C, which is Ctrl-Break to the presenter and the solver. Alt chords stay
  // with the screen: Alt-X and Alt-Q quit.
  function browserKey(e) {
    if (e.key === 'Tab') return true;
    if (/^F([1-9]|1[0-9]|2[0-4])$/.test(e.key)) return true;
    if (e.metaKey) return true;
    if (e.ctrlKey && !e.altKey) return !(e.key === 'c' || e.key === 'C') || e.shiftKey;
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
      text = e.ctrlKey && /^[a-z]$/i.test(e.key) ? String.fromCharCode(e.key.toUpperCase().charCodeAt(0) - 64)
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
  root.vsfCard = { browserKey, keyBytes, early };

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
