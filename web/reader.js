// What a screen reader says, read from the cells the presenter draws and from nothing else: a
// new screen by its first text, a menu by its highlighted label and place ("2 of 3"), a key
// prompt once, all in one polite live region; and the screen as plain text, without its box
// lines, for reading at leisure. xterm.js's own rows stay as they are for reading by row; its
// assertive live region, which would read every box character written, is silenced.
(function (root) {
  'use strict';
  const COLUMNS = 80;
  const ROWS = 25;
  const BLACK = 0x000000;
  const LIGHT_GREY = 0xaaaaaa;
  const YELLOW = 0xffff55;
  const MARKER = '\u25a0';
  // A pause in the writes this long ends a screen's drawing; a screen that never pauses (an
  // animation) is read at least this often.
  const SETTLE_MS = 80;
  const MOST_MS = 400;
  const SAID_KEPT = 64;

  // Box lines, blocks and shades (and the squares around captions) separate texts.
  function separator(ch) {
    const c = ch.codePointAt(0);
    return (c >= 0x2500 && c <= 0x259f) || ch === MARKER;
  }
  const halfBlock = (ch) => ch === '\u258c' || ch === '\u2590';

  // Text spaced out letter by letter ("C r o s s"), its words three or more blanks apart.
  function unspaced(parts) {
    if (!parts.every((p) => p.length >= 3 && /^\S( \S)+$/.test(p))) return null;
    return parts.map((p) => p.replace(/ /g, '')).join(' ');
  }

  // One row's texts: runs of cells between separators, split where three blanks stand, with
  // the column each starts at and whether it shows in yellow on black.
  function rowTexts(cells, row) {
    const out = [];
    let run = [];
    let sep = '';
    const flush = () => {
      const text = run.map((c) => c.ch).join('');
      if (text.trim()) {
        const parts = [];
        const re = /\S+(?: {1,2}\S+)*/g;
        let m;
        while ((m = re.exec(text))) parts.push({ text: m[0], at: m.index });
        const joined = unspaced(parts.map((p) => p.text));
        const pieces = joined ? [{ text: joined, at: parts[0].at }] : parts;
        for (const p of pieces) {
          const own = run.slice(p.at, p.at + p.text.length);
          out.push({
            text: p.text, column: run[p.at].column, row,
            yellow: own.some((c) => c.ch !== ' ' && c.fg === YELLOW && c.bg === BLACK),
            after: out.length && sep.trim() && [...sep.trim()].every(halfBlock) ? ': ' : '; ',
          });
          sep = '';
        }
      }
      run = [];
    };
    for (let x = 0; x < COLUMNS; x++) {
      const [ch0, fg, bg] = cells[row * COLUMNS + x];
      const ch = ch0 === '' || fg === bg ? ' ' : ch0;
      if (separator(ch)) {
        flush();
        sep += ch;
      } else {
        if (!run.length && ch === ' ') {
          sep += ch;
          continue;
        }
        run.push({ ch, fg, bg, column: x });
      }
    }
    flush();
    return out;
  }

  // The screen read: its texts in reading order, its menu (the labels beside the marker
  // squares on light grey, the highlighted one the yellow label) and its prompt (yellow text
  // that is no menu label).
  function read(cells) {
    const rows = [];
    const markers = [];
    for (let y = 0; y < ROWS; y++) {
      rows.push(rowTexts(cells, y));
      for (let x = 0; x < COLUMNS; x++) {
        const [ch, , bg] = cells[y * COLUMNS + x];
        if (ch === MARKER && bg === LIGHT_GREY) markers.push({ row: y, column: x });
      }
    }
    let menu = null;
    const labels = new Set();
    if (markers.length >= 2) {
      const items = [];
      markers.forEach((m, i) => {
        const next = markers[i + 1] && markers[i + 1].row === m.row ? markers[i + 1].column : COLUMNS;
        const label = rows[m.row].find((t) => t.column > m.column && t.column < next);
        if (label) {
          items.push(label);
          labels.add(label);
        }
      });
      const selected = items.findIndex((t) => t.yellow);
      if (items.length >= 2) menu = { items: items.map((t) => t.text), selected };
    }
    const texts = rows.flat().filter((t) => !labels.has(t));
    const prompt = texts.filter((t) => t.yellow).map((t) => t.text).join(' ') || null;
    const lines = rows.map((r) => r.map((t, i) => (i ? t.after : '') + t.text).join(''));
    return { texts: texts.filter((t) => !t.yellow).map((t) => t.text), menu, prompt, lines };
  }

  // The cells of an xterm.js terminal as [glyph, fg, bg].
  function terminalCells(term) {
    const buffer = term.buffer.active;
    const out = [];
    let cell;
    for (let y = 0; y < ROWS; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      for (let x = 0; x < COLUMNS; x++) {
        cell = line && line.getCell(x, cell);
        if (!cell) {
          out.push([' ', LIGHT_GREY, BLACK]);
          continue;
        }
        let fg = cell.isFgRGB() ? cell.getFgColor() : LIGHT_GREY;
        let bg = cell.isBgRGB() ? cell.getBgColor() : BLACK;
        if (cell.isInverse()) [fg, bg] = [bg, fg];
        out.push([cell.getChars(), fg, bg]);
      }
    }
    return out;
  }

  // What changed since the last reading, as what to say: the title of a new screen, the
  // menu's highlight when it moved or its menu is new, and a prompt the first time it shows on
  // its screen. A screen is new when most texts of the last reading are gone (a menu move or a
  // blinking prompt takes none away, a screen typed letter by letter only its last word); its
  // title is its first text that the screen before did not show, said once it reads the same
  // twice (a title typed letter by letter is said whole), and what follows it waits for it.
  class Announcer {
    constructor() {
      this.last = [];
      this.before = new Set();
      this.pending = false;
      this.candidate = null;
      this.menu = '';
      this.prompted = false;
    }

    next(screen) {
      const now = new Set(screen.texts);
      const gone = this.last.filter((t) => !now.has(t)).length;
      // A cleared screen is the new one's start, not a screen of its own.
      if (this.last.length ? gone * 2 > this.last.length : screen.texts.length > 0 && !this.pending) {
        this.before = new Set(this.last);
        this.pending = true;
        this.candidate = null;
        this.menu = '';
        this.prompted = false;
      }
      this.last = screen.texts;
      const parts = [];
      if (this.pending) {
        const fresh = screen.texts.filter((t) => !this.before.has(t));
        // A first text of a word or two letters ("an") says little alone.
        const title = fresh.length && fresh[0].length < 3 && fresh[1] ? `${fresh[0]} ${fresh[1]}` : fresh[0];
        if (!title || title !== this.candidate) {
          this.candidate = title || null;
          return '';
        }
        this.pending = false;
        parts.push(title);
      }
      const m = screen.menu;
      const menu = m && m.selected >= 0 ? `${m.items[m.selected]}, ${m.selected + 1} of ${m.items.length}` : '';
      const menuKey = m ? m.items.join('|') + '#' + m.selected : '';
      if (menu && menuKey !== this.menu) parts.push(menu);
      this.menu = menuKey;
      if (screen.prompt && !this.prompted) {
        parts.push(screen.prompt);
        this.prompted = true;
      }
      return parts.join('. ');
    }
  }

  // The page's reader: xterm.js's screen read after the presenter's writes settle.
  class Reader {
    constructor(term, region, text) {
      this.term = term;
      this.region = region;
      this.text = text;
      this.announcer = new Announcer();
      this.said = [];  // the last announcements, for the tests
      this.lines = [];
      this.timer = 0;
      this.first = 0;
      this.paras = [];
      this.live = term.element.querySelector('.live-region');
      if (this.live) {
        this.live.setAttribute('aria-live', 'off');
        this.live.setAttribute('aria-hidden', 'true');
      }
      term.onWriteParsed(() => this.schedule());
    }

    schedule() {
      const now = performance.now();
      if (!this.timer) this.first = now;
      clearTimeout(this.timer);
      const wait = Math.max(0, Math.min(SETTLE_MS, this.first + MOST_MS - now));
      this.timer = setTimeout(() => {
        this.timer = 0;
        this.update();
      }, wait);
    }

    update() {
      // xterm.js's region gathers every character written, unread: it is kept empty.
      if (this.live && this.live.textContent) this.live.textContent = '';
      const screen = read(terminalCells(this.term));
      const words = this.announcer.next(screen);
      if (words) this.say(words);
      this.show(screen.lines);
      // A title read once is read again, also on a screen that writes nothing more.
      if (this.announcer.pending && !this.timer) this.schedule();
    }

    say(words) {
      this.region.textContent = words;
      this.said.push(words);
      if (this.said.length > SAID_KEPT) this.said.shift();
    }

    // The screen's text, a paragraph a row, blank rows left out.
    show(lines) {
      if (!this.text) return;
      const shown = lines.filter((l) => l);
      if (shown.join('\n') === this.lines.join('\n')) return;
      this.lines = shown;
      while (this.paras.length < shown.length) {
        const p = document.createElement('p');
        this.text.appendChild(p);
        this.paras.push(p);
      }
      this.paras.forEach((p, i) => {
        p.textContent = shown[i] || '';
        p.hidden = i >= shown.length;
      });
    }
  }

  root.VsfReader = { read, Announcer, Reader, terminalCells };
})(typeof window !== 'undefined' ? window : globalThis);
