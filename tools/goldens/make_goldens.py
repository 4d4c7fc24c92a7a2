#!/usr/bin/env python3
"""Lays out the golden screens of tests/golden, cell by cell.

The .txt files are what the tests compare the presenter with; this script is how they were laid
out, a second drawing of each screen independent of the C++ one: it models an 80x25 text console
(pen colours, cursor, wrap, scroll, clear) and replays each screen's drawing steps. A foreground
of None means "not known from this screen's own script": blanks with it are written as '.'.
The release's own wordings and the emblem's letter shapes are read from the sources the
presenter is built from (screens/release_texts.h, draw/emblem.cpp), so that they have one home.

    make_goldens.py           writes tests/golden/*.txt
    make_goldens.py --check   writes nothing; fails, naming the files, unless tests/golden holds
                              exactly what it would write (a test of the build runs this)
"""

import os
import re
import sys

COLS, ROWS = 80, 25
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GOLDEN = os.path.join(ROOT, "tests", "golden")

# Code page 437 codes used by the screens, shown as Unicode.
GLYPH = {16: "►", 17: "◄", 24: "↑", 25: "↓", 179: "│", 191: "┐", 192: "└", 196: "─",
         217: "┘", 218: "┌", 219: "█", 221: "▌", 222: "▐", 254: "■"}



def read_source(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def release_texts():
    """The string_view constants of screens/release_texts.h, by name."""
    found = re.findall(r'constexpr std::string_view (\w+) =\s*"([^"\\]*)";',
                       read_source("screens/release_texts.h"))
    return dict(found)


def emblem_letters():
    """The rows of the letters in draw/emblem.cpp's emblem_letters, five per letter."""
    source = read_source("draw/emblem.cpp")
    table = re.search(r"emblem_letters\{\{(.*?)\}\};", source, re.S).group(1)
    rows = re.findall(r'"([# ]{7})"', table)
    assert len(rows) == 15, "three letters of five rows"
    return [rows[i:i + 5] for i in range(0, 15, 5)]


# The release's own wordings: the presenter's, read from where the presenter has them.
TEXTS = release_texts()
PRESENTER_NAME = TEXTS["presenter_name"]
GROUP_NAME = TEXTS["group_name"]
SIGN_OFF = TEXTS["sign_off_banner"]
MAIN_NOTICE = TEXTS["main_notice"]
COPYRIGHT_LINE = TEXTS["copyright_line"]
AUTHOR_LINE = TEXTS["author_line"]
CREDITS_NOTICE = TEXTS["credits_notice"]
TELEPHONE_LINE = TEXTS["telephone_line"]
EMBLEM_LETTERS = emblem_letters()
EMBLEM_LEFT = [26, 37, 48]

TITLE_MAIN = "   C r o s s r o a d l i n e     B i t f o r g e     H a u l e r s   "
TITLE_BAR = " C r o s s r o a d l i n e     B i t f o r g e     H a u l e r s "
assert len(TITLE_MAIN) == 69 and len(TITLE_BAR) == 65


class Console:
    def __init__(self):
        self.cells = [[[" ", None, 0] for _ in range(COLS)] for _ in range(ROWS)]
        self.fg = None
        self.bg = 0
        self.col, self.row = 1, 1

    # console operations
    def set_fg(self, c):
        self.fg = c

    def set_bg(self, c):
        self.bg = c

    def move(self, col, row):
        if 1 <= col <= COLS and 1 <= row <= ROWS:
            self.col, self.row = col, row

    def clear(self):
        for r in range(ROWS):
            for c in range(COLS):
                self.cells[r][c] = [" ", self.fg, self.bg]
        self.col, self.row = 1, 1

    def _down(self):
        self.row += 1
        if self.row > ROWS:
            self.cells.pop(0)
            self.cells.append([[" ", self.fg, self.bg] for _ in range(COLS)])
            self.row = ROWS

    def put(self, ch):
        if ch != " " and self.fg is None:
            raise ValueError("glyph written with an unknown foreground")
        self.cells[self.row - 1][self.col - 1] = [ch, self.fg, self.bg]
        self.col += 1
        if self.col > COLS:
            self.col = 1
            self._down()

    def text(self, s):
        for ch in s:
            self.put(ch)

    def glyph(self, code):
        self.put(GLYPH[code])

    def end_line(self):
        self.col = 1
        self._down()

    def line(self, col, row, s):
        """A line write of a text at a position."""
        self.move(col, row)
        self.text(s)
        self.end_line()

    def line_glyph(self, col, row, code):
        self.move(col, row)
        self.glyph(code)
        self.end_line()

    # reading the model
    def at(self, col, row):
        return self.cells[row - 1][col - 1]

    def golden(self, remarks):
        out = ["# " + r if r else "#" for r in remarks]
        out.append("glyphs:")
        for row in self.cells:
            out.append("".join(c[0] for c in row))
        out.append("foreground:")
        for row in self.cells:
            out.append("".join("." if c[1] is None else "%X" % c[1] for c in row))
        out.append("background:")
        for row in self.cells:
            out.append("".join(str(c[2]) for c in row))
        return "\n".join(out) + "\n"


class Draw:
    """The shared drawing record and the drawing primitives."""

    def __init__(self, con):
        self.con = con
        self.x = self.y = self.width = self.height = 0
        self.light = 15
        self.dark = 8
        self.fill = 219
        self.run_length = 0

    def run(self):
        self.con.move(self.x, self.y)
        for _ in range(self.run_length):
            self.con.glyph(self.fill & 0xFF)

    def _frame(self, light, dark):
        con, x, y, w, h = self.con, self.x, self.y, self.width, self.height
        con.set_fg(light)
        con.move(x, y)
        con.glyph(218)
        for _ in range(w):
            con.glyph(196)
        for i in range(1, h + 1):
            con.line_glyph(x, y + i, 179)
        con.set_fg(dark)
        con.line_glyph(x + w, y, 191)
        for i in range(1, h + 1):
            con.line_glyph(x + w, y + i, 179)
        con.move(x, y + h)
        con.set_fg(light)
        con.glyph(192)
        con.set_fg(dark)
        for _ in range(w - 1):
            con.glyph(196)
        con.glyph(217)
        con.end_line()

    def frame(self):
        self._frame(7, 8)

    def bevel(self):
        self.con.set_bg(7)
        self.light = min(self.light, 15)
        self.dark = min(self.dark, 15)
        self._frame(self.light, self.dark)

    def emblem(self, top, body, surround):
        con = self.con
        strips = []
        for r in range(5):
            for left, shape in zip(EMBLEM_LEFT, EMBLEM_LETTERS):
                row = shape[r]
                i = 0
                while i < 7:
                    if row[i] == "#":
                        j = i
                        while j < 7 and row[j] == "#":
                            j += 1
                        strips.append((top + r, left + i, left + j - 1))
                        i = j
                    else:
                        i += 1
        con.set_bg(body)
        for row, first, last in strips:
            con.line(first, row, " " * (last - first + 1))
        con.set_bg(surround)
        con.set_fg(15)
        for row, first, last in strips:
            con.line_glyph(first - 1, row, 222)
        con.set_fg(8)
        for row, first, last in strips:
            con.line_glyph(last + 1, row, 221)


# ---------------------------------------------------------------------------------------------
# Menus

MAIN_ITEMS = [(TEXTS["main_menu_about"], 13, 15, 11, 15, 10),
              (TEXTS["main_menu_solve"], 33, 15, 31, 15, 10),
              (TEXTS["main_menu_quit"], 53, 15, 51, 15, 12)]
ABOUT_ITEMS = [(TEXTS["about_menu_info"], 13, 11, 9, 11, 10),
               (TEXTS["about_menu_credits"], 14, 13, 9, 13, 10),
               (TEXTS["about_menu_abort"], 14, 15, 9, 15, 12)]


def draw_menu(con, items, selection):
    con.set_bg(0)
    for n, (label, lc, lr, mc, mr, hl) in enumerate(items, start=1):
        if n == selection:
            con.set_fg(14)
            marker = hl
        else:
            con.set_fg(8)
            marker = 8
        con.line(lc, lr, label)
        con.set_bg(7)
        con.set_fg(marker)
        con.line_glyph(mc, mr, 254)
        con.set_bg(0)
    con.move(80, 25)


# ---------------------------------------------------------------------------------------------
# Screens


def intro(con):
    d = Draw(con)
    con.set_bg(0)
    con.clear()
    con.move(38, 8)
    con.set_fg(8)
    con.line(38, 8, " an ")
    con.line(34, 16, "presentation")
    d.emblem(10, 7, 0)
    con.set_fg(8)
    con.set_bg(0)
    con.move(80, 25)


def main_screen(con):
    d = Draw(con)
    d.light, d.dark = 15, 8
    con.set_bg(7)
    con.clear()
    con.set_fg(7)
    d.x, d.y, d.run_length, d.fill = 3, 6, 74, 219
    for _ in range(3):
        d.run()
        d.y += 1
    d.x, d.y, d.height, d.width = 5, 6, 2, 70
    d.bevel()
    con.set_bg(7)
    con.line(3, 24, PRESENTER_NAME)
    con.line(69, 24, MAIN_NOTICE)
    con.set_fg(7)
    d.x, d.y, d.run_length, d.fill = 7, 12, 67, 219
    for _ in range(7):
        d.run()
        d.y += 1
    con.move(22, 18)
    con.set_fg(8)
    con.line(22, 18, "Use    or    Keys to Highlight Option")
    con.set_fg(15)
    con.move(26, 18)
    con.glyph(17)
    con.glyph(196)
    con.end_line()
    con.move(32, 18)
    con.glyph(196)
    con.glyph(16)
    con.end_line()
    con.set_fg(8)
    con.set_bg(7)
    con.line(6, 7, TITLE_MAIN)
    con.set_fg(15)
    for col, ch in ((9, "C"), (39, "B"), (59, "H")):
        con.line(col, 7, ch)
    d.x, d.y, d.height, d.width = 15, 9, 3, 50
    d.bevel()
    con.set_fg(0)
    con.line(30, 11, " Solve/SaveGame v1.0")
    con.set_fg(15)
    con.line(27, 10, " LANTERNS UNDER THE FROST ")
    for col in (13, 33, 53):
        con.line(col, 15, " " * 15)
    d.x, d.y, d.height, d.width = 9, 13, 4, 62
    d.bevel()


def about_screen(con):
    d = Draw(con)
    d.light, d.dark = 15, 8
    con.set_bg(0)
    con.clear()
    d.x, d.y, d.height, d.width = 5, 4, 2, 70
    d.frame()
    d.x, d.y, d.height, d.width = 5, 7, 12, 70
    d.frame()
    con.set_fg(7)
    con.line(8, 5, TITLE_BAR)
    con.set_fg(15)
    for col, ch in ((9, "C"), (39, "B"), (59, "H")):
        con.line(col, 5, ch)
    for row in range(8, 19):
        con.set_fg(7)
        d.x, d.y, d.fill, d.run_length = 7, row, 219, 67
        d.run()
    con.set_fg(15)
    for row in range(8, 19):
        con.line_glyph(6, row, 222)
    con.set_fg(8)
    for row in range(8, 19):
        con.line_glyph(74, row, 221)
    con.set_fg(0)
    d.x, d.fill, d.run_length = 11, 219, 15
    for row in (11, 13, 15):
        d.y = row
        d.run()
    d.light = 15
    d.x, d.y, d.height, d.width = 30, 8, 7, 40
    d.bevel()
    d.x, d.y, d.height, d.width = 30, 16, 2, 40
    d.bevel()
    con.set_fg(8)
    con.line(34, 10, " Versatile Screen Frontend v2.0 ")
    con.line(34, 13, COPYRIGHT_LINE)
    con.line(34, 14, GROUP_NAME)
    con.line(34, 17, AUTHOR_LINE)
    for row in (11, 13, 15):
        con.line_glyph(9, row, 254)
    con.set_bg(0)
    con.set_fg(8)
    for label, column, row, _, _, _ in ABOUT_ITEMS:
        con.line(column, row, label)
    con.move(22, 20)
    con.set_fg(8)
    con.line(22, 20, "Use   or   Keys to Highlight Option")
    con.set_fg(7)
    con.line_glyph(26, 20, 24)
    con.line_glyph(31, 20, 25)
    con.set_fg(7)


def release_info(con, prompt_showing):
    """prompt_showing None: the screen during the 200 ms pause after its clear."""
    d = Draw(con)
    con.set_bg(0)
    con.clear()
    if prompt_showing is None:
        return
    d.x, d.y, d.height, d.width = 5, 4, 2, 70
    d.frame()
    con.set_fg(7)
    con.line(8, 5, TITLE_BAR)
    con.set_fg(15)
    for col, ch in ((9, "C"), (39, "B"), (59, "H")):
        con.line(col, 5, ch)
    con.set_fg(7)
    con.move(29, 7)
    con.glyph(254)
    con.text(" Release Information ")
    con.glyph(254)
    con.end_line()
    con.move(32, 14)
    con.glyph(254)
    con.text(" Release Notes ")
    con.glyph(254)
    con.end_line()
    d.x, d.y, d.width, d.height = 5, 8, 34, 5
    d.frame()
    d.x, d.y, d.width, d.height = 41, 8, 34, 5
    d.frame()
    d.x, d.y, d.width, d.height = 5, 15, 70, 5
    d.frame()
    for row in range(9, 13):
        con.line_glyph(15, row, 221)
    con.set_fg(8)
    for row in range(9, 13):
        con.line_glyph(54, row, 221)
    left_captions = ["    Game", " Release", "    Type", "  Rating"]
    right_captions = [" Solved By", "  Released", "Disply/Snd", "Difficulty"]
    left_values = [" Lanterns Under Frost", " Solve/SaveGame ", " RPG/Adventure ",
                   " 6 - Average "]
    right_values = [" Quantum Badger ", " 12/15/92 ", " VGA 256/SB ", " 5 - Average "]
    for i, t in enumerate(left_captions):
        con.line(6, 9 + i, t)
    for i, t in enumerate(right_captions):
        con.line(43, 9 + i, t)
    con.set_fg(7)
    for i, t in enumerate(left_values):
        con.line(16, 9 + i, t)
    for i, t in enumerate(right_values):
        con.line(55, 9 + i, t)
    con.set_fg(8)
    notes = ["   Well this is one was full of bugs. There story line was good, but",
             " the actual game was poorly constructed. They could have made this ",
             " alot better but its still good enough to spend a couple hours to ",
             " solve. Although the endding was pretty disappointing. "]
    assert [len(n) for n in notes] == [68, 67, 66, 55]
    for i, t in enumerate(notes):
        con.line(6, 16 + i, t)
    # The key prompt at (25, 21).
    d.x, d.y, d.height, d.width = 25, 21, 2, 29
    d.frame()
    d.x, d.y = 27, 22
    con.set_bg(0)
    con.set_fg(14)
    con.line(27, 22, " Press Any Key to Proceed ")
    con.set_fg(0)
    con.move(80, 25)
    if prompt_showing is None:
        return
    if not prompt_showing:
        con.line(27, 22, " " * 26)
        con.move(80, 25)


LONG_LABELS = {16: " Senior Member                ", 17: " Programmer                  ",
               18: " Solver                       ", 19: " Documentation                 ",
               20: " Distribution                 "}
SHORT_LABELS = {16: " Senior Member              ", 17: " Programmer                ",
                18: " Solver                     ", 19: " Documentation               ",
                20: " Distribution               "}
# handle, columns of the letters, marker rows, suffixes, label set after the turn
MEMBERS = [
    ("Zarn Pel", [32, 34, 36, 38, 43, 45, 47], [16, 20, 18],
     [("- Founder ", 40, 16), ("- Head of Dept ", 33, 18)], SHORT_LABELS),
    ("Quantum Badger", list(range(26, 39, 2)) + list(range(43, 54, 2)), [16, 17, 18],
     [("- Founder ", 40, 16), ("- Head of Dept ", 38, 17)], LONG_LABELS),
    ("NightOwlet", list(range(31, 50, 2)), [16, 18], [("- Senior Staff", 33, 18)], SHORT_LABELS),
    ("Vagabond Albatross", list(range(22, 37, 2)) + list(range(42, 59, 2)), [17, 16], [],
     SHORT_LABELS),
    ("Tessaron PalVerm", list(range(24, 39, 2)) + list(range(43, 56, 2)), [16, 18], [],
     SHORT_LABELS),
    ("Deep Current", list(range(29, 36, 2)) + list(range(41, 54, 2)), [17, 20], [], SHORT_LABELS),
    ("StormPike", list(range(32, 49, 2)), [19], [], SHORT_LABELS),
    ("Lamplighter", list(range(30, 51, 2)), [20], [], SHORT_LABELS),
]
for _h, _cols, _m, _s, _l in MEMBERS:
    assert len(_h.replace(" ", "")) == len(_cols), _h


def credits(con, stop):
    """The credits up to a stop: 'motto' (the motto card standing), ('typed', k) (member k's
    handle just typed, as an Esc at its check leaves it), ('hold', k) (member k's markers
    flashed, during the hold), 'hq' (the headquarters card)."""
    d = Draw(con)  # light 15, dark 8 as the about screen left them
    con.set_bg(7)
    con.clear()
    con.set_fg(8)
    con.line(3, 24, PRESENTER_NAME)
    con.line(72, 24, CREDITS_NOTICE)
    d.emblem(4, 0, 7)
    d.x, d.y, d.width, d.height = 15, 10, 50, 7
    d.bevel()
    con.set_fg(0)
    con.line(25, 12, GROUP_NAME)
    con.set_fg(8)
    con.line(25, 14, "   A Commitment to Excellence  ")
    con.line(25, 15, "           Since 1992  ")
    con.move(80, 25)
    if stop == "motto":
        return
    con.set_fg(7)
    for y in range(10, 20):
        d.x, d.y, d.fill, d.run_length = 10, y, 219, 70
        d.run()
    con.set_fg(8)
    con.move(80, 25)
    d.x, d.y, d.width, d.height = 18, 10, 44, 4
    d.bevel()
    d.light, d.dark = 8, 8
    d.x, d.y, d.width, d.height = 22, 15, 36, 6
    d.bevel()
    con.set_fg(8)
    for row in range(16, 21):
        con.move(24, row)
        con.glyph(254)
        con.text(LONG_LABELS[row])
        con.end_line()
    con.set_fg(0)
    con.line(37, 9, "MEMBERS")
    con.move(80, 25)
    for k, (handle, cols, markers, suffixes, labels) in enumerate(MEMBERS, start=1):
        if k == 1:
            for r in markers:
                con.line_glyph(24, r, 254)  # black, the pen of the caption
        con.set_fg(8)
        for text, col, row in suffixes:
            con.line(col, row, text)
        letters = handle.replace(" ", "")
        for col, ch in zip(cols, letters):
            con.set_fg(8)
            con.line(col, 12, ch)
            con.move(80, 25)
            con.set_fg(0)
            con.line(col, 12, ch)
        con.move(80, 25)
        if stop == ("typed", k):
            return
        for colour in (8, 10, 8, 10):
            con.set_fg(colour)
            for r in markers:
                con.line_glyph(24, r, 254)
            con.move(80, 25)
        con.move(80, 25)
        if stop == ("hold", k):
            return
        for col, ch in zip(cols, letters):
            con.set_fg(8)
            con.line(col, 12, ch)
            con.move(80, 25)
            con.set_fg(7)
            con.line(col, 12, " ")
        con.set_fg(8)
        for row in range(16, 21):
            con.move(24, row)
            con.glyph(254)
            con.text(labels[row])
            con.end_line()
        con.move(80, 25)
    con.clear()
    d.light = 15
    d.x, d.y, d.width, d.height = 15, 9, 50, 8
    d.bevel()
    con.set_fg(0)
    con.line(25, 11, GROUP_NAME)
    con.set_fg(8)
    con.line(25, 13, "               7VR  ")
    con.line(25, 14, "          CBH World HQ ")
    con.line(25, 15, TELEPHONE_LINE)
    con.move(80, 25)


def sign_off(con):
    con.set_fg(8)
    con.set_bg(0)
    con.clear()
    con.line(1, 1, SIGN_OFF)


def ctrl_break(con):
    con.text("^C")
    con.end_line()


# ---------------------------------------------------------------------------------------------


def fresh():
    """A console whose pen foreground is not known to the screen about to be drawn."""
    con = Console()
    con.fg = None
    return con


SCREENS = {}


def write(name, con, remarks):
    SCREENS[name + ".txt"] = con.golden(remarks)


def lay_out():
    con = fresh()
    intro(con)
    write("intro_card", con, [
        "The intro card, complete, while its four tones sound: \" an \" and \"presentation\" in",
        "dark grey, the emblem in light grey bars with white left and dark grey right half-cells.",
        "Reached from start-up with no keys; the run stops at the third tone's pause.",
        "Blanks left by the opening clear take the start-up foreground: '.'."])

    con = fresh()
    main_screen(con)
    draw_menu(con, MAIN_ITEMS, 1)
    write("main_menu", con, [
        "The main screen after the intro with the main menu drawn, \"   ABOUT CBH   \"",
        "highlighted (yellow, light green marker), as it stands at the menu's first key read.",
        "Blanks of the screen's clear keep the foreground the intro left: '.'."])

    con = fresh()
    about_screen(con)
    draw_menu(con, ABOUT_ITEMS, 1)
    write("about_menu", con, [
        "The about screen with its menu drawn, \" SOLV INFO \" highlighted (yellow, light green",
        "marker), at the about menu's first key read. Reached by Enter at the main menu.",
        "Blanks of the screen's clear keep the main menu's foreground: '.'."])

    con = fresh()
    about_screen(con)
    draw_menu(con, ABOUT_ITEMS, 2)
    write("about_menu_credits", con, [
        "The about screen with \" CREDITS \" highlighted (yellow, light green marker), as the",
        "about menu leaves it after a Down arrow, at its next key read. Reached by Enter at the",
        "main menu, Enter at the about menu and Down at the release information's key prompt:",
        "the prompt takes the 0, the about menu the 80.",
        "Blanks of the screen's clear keep the foreground left before it: '.'."])

    con = fresh()
    release_info(con, prompt_showing=None)
    write("release_info_blank", con, [
        "The release information screen during the 200 ms pause after its clear: entirely",
        "black. Reached by Enter at the main menu, Enter at the about menu.",
        "Blanks of the screen's clear keep the about menu's foreground: '.'."])

    con = fresh()
    release_info(con, prompt_showing=True)
    write("release_info_prompt", con, [
        "The release information screen, finished, with the key prompt showing in yellow",
        "during its first blink cycle. Reached by Enter at the main menu, Enter at the about",
        "menu. Blanks of the screen's clear keep the about menu's foreground: '.'."])

    con = fresh()
    release_info(con, prompt_showing=False)
    write("release_info_key_read", con, [
        "The release information screen at the moment the prompt reads its key: the prompt is",
        "blanked in black on black. Reached as release_info_prompt, with a key waiting.",
        "Blanks of the screen's clear keep the about menu's foreground: '.'."])

    con = fresh()
    credits(con, "motto")
    write("credits_motto", con, [
        "The credits' opening card while it stands: bottom line, the emblem in black bars on",
        "light grey, the motto card. Reached by Enter at the main menu, Down and Enter at the",
        "about menu. Blanks of the credits' clear keep the about menu's foreground: '.'."])

    con = fresh()
    credits(con, ("typed", 3))
    write("credits_member_3_typed", con, [
        "The members board with member 3's handle \"NightOwlet\" fully typed in black on row 12",
        "and its suffix \"- Senior Staff\" on row 18, as an Esc typed during that handle leaves it",
        "(the credits end at member 3's Esc check). Members 1 and 2 have been typed, flashed and",
        "erased before: their erased columns hold blanks, the other cells of the wipe █.",
        "Blanks of the credits' clear keep the about menu's foreground: '.'."])

    con = fresh()
    credits(con, ("typed", 1))
    write("credits_member_1_typed", con, [
        "The members board with member 1's handle \"Zarn Pel\" fully typed in black on row 12,",
        "its three markers (rows 16, 18, 20) black, its suffixes \"- Founder \" on row 16 and",
        "\"- Head of Dept \" on row 18, as an Esc typed during the motto card leaves it: the",
        "credits end at member 1's Esc check.",
        "Blanks of the credits' clear keep the about menu's foreground: '.'."])

    con = fresh()
    credits(con, ("hold", 2))
    write("credits_member_2_hold", con, [
        "The members board during member 2's hold: \"Quantum Badger\" typed in black on row 12,",
        "its markers (rows 16, 17, 18) light green after the flash, its suffixes \"- Founder \"",
        "on row 16 and \"- Head of Dept \" on row 17 (ending at column 52). Member 1 has been",
        "typed, flashed and erased (member 2's letters cover its columns) and its labels restored",
        "with the short set. Blanks of the credits' clear keep the about menu's foreground: '.'."])

    con = fresh()
    credits(con, ("typed", 4))
    write("credits_member_4_typed", con, [
        "The members board with member 4's handle \"Vagabond Albatross\" fully typed in black on",
        "row 12 (columns 22 to 36 and 42 to 58, five blank columns between the words), as an",
        "Esc typed during that handle leaves it. Members 1 to 3 have been typed, flashed and",
        "erased: their erased columns hold blanks; member 3's suffix is gone under the short",
        "labels. Blanks of the credits' clear keep the about menu's foreground: '.'."])

    con = fresh()
    credits(con, "hq")
    write("credits_headquarters", con, [
        "The credits' closing headquarters card while it stands, on a cleared light grey",
        "screen (the clear takes the roll-call's dark grey pen). Reached as credits_motto,",
        "after the whole roll-call with no key pressed."])

    con = fresh()
    sign_off(con)
    write("sign_off", con, [
        "The screen left after quitting from the main menu: the 13-character banner in dark",
        "grey on black at the start of row 1, everything else blank dark grey on black."])

    con = fresh()
    main_screen(con)
    draw_menu(con, MAIN_ITEMS, 1)
    con.set_fg(8)  # the pen the main menu leaves: item 3's dark grey marker, on black
    con.set_bg(0)
    ctrl_break(con)
    write("ctrl_break_main_menu", con, [
        "Ctrl-Break at the main menu's first key read: \"^C\" and a line break written at the",
        "parked cursor (80, 25) in the menu's pen (dark grey on black) scroll the main screen",
        "up two rows: the caret ends row 23, the C starts row 24, rows 24 and 25 are otherwise",
        "blank dark grey on black."])

    con = fresh()
    about_screen(con)
    draw_menu(con, ABOUT_ITEMS, 1)
    con.set_fg(8)  # the pen the about menu leaves: item 3's dark grey marker, on black
    con.set_bg(0)
    ctrl_break(con)
    write("ctrl_break_about_menu", con, [
        "Ctrl-Break at the about menu's first key read: \"^C\" and a line break written at the",
        "parked cursor (80, 25) in the menu's pen (dark grey on black) scroll the about screen",
        "up two rows: the caret ends row 23, the C starts row 24."])

    con = fresh()
    con.set_fg(14)
    con.set_bg(0)
    con.clear()
    write("solver_start", con, [
        "The screen the solver program finds when it starts: every cell blank, yellow on black.",
        "Reached by Right and Enter at the main menu."])


def main():
    lay_out()
    if sys.argv[1:] == ["--check"]:
        on_disk = {n for n in os.listdir(GOLDEN) if n.endswith(".txt")}
        differ = []
        for name, text in sorted(SCREENS.items()):
            path = os.path.join(GOLDEN, name)
            if name not in on_disk:
                differ.append(name + ": missing")
            else:
                with open(path, encoding="utf-8", newline="") as f:
                    if f.read() != text:
                        differ.append(name + ": differs")
        differ += [n + ": not written by this script" for n in sorted(on_disk - set(SCREENS))]
        for line in differ:
            print(line)
        if differ:
            print("tests/golden and tools/goldens/make_goldens.py disagree")
            return 1
        print(f"tests/golden holds the {len(SCREENS)} screens this script lays out")
        return 0
    if sys.argv[1:]:
        print(__doc__)
        return 2
    for name, text in SCREENS.items():
        with open(os.path.join(GOLDEN, name), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
