// The fewest bytes that paint a screen anew on a terminal in an unknown state, with the screen
// encoder's repertoire and obligations: the yardstick its first paint is measured against.
//
// What every such paint must send, and what the floor therefore counts:
// - on each of the 25 rows, DECSWL (ESC # 5, 3 bytes): another program may have left it double
//   width, and erasing keeps a row's width;
// - each row erased in a background of its choice (EL from column 1, 3 bytes, or EL 2 from
//   elsewhere, 4), or every one of its cells written;
// - every cell that the erase did not already make right: its glyph in UTF-8 (a cell that shows
//   one colour only is one blank), or blank runs of one colour erased by ECH (then moved over)
//   or by EL to the row's end;
// - SGR wherever the pen must change, each change at its shortest: the changed parameters alone
//   or a reset (0) with what the cell needs after it, in the colour forms of the mode (a cell of
//   one colour needs its background only); the first SGR resets, as the pen is unknown;
// - every cursor move at its shortest of CUP, CHA, CR, CUU/CUD, LF (one row down where the
//   column is set anew after it, or stays 1: a terminal in newline mode returns the carriage),
//   CUF/CUB (only where nothing beyond ASCII was written since an absolute column, as a font
//   may draw any other glyph wide); the first move absolute, as the cursor is unknown.
//
// The floor is a shortest path over the pen and the cursor, cell by cell, for paints that write
// in reading order, in either of two orders of the erases: row by row, each erase just before
// the row's cells, or all rows erased first in one colour and the cells written after. A few
// choices that cannot pay are left out of the search (an ECH of part of a run, a row's erase
// from a column other than 1, its first cell to write or the one below the cursor), and states
// dearer than the best at the same place by more than two full pen changes are dropped. It is
// a greedy estimate of the true floor in that a paint could write its cells out of order (all
// of one colour first, say) to save SGR at the cost of moves, which these two leave out; the
// figures flag any frame the encoder sends in fewer bytes, as the floor would then be wrong.
// Cursor and erase sequences not listed above (VPA, ED, REP, scroll regions) are left out too,
// since the encoder does not use them: ED from the top left goes into the scrollback of some
// terminals, and REP is not known to every family the encoder writes to.
#pragma once

#include <cstddef>

#include "console/console.h"
#include "console/vt/screen_encoder.h"

namespace vsf::bench {

// The floor of a first paint of model's 25 rows in an 80x25 UTF-8 terminal with the traits'
// repertoire; the cursor hidden (parked at the bottom right) as the presenter's screens keep
// it. What the traits take away is taken from the floor too: without the background's erase
// every cell is written; without ECH blank runs are written or erased by EL to the row's end;
// without CHA columns are reached by CUP, CR or relative moves; with eight colours a bright
// foreground is bold (3N after 1, which only a reset ends) and a bright block is a glyph;
// without DECSWL rows keep their width; with autowrap on, the cursor is not known after a
// row's last column, and the terminal's last cell is pushed in by ICH (or left as it is).
std::size_t first_paint_floor(const ConsoleState& model, const TerminalTraits& traits);

// The floor of a frame that changes what the terminal shows (shown, in the model's cells) into
// model, from the pen and cursor the encoder knows the terminal to have: only the cells that
// do not already look right are written, under the same rules, and the rows keep their
// width. For frames whose cursor stays hidden.
std::size_t change_floor(const Screen& shown, const ScreenEncoder::Known& known,
                         const ConsoleState& model, const TerminalTraits& traits);

}  // namespace vsf::bench
