#!/usr/bin/python3
"""Makes the sample drawings of samples/ and PCX images of them with dgxconv.

    make_samples.py SAMPLES_DIR DGXCONV         the samples
    make_samples.py --batch N DIR [--pbm]       N full-page line drawings (and PBM twins) for timing
"""
import random
import subprocess
import sys
from pathlib import Path

# Capitals for the lettering sample, 8x8, drawn here.
FONT = {
    "T": ["XXXXXXX.", "...X....", "...X....", "...X....", "...X....", "...X....", "...X....", "........"],
    "R": ["XXXXX...", "X....X..", "X....X..", "XXXXX...", "X..X....", "X...X...", "X....X..", "........"],
    "A": ["..XX....", ".X..X...", "X....X..", "XXXXXX..", "X....X..", "X....X..", "X....X..", "........"],
    "X": ["X....X..", ".X..X...", "..XX....", "..XX....", ".X..X...", "X....X..", "X....X..", "........"],
    "I": [".XXXXX..", "...X....", "...X....", "...X....", "...X....", "...X....", ".XXXXX..", "........"],
    "M": ["X.....X.", "XX...XX.", "X.X.X.X.", "X..X..X.", "X.....X.", "X.....X.", "X.....X.", "........"],
    "P": ["XXXXX...", "X....X..", "X....X..", "XXXXX...", "X.......", "X.......", "X.......", "........"],
    "L": ["X.......", "X.......", "X.......", "X.......", "X.......", "X.......", "XXXXXX..", "........"],
    "N": ["X....X..", "XX...X..", "X.X..X..", "X..X.X..", "X...XX..", "X....X..", "X....X..", "........"],
    "O": [".XXXX...", "X....X..", "X....X..", "X....X..", "X....X..", "X....X..", ".XXXX...", "........"],
    " ": ["........"] * 8,
}


class Page:
    """A 1-bit page of cells_across x cell_rows cells, one byte per 8 pixels."""

    def __init__(self, cells_across, cell_rows):
        self.across, self.rows = cells_across, cell_rows
        self.width, self.height = 8 * cells_across, 8 * cell_rows
        self.bits = bytearray(cells_across * self.height)

    def set(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.bits[y * self.across + x // 8] |= 0x80 >> (x % 8)

    def hline(self, x0, x1, y):
        for x in range(min(x0, x1), max(x0, x1) + 1):
            self.set(x, y)

    def vline(self, x, y0, y1):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            self.set(x, y)

    def box(self, x0, y0, x1, y1):
        self.hline(x0, x1, y0), self.hline(x0, x1, y1), self.vline(x0, y0, y1), self.vline(x1, y0, y1)

    def text(self, x, y, words, scale=1):
        for i, letter in enumerate(words):
            for row, pattern in enumerate(FONT[letter]):
                for column, mark in enumerate(pattern):
                    if mark == "X":
                        for dy in range(scale):
                            for dx in range(scale):
                                self.set(x + (8 * i + column) * scale + dx, y + row * scale + dy)

    def drawing(self):
        """The drawing file, records as TRAXIM writes them: blank runs never cross a cell row."""
        total = self.across * self.rows
        out = bytearray([1, self.across >> 8, self.across & 255, 2, total >> 8, total & 255,
                         3, 0, 0, 4, 0, 0, 5, 0, 0, 0])
        for row in range(self.rows):
            pending = 0
            for column in range(self.across):
                cell = bytes(self.bits[(row * 8 + k) * self.across + column] for k in range(8))
                if not any(cell):
                    pending += 1
                    continue
                if pending:
                    out += bytes([0, (pending * 4) >> 8, (pending * 4) & 255])
                    pending = 0
                out += b"\xff" + cell
            if pending:
                out += bytes([0, (pending * 4) >> 8, (pending * 4) & 255])
        return bytes(out)

    def pbm(self):
        # PBM: 1 = black = drawn, rows padded to whole bytes as our page already is.
        return b"P4\n%d %d\n" % (self.width, self.height) + bytes(self.bits)


def floor_plan():
    page = Page(80, 60)
    page.box(16, 16, 623, 463)
    page.box(17, 17, 622, 462)
    page.vline(320, 16, 300)
    page.hline(16, 320, 240)
    page.hline(320, 623, 180)
    for door_y in range(100, 140):
        page.bits[door_y * page.across + 40] = 0  # a door gap in the middle wall
    page.text(60, 100, "PLAN", 2)
    page.text(400, 80, "ROOM", 2)
    return page


def lettering():
    page = Page(64, 12)
    page.text(8, 8, "TRAXIM", 4)
    page.text(8, 48, "PLAN ROOM MAP", 1)
    return page


def full_page(seed=1):
    """80x96 cells of line art: boxes, rules and a few labels; most cells blank."""
    rng = random.Random(seed)
    page = Page(80, 96)
    page.box(0, 0, page.width - 1, page.height - 1)
    for _ in range(24):
        x0, y0 = rng.randrange(0, 600), rng.randrange(0, 740)
        page.box(x0, y0, x0 + rng.randrange(8, 120), y0 + rng.randrange(8, 90))
    for _ in range(12):
        page.hline(rng.randrange(0, 320), rng.randrange(320, 640), rng.randrange(0, 768))
    page.text(24, 720, "MAP", 2)
    return page


def small_colour():
    page = Page(40, 25)
    page.box(4, 4, 315, 195)
    page.text(80, 80, "MAP", 3)
    for x in range(20, 300, 16):
        page.vline(x, 150, 180)
    return page


def make_samples(folder, dgxconv):
    folder.mkdir(parents=True, exist_ok=True)
    samples = {"PLAN.DGX": floor_plan(), "LETTERS.DGX": lettering(), "FULLPAGE.DGX": full_page(),
               "SMALL.DGX": small_colour()}
    for name, page in samples.items():
        (folder / name).write_bytes(page.drawing())
    run = lambda *args: subprocess.run([dgxconv, *args], check=True)
    run("to-pcx", "-d", str(folder), *(str(folder / n) for n in ("PLAN.DGX", "LETTERS.DGX", "FULLPAGE.DGX")))
    run("to-pcx", "--type", "color320", "-o", str(folder / "SMALL.PCX"), str(folder / "SMALL.DGX"))


def make_batch(count, folder, with_pbm):
    folder.mkdir(parents=True, exist_ok=True)
    for i in range(count):
        page = full_page(seed=1000 + i)
        (folder / ("P%04d.DGX" % i)).write_bytes(page.drawing())
        if with_pbm:
            (folder / ("P%04d.PBM" % i)).write_bytes(page.pbm())


def main(argv):
    if len(argv) >= 3 and argv[0] == "--batch":
        make_batch(int(argv[1]), Path(argv[2]), "--pbm" in argv[3:])
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    make_samples(Path(argv[0]), argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
