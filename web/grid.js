// Box lines, blocks and shades drawn by the page, on a canvas over xterm.js's DOM renderer: a
// font's glyphs for them stop short of the cell (seams between rows), so every such cell is
// painted here instead, on whole device pixels, and neighbours meet exactly. The renderer
// draws the rest of the screen (text, backgrounds, the cursor) below.
(function (root) {
  'use strict';

  // The arms of a box-drawing character: up, right, down, left; 1 single, 2 double.
  const BOX = {
    0x2500: '0101', 0x2502: '1010', 0x250c: '0110', 0x2510: '0011', 0x2514: '1100',
    0x2518: '1001', 0x251c: '1110', 0x2524: '1011', 0x252c: '0111', 0x2534: '1101',
    0x253c: '1111', 0x2550: '0202', 0x2551: '2020', 0x2552: '0210', 0x2553: '0120',
    0x2554: '0220', 0x2555: '0012', 0x2556: '0021', 0x2557: '0022', 0x2558: '1200',
    0x2559: '2100', 0x255a: '2200', 0x255b: '1002', 0x255c: '2001', 0x255d: '2002',
    0x255e: '1210', 0x255f: '2120', 0x2560: '2220', 0x2561: '1012', 0x2562: '2021',
    0x2563: '2022', 0x2564: '0212', 0x2565: '0121', 0x2566: '0222', 0x2567: '1202',
    0x2568: '2101', 0x2569: '2202', 0x256a: '1212', 0x256b: '2121', 0x256c: '2222',
  };
  // Blocks as the part of the cell they fill: [left, top, right, bottom] in halves.
  const BLOCKS = { 0x2588: [0, 0, 2, 2], 0x2580: [0, 0, 2, 1], 0x2584: [0, 1, 2, 2],
                   0x258c: [0, 0, 1, 2], 0x2590: [1, 0, 2, 2] };
  // Shades as the device pixels of a 2x2 tile in the foreground colour.
  const SHADES = { 0x2591: [1, 0, 0, 0], 0x2592: [1, 0, 0, 1], 0x2593: [1, 1, 1, 0] };

  function drawn(code) {
    return code in BOX || code in BLOCKS || code in SHADES;
  }

  class Grid {
    constructor(term, host) {
      this.term = term;
      this.canvas = document.createElement('canvas');
      this.canvas.className = 'vsf-grid';
      this.canvas.setAttribute('aria-hidden', 'true');
      host.appendChild(this.canvas);
      this.g = this.canvas.getContext('2d');
      this.patterns = new Map();
      this.size = '';
      this.cellRecord = undefined;
      this.painted = new Array(term.rows).fill(true);
      term.onRender(({ start, end }) => this.draw(start, end));
    }

    // The cells' edges in device pixels, from the screen's size: measured again only when the
    // font size or the pixel ratio has changed (a measure forces the browser to lay the page
    // out, which at every frame would cost Firefox more than the drawing).
    layout() {
      const ratio = root.devicePixelRatio || 1;
      const size = `${this.term.options.fontSize}@${ratio}:${this.term.cols}x${this.term.rows}`;
      if (size === this.size) return false;
      this.size = size;
      const screen = this.term.element.querySelector('.xterm-screen');
      const box = screen.getBoundingClientRect();
      // Whole device pixels, one to one: a canvas stretched over a box a fraction of a pixel
      // larger or smaller than its backing is resampled, and its lines blur.
      this.canvas.width = Math.round(box.width * ratio);
      this.canvas.height = Math.round(box.height * ratio);
      this.canvas.style.width = this.canvas.width / ratio + 'px';
      this.canvas.style.height = this.canvas.height / ratio + 'px';
      const cols = this.term.cols;
      const rows = this.term.rows;
      this.xs = Array.from({ length: cols + 1 }, (_, i) => Math.round((i * this.canvas.width) / cols));
      // The rows' edges where the renderer's rows have them: a row is a whole number of device
      // pixels that the browser may lay out a fraction shorter (19.33 CSS pixels at 1.5), so
      // its edges drift from an even split, and a line drawn on an even split would leave a
      // seam beside the renderer's own cells.
      const lines = screen.querySelector('.xterm-rows');
      const edge = (i) => {
        const row = lines && lines.children[Math.min(i, rows - 1)];
        if (!row) return Math.round((i * this.canvas.height) / rows);
        const r = row.getBoundingClientRect();
        return Math.round(((i < rows ? r.top : r.bottom) - box.top) * ratio);
      };
      this.ys = Array.from({ length: rows + 1 }, (_, i) => Math.max(0, Math.min(this.canvas.height, edge(i))));
      const cellHeight = this.canvas.height / rows;
      this.thick = Math.max(1, Math.round(cellHeight / 20));
      this.gap = Math.max(this.thick + 1, Math.round(this.canvas.width / cols / 5));
      this.patterns.clear();
      this.painted.fill(true);
      return true;
    }

    draw(start, end) {
      if (this.layout()) {
        start = 0;
        end = this.term.rows - 1;
      }
      const buffer = this.term.buffer.active;
      const g = this.g;
      // One cell record for every read, and no strings made per cell: the drawing leaves the
      // garbage collector nothing to do (its pauses would hold the presenter's timers up).
      for (let y = start; y <= end; y++) {
        const top = this.ys[y];
        const bottom = this.ys[y + 1];
        if (this.painted[y]) g.clearRect(0, top, this.canvas.width, bottom - top);
        this.painted[y] = false;
        const line = buffer.getLine(buffer.viewportY + y);
        if (!line) continue;
        for (let x = 0; x < this.term.cols; x++) {
          const cell = line.getCell(x, this.cellRecord);
          if (!cell) continue;
          this.cellRecord = cell;
          const code = cell.getCode();
          if (code < 0x2500 || !drawn(code)) continue;
          let fg = cell.isFgRGB() ? cell.getFgColor() : 0xaaaaaa;
          let bg = cell.isBgRGB() ? cell.getBgColor() : 0x000000;
          if (cell.isInverse()) [fg, bg] = [bg, fg];
          this.painted[y] = true;
          this.paint(code, this.xs[x], top, this.xs[x + 1], bottom, css(fg), css(bg));
        }
      }
    }

    paint(code, x0, y0, x1, y1, fg, bg) {
      const g = this.g;
      g.fillStyle = bg;
      g.fillRect(x0, y0, x1 - x0, y1 - y0);
      if (code in BLOCKS) {
        const [l, t, r, b] = BLOCKS[code];
        const xm = x0 + Math.round((x1 - x0) / 2);
        const ym = y0 + Math.round((y1 - y0) / 2);
        const xAt = [x0, xm, x1];
        const yAt = [y0, ym, y1];
        g.fillStyle = fg;
        g.fillRect(xAt[l], yAt[t], xAt[r] - xAt[l], yAt[b] - yAt[t]);
      } else if (code in SHADES) {
        g.fillStyle = this.pattern(code, fg);
        g.fillRect(x0, y0, x1 - x0, y1 - y0);
      } else {
        this.box(BOX[code], x0, y0, x1, y1, fg);
      }
    }

    pattern(code, fg) {
      const key = code + fg;
      if (!this.patterns.has(key)) {
        const tile = document.createElement('canvas');
        tile.width = 2;
        tile.height = 2;
        const t = tile.getContext('2d');
        t.fillStyle = fg;
        SHADES[code].forEach((on, i) => { if (on) t.fillRect(i % 2, i >> 1, 1, 1); });
        this.patterns.set(key, this.g.createPattern(tile, 'repeat'));
      }
      return this.patterns.get(key);
    }

    // The lines of a box character. A single arm meets a crossing double pair at its near
    // line when the pair goes through, and runs across it when the pair ends here; a double
    // arm's lines turn at the inner or the outer corner of the pair they meet.
    box(arms, x0, y0, x1, y1, fg) {
      const [up, right, down, left] = [...arms].map(Number);
      const t = this.thick;
      const half = Math.floor(t / 2);
      const gap = this.gap;
      const cx = x0 + Math.floor((x1 - x0) / 2);
      const cy = y0 + Math.floor((y1 - y0) / 2);
      const g = this.g;
      g.fillStyle = fg;
      // Lines as rectangles from one centre coordinate to another, t thick, clipped to the cell.
      const h = (xa, xb, y) => {
        const a = Math.max(x0, Math.min(xa, xb) - half);
        const b = Math.min(x1, Math.max(xa, xb) - half + t);
        g.fillRect(a, y - half, b - a, t);
      };
      const v = (ya, yb, x) => {
        const a = Math.max(y0, Math.min(ya, yb) - half);
        const b = Math.min(y1, Math.max(ya, yb) - half + t);
        g.fillRect(x - half, a, t, b - a);
      };
      const vDouble = up === 2 || down === 2;
      const hDouble = left === 2 || right === 2;
      const vThrough = up === 2 && down === 2;
      const hThrough = left === 2 && right === 2;
      // Where a single arm starts: across the double pair it meets, or at its near line.
      const hStart = (side) => (!vDouble ? cx : vThrough ? cx + side * gap : cx - side * gap);
      const vStart = (side) => (!hDouble ? cy : hThrough ? cy + side * gap : cy - side * gap);
      if (right === 1) h(hStart(1), x1, cy);
      if (left === 1) h(x0, hStart(-1), cy);
      if (down === 1) v(vStart(1), y1, cx);
      if (up === 1) v(y0, vStart(-1), cx);
      // A double arm's two lines, each ending at the corner it turns at.
      const corner = (inner, outer, near, far) => (near ? inner : far ? outer : null);
      if (right === 2 || left === 2) {
        for (const side of [1, -1]) {
          const arm = side === 1 ? right : left;
          if (arm !== 2) continue;
          const edge = side === 1 ? x1 : x0;
          for (const line of [-1, 1]) {  // the upper and the lower line
            const near = line === -1 ? up === 2 : down === 2;
            const far = line === -1 ? down === 2 : up === 2;
            const end = corner(cx + side * gap, cx - side * gap, near, far);
            h(end === null ? cx : end, edge, cy + line * gap);
          }
        }
      }
      if (up === 2 || down === 2) {
        for (const side of [1, -1]) {
          const arm = side === 1 ? down : up;
          if (arm !== 2) continue;
          const edge = side === 1 ? y1 : y0;
          for (const line of [-1, 1]) {  // the left and the right line
            const near = line === -1 ? left === 2 : right === 2;
            const far = line === -1 ? right === 2 : left === 2;
            const end = corner(cy + side * gap, cy - side * gap, near, far);
            v(end === null ? cy : end, edge, cx + line * gap);
          }
        }
      }
    }
  }

  const colours = new Map();
  function css(rgb) {
    let name = colours.get(rgb);
    if (name === undefined) {
      name = '#' + rgb.toString(16).padStart(6, '0');
      colours.set(rgb, name);
    }
    return name;
  }

  root.VsfGrid = { Grid, drawn };
})(window);
