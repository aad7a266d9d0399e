#!/usr/bin/python3
"""Writes one drawing (and its PBM twin) for each kind of page the PNG bench compares with
Pillow: the bench's line art, text, dense cells, and pages that repeat in rows (checkers,
stripes, bands, hatching, grids, dots); and 16 distinct dense and line-art pages at each of 24,
48 and 96 cell rows, for the cost against the page's height.

    page_kinds.py DIR
"""
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "scripts"))
from make_samples import FONT, Page, full_page  # noqa: E402


def drawn_where(rule, across=80, rows=96):
    page = Page(across, rows)
    for y in range(page.height):
        for x in range(page.width):
            if rule(x, y):
                page.set(x, y)
    return page


def text_page():
    rng = random.Random(3)
    page = Page(80, 96)
    letters = [letter for letter in FONT if letter != " "]
    for row in range(0, 96, 2):
        page.text(8, row * 8, "".join(rng.choice(letters + [" "]) for _ in range(78)))
    return page


def dense_page(rows, seed=0):
    """Every cell drawn, each byte random with its last pixel set (as bench/codec_bench's)."""
    rng = random.Random(seed * 1000 + rows)
    page = Page(80, rows)
    page.bits[:] = bytes(rng.randrange(256) | 1 for _ in range(len(page.bits)))
    return page


def line_art(rows, seed=1000):
    page = full_page(seed=seed)
    cut = Page(80, rows)
    cut.bits[:] = page.bits[:len(cut.bits)]
    return cut


PATTERNS = {
    "checker-2": lambda x, y: (x // 2 + y // 2) % 2 == 0,
    "checker-4": lambda x, y: (x // 4 + y // 4) % 2 == 0,
    "checker-5": lambda x, y: (x // 5 + y // 5) % 2 == 0,
    "checker-8": lambda x, y: (x // 8 + y // 8) % 2 == 0,
    "checker-16": lambda x, y: (x // 16 + y // 16) % 2 == 0,
    "checker-8x4": lambda x, y: (x // 8 + y // 4) % 2 == 0,
    "stripes-rows-4": lambda x, y: y % 8 < 4,
    "stripes-rows-1-of-8": lambda x, y: y % 8 == 0,
    "bands-rows-16": lambda x, y: y % 32 < 16,
    "stripes-columns-4": lambda x, y: x % 8 < 4,
    "bands-crossed": lambda x, y: y % 16 < 8 or x % 160 == 100 or x == y,
    "hatch-8": lambda x, y: (x + y) % 8 == 0,
    "hatch-16": lambda x, y: (x + y) % 16 == 0,
    "hatch-steep": lambda x, y: (x + 2 * y) % 23 == 0,
    "crosshatch-8": lambda x, y: (x + y) % 8 == 0 or (x - y) % 8 == 0,
    "grid-8": lambda x, y: x % 8 == 0 or y % 8 == 0,
    "dots-4": lambda x, y: x % 4 == 0 and y % 4 == 0,
    "checker-2-half-page": lambda x, y: y < 384 and (x // 2 + y // 2) % 2 == 0,
}


def kinds():
    yield "line-art", line_art(96)
    yield "text", text_page()
    yield "dense", dense_page(96)
    for name, rule in PATTERNS.items():
        yield name, drawn_where(rule)
    yield "checker-2-7-cells-across", drawn_where(PATTERNS["checker-2"], across=7)


def heights():
    for rows in (24, 48, 96):
        for i in range(16):
            yield "dense-%d-rows-%02d" % (rows, i), dense_page(rows, i)
            yield "line-art-%d-rows-%02d" % (rows, i), line_art(rows, 1000 + i)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    folder = Path(argv[0])
    for part, pages in (("kinds", kinds()), ("heights", heights())):
        (folder / part).mkdir(parents=True, exist_ok=True)
        for name, page in pages:
            (folder / part / (name.upper() + ".DGX")).write_bytes(page.drawing())
            (folder / part / (name.upper() + ".PBM")).write_bytes(page.pbm())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
