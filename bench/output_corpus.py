#!/usr/bin/python3
"""Runs dgxconv over a few hundred varied drawings and PCX files in every setting and keeps what
it wrote (files, standard error, exit status), so that a faster dgxconv can be checked to write
the very same bytes. The drawings and the PNG bench's kinds of page also go to PNG, both ways.

    output_corpus.py DGXCONV OUT_DIR          make the inputs (fixed seed) and the outputs
    output_corpus.py --compare DIR_A DIR_B    list every difference; exit 1 when there is one. Two
                                              PNG files of other bytes but the same header and
                                              pixels are listed apart, as no difference.
"""
import filecmp
import os
import random
import struct
import subprocess
import sys
import zlib
from pathlib import Path

import page_kinds


def drawing_header(across, total, tags=(1, 2, 3, 4, 5)):
    return bytes([tags[0], across >> 8 & 255, across & 255, tags[1], total >> 8 & 255, total & 255,
                  tags[2], 0, 0, tags[3], 0, 0, tags[4], 0, 0, 0])


def random_cell(rng, style):
    if style == "random":
        return bytes(rng.randrange(256) for _ in range(8))
    if style == "high":
        return bytes(rng.choice((0xC0, 0xC1, 0xFF, 0xFE, 0xBF, 0x3F)) for _ in range(8))
    if style == "solid":
        return bytes([rng.choice((0xFF, 0xC0, 0x55, 0x01))] * 8)
    if style == "marker":
        return bytes([0x40 | rng.randrange(16), 0xA0 | rng.randrange(16), 0xE0 | rng.randrange(16),
                      0xA0 | rng.randrange(16), 0x00, 0xFE, 0x82 | (rng.randrange(32) << 2), 0xFE])
    if style == "zero":
        return bytes(8)
    return bytes(rng.choice((0, 0, 0, 0x18, 0x80, 0x01, 0xFF)) for _ in range(8))


def drawing_body(rng, across, rows, density, styles, rule_breaking):
    """Records for across x rows cells; rule_breaking lets runs cross rows and adds odd records."""
    out = bytearray()
    cells = across * rows
    position = 0
    while position < cells:
        if rng.random() < density:
            out += b"\xff" + random_cell(rng, rng.choice(styles))
            position += 1
            continue
        limit = cells - position if rule_breaking else across - position % across
        run = rng.randrange(1, max(2, min(limit, 300) + 1))
        value = run * 4 | (rng.randrange(4) if rule_breaking else 0)
        if rule_breaking and rng.random() < 0.05:
            value = rng.randrange(4)  # a run of no cells
        out += bytes([0, value >> 8 & 255, value & 255])
        position += value >> 2
    return bytes(out)


def make_drawings(rng, folder):
    names = []

    def put(data):
        name = folder / ("D%04d.DGX" % len(names))
        name.write_bytes(data)
        names.append(name)

    shapes = [(80, 96), (80, 25), (40, 25), (1, 1), (2, 2), (7, 3), (79, 95), (64, 12), (33, 50),
              (80, 1), (1, 96), (100, 10), (200, 120), (492, 40), (16, 160)]
    styles_list = [["random"], ["high"], ["solid"], ["line"], ["marker", "line"], ["zero", "random"],
                   ["random", "high", "solid", "line", "marker"]]
    for across, rows in shapes:
        for density in (0.0, 0.05, 0.4, 1.0):
            styles = rng.choice(styles_list)
            put(drawing_header(across, across * rows) + drawing_body(rng, across, rows, density, styles, False))
    for _ in range(120):
        across = rng.choice((1, 3, 8, 40, 80, 81, 120))
        rows = rng.choice((1, 2, 5, 25, 96, 97, 130))
        total = across * rows + rng.choice((0, 0, 0, 1, across - 1 if across > 1 else 0))
        body_rows = rows + rng.choice((0, 0, -1, 1, 3)) if rows > 1 else rows
        body = drawing_body(rng, across, max(body_rows, 0), rng.random(),
                            rng.choice(styles_list), rng.random() < 0.5)
        roll = rng.random()
        if roll < 0.1:
            body = body[:rng.randrange(len(body) + 1)]  # cut anywhere, records included
        elif roll < 0.15 and body:
            at = rng.randrange(len(body))
            body = body[:at] + bytes([rng.choice((0x41, 0x01, 0xFE, 0x80))]) + body[at + 1:]
        elif roll < 0.2:
            body += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
        put(drawing_header(across, total) + body)
    # Headers that fail or give odd pages.
    put(b"")
    put(drawing_header(80, 7680)[:15])
    put(drawing_header(80, 7680))
    put(drawing_header(0, 100) + b"\x00\x00\x04")
    put(drawing_header(80, 79))
    put(drawing_header(80, 7680, (1, 2, 3, 4, 6)))
    put(drawing_header(9000, 9000))
    put(drawing_header(8192, 16384) + drawing_body(rng, 8192, 2, 0.02, ["random"], False))
    put(drawing_header(80, 7680) + b"\x00\xff\xfc" * 3)
    # Exactly at the chunk edges of the record buffer, any split of a cell record.
    for extra in range(0, 12):
        body = b"\xff" + bytes([0x81] * 8)
        count = (7991 + extra) // 9 + 1
        put(drawing_header(80, 7680) + b"\x00\x00\x04" * (extra % 3) + body * count)
    return names


def pcx_header(width, height, bpp, bytes_per_line, planes=1, manufacturer=10, left=0, top=0):
    header = bytearray(128)
    header[0], header[1], header[2], header[3] = manufacturer, 5, 1, bpp
    for offset, value in ((4, left), (6, top), (8, left + width - 1), (10, top + height - 1),
                          (66, bytes_per_line)):
        header[offset], header[offset + 1] = value & 255, value >> 8 & 255
    header[65] = planes
    return bytes(header)


def rle(data, line, rng, crossing):
    """PCX run-length bytes for data, in lines of line bytes unless runs may cross lines."""
    out = bytearray()
    i = 0
    while i < len(data):
        value = data[i]
        end = len(data) if crossing else (i // line + 1) * line
        run = 1
        while i + run < end and data[i + run] == value and run < 63:
            run += 1
        if run == 1 and value < 0xC0 and rng.random() < 0.9:
            out.append(value)
        else:
            out += bytes([0xC0 | run, value])
        i += run
    return bytes(out)


def image_bytes(rng, size, kind):
    if kind == "blank":
        return bytes(size)
    if kind == "random":
        return bytes(rng.randrange(256) for _ in range(size))
    if kind == "runs":
        out = bytearray()
        while len(out) < size:
            out += bytes([rng.choice((0, 0xFF, 0x55, 0xC3, 0x10))]) * rng.randrange(1, 140)
        return bytes(out[:size])
    return bytes(rng.choice((0, 0, 0, 0, 0x80, 0x01, 0xF0, 0xFF)) for _ in range(size))


def make_pcx(rng, folder, drawing_outputs):
    names = []

    def put(data):
        name = folder / ("P%04d.PCX" % len(names))
        name.write_bytes(data)
        names.append(name)

    for path in drawing_outputs:
        put(path.read_bytes())
    sizes = [(640, 768, 1), (640, 200, 1), (320, 200, 2), (647, 100, 1), (648, 100, 1), (8, 8, 1),
             (9, 9, 2), (7, 8, 1), (100, 800, 1), (640, 775, 1), (640, 776, 1), (323, 61, 2), (17, 30, 1),
             (320, 780, 2), (1, 1, 1)]
    for width, height, bpp in sizes:
        for kind in ("blank", "random", "runs", "line"):
            minimum = (width * bpp + 7) // 8
            line = minimum + rng.choice((0, 0, 1, 2)) if minimum % 2 == 0 else minimum + rng.choice((0, 1))
            data = image_bytes(rng, line * height, kind)
            body = rle(data, line, rng, rng.random() < 0.5)
            roll = rng.random()
            if roll < 0.1:
                body = body[:rng.randrange(len(body) + 1)]
            elif roll < 0.25:
                body += b"\x0c" + bytes(rng.randrange(256) for _ in range(768))  # a palette after
            elif roll < 0.3:
                body = body + b"\xff\x00" * 40  # runs past the end of the image
            put(pcx_header(width, height, bpp, line) + body)
    for _ in range(60):
        bpp = rng.choice((1, 2))
        width, height = rng.randrange(1, 660), rng.randrange(1, 820)
        line = (width * bpp + 7) // 8 + rng.choice((0, 0, 1, 3))
        data = image_bytes(rng, line * height, rng.choice(("blank", "random", "runs", "line")))
        body = rle(data, line, rng, True)
        if rng.random() < 0.2:
            body = bytes([0xC0]) * 3 + body  # runs of no bytes
        put(pcx_header(width, height, bpp, line, left=rng.choice((0, 0, 5)), top=rng.choice((0, 3))) + body)
    put(b"")
    put(pcx_header(640, 200, 1, 80)[:127])
    put(pcx_header(640, 200, 1, 80, manufacturer=11) + bytes(100))
    put(pcx_header(640, 200, 1, 80, planes=4) + bytes(100))
    put(pcx_header(640, 200, 4, 320) + bytes(100))
    put(pcx_header(640, 200, 1, 79) + bytes(100))
    put(pcx_header(640, 200, 1, 80) + b"\xd0")
    put(pcx_header(640, 200, 1, 80) + b"\xff\x00" * 253 + b"\xc5")
    put(pcx_header(640, 200, 1, 80, left=10) [:8] + b"\x00\x00" + pcx_header(640, 200, 1, 80)[10:])
    return names


def run(dgxconv, out, inputs, args, tag):
    target = out / tag
    target.mkdir(parents=True, exist_ok=True)
    done = subprocess.run([dgxconv, *args, "-j", "1", "-d", str(target), *map(str, inputs)],
                          capture_output=True)
    # Input paths differ between runs only by the corpus folder.
    errors = done.stderr.replace(str(out).encode(), b"OUT")
    (out / (tag + ".stderr")).write_bytes(errors + b"exit %d\n" % done.returncode)


def make(dgxconv, out):
    rng = random.Random(20240601)
    inputs = out / "in"
    (inputs / "dgx").mkdir(parents=True, exist_ok=True)
    (inputs / "pcx").mkdir(parents=True, exist_ok=True)
    drawings = make_drawings(rng, inputs / "dgx")
    for settings, tag in ((["--type", "bw640", "--reversed"], "pcx-bw-rev"), (["--type", "bw640", "--normal"], "pcx-bw"),
                          (["--type", "color320", "--reversed"], "pcx-col-rev"),
                          (["--type", "color320", "--normal"], "pcx-col")):
        run(dgxconv, out, drawings, ["to-pcx", *settings], tag)
    made = sorted((out / "pcx-bw").glob("*.PCX"))[::4] + sorted((out / "pcx-col-rev").glob("*.PCX"))[::4]
    pcx_files = make_pcx(rng, inputs / "pcx", made)
    for settings, tag in ((["--reversed"], "dgx-rev"), (["--normal"], "dgx")):
        run(dgxconv, out, pcx_files, ["to-dgx", *settings], tag)
    kinds = make_kinds(inputs / "kinds")
    for settings, tag in (([], "png"), (["--negative"], "png-neg")):
        run(dgxconv, out, drawings + kinds, ["to-png", *settings], tag)
    print("%d drawings, %d PCX files, %d kinds of page" % (len(drawings), len(pcx_files), len(kinds)))


def make_kinds(folder):
    folder.mkdir(parents=True, exist_ok=True)
    names = []
    for name, page in page_kinds.kinds():
        names.append(folder / ("K-%s.DGX" % name.upper()))
        names[-1].write_bytes(page.drawing())
    return names


def png_image(path):
    """A PNG file's header and its pixel lines, every line's filter undone; None if it is no PNG."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, header, stream = 8, None, b""
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            stream += body
        at += 12 + length
    if header is None:
        return None
    width, height, depth, colour = struct.unpack(">IIBB", header[:10])
    step = max(1, depth * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour] // 8)
    line = (width * depth * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour] + 7) // 8
    raw = zlib.decompress(stream)
    lines, above = [], bytearray(line)
    for y in range(height):
        kind, row = raw[y * (line + 1)], bytearray(raw[y * (line + 1) + 1:(y + 1) * (line + 1)])
        for x in range(line):
            left = row[x - step] if x >= step else 0
            up, up_left = above[x], above[x - step] if x >= step else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - up_left
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - up_left), 2, up_left))
                row[x] = (row[x] + near[2]) & 255
        lines.append(bytes(row))
        above = row
    return header, lines


def same_pixels(left, right):
    if left.suffix.upper() != ".PNG":
        return False
    try:
        image = png_image(left)
        return image is not None and image == png_image(right)
    except (zlib.error, struct.error, KeyError, IndexError):
        return False


def compare(a, b):
    differences = pixels_alike = 0
    for root, _, files in os.walk(a):
        for name in files:
            left = Path(root) / name
            right = Path(b) / left.relative_to(a)
            if right.exists() and filecmp.cmp(left, right, shallow=False):
                continue
            if right.exists() and same_pixels(left, right):
                print("other bytes, same pixels:", left.relative_to(a))
                pixels_alike += 1
            else:
                print("differs:", left.relative_to(a))
                differences += 1
    for root, _, files in os.walk(b):
        for name in files:
            if not (Path(a) / (Path(root) / name).relative_to(b)).exists():
                print("only in", b, ":", (Path(root) / name).relative_to(b))
                differences += 1
    print("%d differences, %d PNG files of other bytes and the same pixels" % (differences, pixels_alike))
    return 1 if differences else 0


def main(argv):
    if len(argv) == 3 and argv[0] == "--compare":
        return compare(Path(argv[1]), Path(argv[2]))
    if len(argv) == 2:
        make(argv[0], Path(argv[1]).resolve())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
