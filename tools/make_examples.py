#!/usr/bin/env python3
"""Draws the example pictures in examples/.

The pictures are our own, made for this viewer: every byte is written here.
They use only what the viewer interprets (SGR colours, cursor moves A C D H,
ESC[2J and ESC[?7h) and 80-column rows that wrap on their own, as ANSI art
is usually drawn; WALTZ.ANS, an ANSImation for --baud, also a tune of ANSI
music.

    python3 tools/make_examples.py        # rewrites examples/*.ANS
"""
import os
import random

ESC = b"\x1b"
SHADE = {0: 0x20, 1: 0xB0, 2: 0xB1, 3: 0xB2, 4: 0xDB}
# PC colour number -> SGR colour digit
SGR_OF = [0, 4, 2, 6, 1, 5, 3, 7]


class Canvas:
    """80 columns of (char, fg, bg) cells, drawn and then written as ANSI."""

    def __init__(self, rows):
        self.rows = rows
        self.cells = [[(0x20, 7, 0) for _ in range(80)] for _ in range(rows)]

    def put(self, r, c, ch, fg, bg=None):
        if 0 <= r < self.rows and 0 <= c < 80:
            if bg is None:
                bg = self.cells[r][c][2]
            self.cells[r][c] = (ch, fg, bg)

    def text(self, r, c, s, fg, bg=None):
        for i, ch in enumerate(s.encode("cp437")):
            self.put(r, c + i, ch, fg, bg)

    def encode(self):
        out = bytearray(ESC + b"[0m")
        fg, bg = 7, 0
        for row in self.cells:
            for ch, f, b in row:
                if (f, b) != (fg, bg):
                    params = ["0"]
                    if f >= 8:
                        params.append("1")
                    params.append(str(30 + SGR_OF[f & 7]))
                    params.append(str(40 + SGR_OF[b & 7]))
                    out += ESC + b"[" + ";".join(params).encode() + b"m"
                    fg, bg = f, b
                out.append(ch)
        out += ESC + b"[0m"
        return bytes(out)


# 7-row letters, two cells a dot.
LETTERS = {
    "V": ["X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X..", "..X.."],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "N": ["X...X", "XX..X", "X.X.X", "X.X.X", "X..XX", "X...X", "X...X"],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "I": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "XXXXX"],
}


def big_word(cv, top, left, word, colours, shadow=8):
    """Block letters with a shaded drop shadow; `colours` per letter row."""
    x = left
    for letter in word:
        rows = LETTERS[letter]
        for dy, line in enumerate(rows):
            for dx, dot in enumerate(line):
                if dot != "X":
                    continue
                for k in range(2):
                    cv.put(top + dy + 1, x + dx * 2 + k + 1, 0xB1, shadow, 0)
        for dy, line in enumerate(rows):
            for dx, dot in enumerate(line):
                if dot != "X":
                    continue
                fg = colours[dy % len(colours)]
                for k in range(2):
                    ch = 0xDB if dy < 6 else 0xDF
                    cv.put(top + dy, x + dx * 2 + k, ch, fg, 0)
        x += len(rows[0]) * 2 + 2


def logo():
    rng = random.Random(1)
    cv = Canvas(24)
    # a sky of shaded bands behind the word
    for r in range(24):
        for c in range(80):
            band = (r + c // 8) % 4
            cv.put(r, c, SHADE[1 + (r // 6)] if band == 0 and r < 20 else 0x20, 1, 0)
    for _ in range(40):
        cv.put(rng.randrange(20), rng.randrange(80), rng.choice([0xFA, 0xF9, 0x2A]), rng.choice([7, 15, 11]), 0)
    big_word(cv, 4, 20, "VORN", [15, 15, 11, 11, 3, 3, 1])
    # a bar of shades under the word
    for c in range(10, 70):
        shade = [0xB0, 0xB1, 0xB2, 0xDB, 0xB2, 0xB1][(c // 3) % 6]
        cv.put(14, c, shade, 9 if c % 2 else 3, 1)
        cv.put(15, c, 0xDF, 1, 0)
    cv.text(17, 22, "A N S I   A R T   V I E W E R", 14, 0)
    cv.text(19, 18, "drawn for this viewer by the VORN team", 7, 0)
    for c in range(0, 80):
        cv.put(22, c, 0xDC, [4, 12, 14, 10, 11, 9, 13, 5][c // 10], 0)
        cv.put(23, c, 0xDF, [4, 12, 14, 10, 11, 9, 13, 5][c // 10], 0)
    return cv.encode() + b"\x1a"


def tower():
    """A long picture: night sky, a tall tower, the city, and deep ground."""
    rng = random.Random(7)
    rows = 230
    cv = Canvas(rows)
    for r in range(rows):
        for c in range(80):
            if r < 60:  # sky getting lighter towards the horizon
                if rng.random() < 0.03:
                    cv.put(r, c, rng.choice([0xFA, 0xF9, 0x2A, 0x2B]), rng.choice([7, 15, 14]), 0)
                elif r > 40 and (r + c) % (62 - r) == 0:
                    cv.put(r, c, 0xB0, 1, 0)
            elif r < 150:  # the city skyline at night
                cv.put(r, c, 0xB0 if r > 140 else 0x20, 1, 0)
            elif r < 200:  # earth layers
                layer = (r - 150) // 10
                shade = [0xB0, 0xB1, 0xB2, 0xB1, 0xB0][layer]
                cv.put(r, c, shade if rng.random() < 0.9 else 0xFE, [6, 6, 8, 6, 8][layer], 0)
            else:  # molten core
                cv.put(r, c, rng.choice([0xB0, 0xB1, 0xB2, 0xDB]), rng.choice([4, 12, 14, 6]), 0 if r < 210 else 4)
    # the moon
    for dy in range(-4, 5):
        for dx in range(-8, 9):
            if (dx / 2) ** 2 + dy ** 2 <= 16:
                cv.put(12 + dy, 62 + dx, 0xDB if (dx / 2) ** 2 + dy ** 2 <= 9 else 0xB1, 15 if dx < 2 else 7, 0)
    # buildings
    x = 0
    while x < 80:
        w = rng.randrange(5, 11)
        top = rng.randrange(95, 135)
        colour = rng.choice([8, 1, 5])
        for r in range(top, 150):
            for c in range(x, min(80, x + w)):
                lit = (r - top) % 3 == 1 and (c - x) % 2 == 1 and c < x + w - 1
                if lit and rng.random() < 0.6:
                    cv.put(r, c, 0xFE, 14, colour if colour != 8 else 0)
                else:
                    cv.put(r, c, 0xDB if colour != 8 else 0xB2, colour, 0)
        x += w + rng.randrange(0, 2)
    # the tower in the middle, taller than everything
    for r in range(30, 150):
        half = 1 + (r - 30) // 12
        for c in range(40 - half, 40 + half):
            edge = c in (40 - half, 40 + half - 1)
            cv.put(r, c, 0xB2 if edge else 0xDB, 7 if edge else 15, 0)
        if r % 6 == 0:
            for c in range(40 - half, 40 + half):
                cv.put(r, c, 0xDC, 11, 0)
    cv.put(28, 39, 0x1E, 12, 0)
    cv.put(28, 40, 0x1E, 12, 0)
    cv.put(29, 39, 0xDB, 12, 0)
    cv.put(29, 40, 0xDB, 12, 0)
    # depth marks every ten rows at the left edge, to see the scroll
    for r in range(0, rows, 10):
        cv.text(r, 0, "%3d" % r, 10, 0)
    cv.text(1, 30, " THE  LONG  WAY  DOWN ", 15, 1)
    cv.text(rows - 2, 28, " bottom of the picture ", 15, 4)
    return cv.encode() + b"\x1a"


def cursor_moves():
    """Drawn only by moving the cursor: H, A, C and D."""
    out = bytearray(ESC + b"[0m")

    def at(r, c):  # 1-based row and column
        return ESC + b"[%d;%dH" % (r, c)

    # a double frame, corners placed with H, edges walked with C and D
    out += ESC + b"[1;36m" + at(2, 5) + b"\xc9" + b"\xcd" * 70 + b"\xbb"
    for r in range(3, 22):
        out += at(r, 5) + b"\xba" + ESC + b"[70C" + b"\xba"
    out += at(22, 5) + b"\xc8" + b"\xcd" * 70 + b"\xbc"
    # a staircase climbing up: one step right, one row up (A), repeat
    out += ESC + b"[0;33m" + at(20, 10)
    for _ in range(15):
        out += b"\xdc\xdc\xdb" + ESC + b"[A"
    # a falling diagonal drawn backwards with D
    out += ESC + b"[0;35m" + at(5, 70)
    for i in range(14):
        out += at(5 + i, 70 - i * 2) + b"\xdb\xdb" + ESC + b"[3D" + b"\xb1"
    # scattered stars placed by H
    rng = random.Random(3)
    for _ in range(30):
        out += ESC + b"[1;3%dm" % rng.choice([3, 6, 7]) + at(rng.randrange(3, 22), rng.randrange(6, 76)) + b"\x0f"
    out += ESC + b"[0;1;37;44m" + at(11, 30) + b" MOVED  BY  THE  CURSOR "
    out += ESC + b"[0m" + at(13, 31) + b"H A C D and nothing else"
    out += at(24, 1) + ESC + b"[0m\r\n"
    return bytes(out)


def colour_chart():
    """Starts by clearing the screen and turning line wrap on."""
    out = bytearray(ESC + b"[?7h" + ESC + b"[2J" + ESC + b"[0m")
    out += ESC + b"[1;37m" + b"  COLOUR CHART" + ESC + b"[0m" + b"   foreground 0-15 on background 0-7\r\n\r\n"
    for bg in range(8):
        out += ESC + b"[0m" + b"  "
        for fg in range(16):
            params = b"0;" + (b"1;" if fg >= 8 else b"") + b"3%d;4%d" % (SGR_OF[fg & 7], SGR_OF[bg])
            out += ESC + b"[" + params + b"m" + b" \xfe%X" % fg
        out += ESC + b"[0m\r\n"
    out += b"\r\n"
    for shade in (0xB0, 0xB1, 0xB2, 0xDB):
        out += b"  "
        for fg in range(16):
            params = b"0;" + (b"1;" if fg >= 8 else b"") + b"3%d" % SGR_OF[fg & 7]
            out += ESC + b"[" + params + b"m" + bytes([shade]) * 4
        out += ESC + b"[0m\r\n"
    out += b"\r\n  " + ESC + b"[1;33m" + b"The bright colours come from bold, ESC[1m." + ESC + b"[0m\r\n"
    out += b"\x1a" + b"anything after Ctrl-Z is not shown"
    return bytes(out)


def sauce(title, author, group, date, size, rows, flags, comments=()):
    """The SAUCE record (with its comment block and the Ctrl-Z before it)."""
    out = bytearray(b"\x1a")
    if comments:
        out += b"COMNT" + b"".join(c.encode("cp437").ljust(64)[:64] for c in comments)
    record = bytearray(b"SAUCE00")
    record += title.encode("cp437").ljust(35)[:35]
    record += author.encode("cp437").ljust(20)[:20]
    record += group.encode("cp437").ljust(20)[:20]
    record += date.encode()
    record += size.to_bytes(4, "little") + bytes([1, 1])  # character, ANSi
    record += (80).to_bytes(2, "little") + rows.to_bytes(2, "little") + bytes(4)
    record += bytes([len(comments), flags]) + b"IBM VGA".ljust(22, b"\0")
    assert len(record) == 128
    return bytes(out + record)


def long_hall():
    """For --modern: 600 rows of 80 cells, each ended by a lone LF right
    after its last column, bright backgrounds (iCE colours, from ESC[?33h
    and the SAUCE flag), and a SAUCE record with comments. The classic
    profile shows it overprinted on row 0."""
    rng = random.Random(600)
    rows = 600
    out = bytearray(ESC + b"[?33h" + ESC + b"[0m")
    for r in range(rows):
        # The hall: a floor that darkens downwards, pillars every 16 columns,
        # lamps (bright backgrounds) every 40 rows, a mark every 50 rows.
        bg = [4, 5, 1, 3, 2, 6, 0, 0][r * 8 // rows]
        cells = []
        for c in range(80):
            if c % 16 in (0, 1):
                cells.append((0xB1 if c % 16 == 0 else 0xB2, "1;30;47"))
            elif r % 40 < 3 and c % 16 == 8:
                cells.append((ord("*"), "93;103"))
            else:
                shade = rng.choice([0xB0, 0xB0, 0xB1]) if rng.random() < 0.3 else 0x20
                cells.append((shade, "0;37;" + str(40 + SGR_OF[bg])))
        if r % 50 == 0:
            for i, ch in enumerate(b"%3d" % r):
                cells[76 + i] = (ch, "97;100")
        sgr = None
        for ch, want in cells:
            if want != sgr:
                out += ESC + b"[0;" + want.encode() + b"m"
                sgr = want
            out.append(ch)
        out += b"\n"
    out += ESC + b"[0;97;104m" + b"  the end of the hall: row 600  " + ESC + b"[0m" + ESC + b"[K\n"
    return bytes(out) + sauce("Long Hall", "VORN team", "VORN", "19961224", len(out), rows + 1, 0x01 | (2 << 1),
                              ("A long picture for the modern profile:", "LF line ends, iCE colours, 601 rows."))


def waltz():
    """An ANSImation: a ball that bounces across eight rows, each frame drawn
    again from the top-left corner, to a tune in the background."""
    import math
    out = bytearray(ESC + b"[0m" + ESC + b"[2J" + ESC + b"[H")
    out += ESC + b"[MB T160 O3 L4 C E G E G > C < G E F A > C < A G B > D < B > C2. P4" + b"\x0e"
    frames = 12
    for f in range(frames):
        cv = Canvas(8)
        cv.text(0, 2, "W A L T Z", 15, 0)
        cv.text(0, 64, "frame %2d of %d" % (f + 1, frames), 8, 0)
        for c in range(80):
            cv.put(7, c, SHADE[2], 2, 0)
        x = 4 + f * 6
        y = 5 - int(round(5 * abs(math.sin(f * math.pi / 4))))
        for dr in range(2):
            for dc in range(3):
                cv.put(1 + y + dr, x + dc, SHADE[4], 14, 0)
        out += ESC + b"[H" + cv.encode()
    out += ESC + b"[9;1H" + ESC + b"[0m"
    return bytes(out)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    pictures = {
        "VORN.ANS": logo(),
        "TOWER.ANS": tower(),
        "CURSOR.ANS": cursor_moves(),
        "COLOURS.ANS": colour_chart(),
        "WALTZ.ANS": waltz(),
    }
    modern = {"LONGHALL.ICE": long_hall()}
    for name, data in pictures.items():
        assert len(data) <= 64000, name
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
    for name, data in modern.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
