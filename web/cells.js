// The screen as a list of cell keys, the same for xterm.js's buffer and for the headless
// console's frames: a cell that shows only its background (a blank, or a glyph in its own
// background colour) is known by that colour alone, any other by its glyph and both colours.
(function (root) {
  'use strict';
  const COLUMNS = 80;
  const ROWS = 25;
  const DEFAULT_FG = 0xaaaaaa;
  const DEFAULT_BG = 0x000000;

  function cellKey(ch, fg, bg) {
    const hex = (v) => v.toString(16).padStart(6, '0');
    if (ch === '' || ch === ' ' || fg === bg) return ' /' + hex(bg);
    return ch + hex(fg) + '/' + hex(bg);
  }

  // The keys of an xterm.js terminal's visible screen.
  function terminalKeys(term) {
    const buffer = term.buffer.active;
    const keys = [];
    for (let y = 0; y < ROWS; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      for (let x = 0; x < COLUMNS; x++) {
        const cell = line && line.getCell(x);
        if (!cell) {
          keys.push(cellKey(' ', DEFAULT_FG, DEFAULT_BG));
          continue;
        }
        const fg = cell.isFgRGB() ? cell.getFgColor() : DEFAULT_FG;
        const bg = cell.isBgRGB() ? cell.getBgColor() : DEFAULT_BG;
        keys.push(cellKey(cell.getChars(), fg, bg));
      }
    }
    return keys;
  }

  // The keys of a headless frame: cells as [glyph, fg, bg] with RGB colours.
  function frameKeys(cells) {
    return cells.map(([ch, fg, bg]) => cellKey(ch, fg, bg));
  }

  // FNV-1a over the keys: the screen's identity in the page's trace.
  function hash(keys) {
    let h = 0x811c9dc5;
    for (const k of keys) {
      for (let i = 0; i < k.length; i++) {
        h ^= k.charCodeAt(i);
        h = Math.imul(h, 0x01000193) >>> 0;
      }
      h ^= 0x7c;
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return h;
  }

  // Where two key lists differ, as "(column,row) expected / shown" lines.
  function differences(expected, shown, limit = 12) {
    const out = [];
    for (let i = 0; i < expected.length && out.length < limit; i++) {
      if (expected[i] !== shown[i]) {
        out.push(`(${(i % COLUMNS) + 1},${Math.floor(i / COLUMNS) + 1}) ` +
                 `expected ${JSON.stringify(expected[i])} shown ${JSON.stringify(shown[i])}`);
      }
    }
    return out.join('\n');
  }

  root.vsfCells = { COLUMNS, ROWS, cellKey, terminalKeys, frameKeys, hash, differences };
})(typeof window !== 'undefined' ? window : globalThis);
