#!/usr/bin/python3
"""Writes the small drawing, PCX and PNG fixtures of good/ and bad/; each bad file is named after its fault."""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def drawing_header(across, total):
    return bytes([1, across >> 8, across & 255, 2, total >> 8, total & 255, 3, 0, 0, 4, 0, 0, 5, 0, 0, 0])


def pcx_header(width, height, bits=1, bytes_per_line=None, planes=1, first=10):
    if bytes_per_line is None:
        bytes_per_line = (width * bits + 7) // 8
    header = struct.pack("<BBBBHHHHHH48sBBHH58s", first, 5, 1, bits, 0, 0, width - 1, height - 1, 0, 0,
                         b"", 0, planes, bytes_per_line, 1, b"")
    assert len(header) == 128
    return header


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    """rows: the filtered scanlines (each starting with its filter byte)."""
    header = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    return (b"\x89PNG\r\n\x1a\n" + header + extra + png_chunk(b"IDAT", zlib.compress(rows))
            + png_chunk(b"IEND", b""))


def one_bit_rows(lines):
    """lines: one bytes object of packed pixels per row, a 0 bit black."""
    return b"".join(b"\x00" + line for line in lines)


# 16 x 16: a black cell at the top left, a black pixel in the last cell of the second row.
ONE_BIT = one_bit_rows([b"\x00\xff"] * 8 + [b"\xff\xff"] * 7 + [b"\xff\xfe"])
# 16 x 8 palette image: left cell index 0 (black, transparent by tRNS), right cell index 1 (black).
PALETTE = png(16, 8, 8, 3, b"".join(b"\x00" + bytes([0] * 8 + [1] * 8) for _ in range(8)),
              png_chunk(b"PLTE", bytes([0, 0, 0, 0, 0, 0])) + png_chunk(b"tRNS", b"\x00"))
GOOD_PNG = png(16, 16, 1, 0, ONE_BIT)
BAD_CRC = bytearray(GOOD_PNG)
BAD_CRC[8 + 8 + 13] ^= 0xFF  # the IHDR chunk's checksum
CELL = b"\xff\x18\x3c\x66\x66\x7e\x66\x66\x00"
FILES = {
    "good/two-by-two.dgx": drawing_header(2, 4) + b"\xff\x80\x00\x00\x00\x00\x00\x00\x01"
    + b"\x00\x00\x08" + b"\xff\x01\x00\x00\x00\x00\x00\x00\x80",
    "good/header-only.dgx": drawing_header(80, 7680),
    "good/runs-across-lines.pcx": pcx_header(16, 8) + bytes([0xC8, 0xAA, 0xC8, 0x55]),
    "good/palette-trailer.pcx": pcx_header(8, 8) + bytes([0xC8, 0x81]) + b"\x0c" + bytes(768),
    "bad/truncated-cell-record.dgx": drawing_header(1, 1) + CELL[:5],
    "bad/bad-record-byte.dgx": drawing_header(2, 2) + CELL + b"\x41",
    "bad/zero-cells-across.dgx": drawing_header(0, 10) + CELL,
    "bad/short-header.dgx": drawing_header(2, 2)[:15],
    "bad/wrong-tag.dgx": drawing_header(2, 2)[:3] + b"\x07" + drawing_header(2, 2)[4:],
    "bad/huge-page.dgx": drawing_header(8191, 65528),
    "bad/four-planes.pcx": pcx_header(64, 8, 1, 8, planes=4) + bytes([0xC8, 0x00] * 4),
    "bad/eight-bits.pcx": pcx_header(8, 8, 8) + bytes([0xFF, 0x00]),
    "bad/pixel-data-ends-early.pcx": pcx_header(64, 16) + bytes([0xC8, 0x00]),
    "bad/lines-narrower-than-width.pcx": pcx_header(64, 8, 1, 4) + bytes([0xC8, 0x00] * 4),
    "bad/too-wide.pcx": pcx_header(648, 8) + bytes([0xFF, 0x00]) * 2,
    "bad/huge-image-tiny-file.pcx": pcx_header(640, 65535),
    "bad/not-pcx.pcx": pcx_header(8, 8, first=0x0B) + bytes(8),
    "good/one-bit.png": GOOD_PNG,
    "good/palette-transparent.png": PALETTE,
    "good/taller-than-96-rows.png": png(8, 800, 1, 0, one_bit_rows([b"\x7f"] * 800)),
    "bad/png-bad-checksum.png": bytes(BAD_CRC),
    "bad/png-data-ends-early.png": GOOD_PNG[:45],
    "bad/png-under-8-pixels.png": png(7, 8, 1, 0, one_bit_rows([b"\x00"] * 8)),
    "bad/png-too-wide.png": png(648, 8, 1, 0, one_bit_rows([bytes(81)] * 8)),
    "bad/png-huge-image-tiny-file.png": png(640, 100000, 1, 0, one_bit_rows([bytes(80)] * 10)),
    "bad/png-damaged-signature.png": b"\x89PNX" + GOOD_PNG[4:],
}

if __name__ == "__main__":
    for name, content in FILES.items():
        (HERE / name).write_bytes(content)
