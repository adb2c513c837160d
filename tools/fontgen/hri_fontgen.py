#!/usr/bin/env python3
"""Writes the 12 x 24 dot font of the barcode human-readable line.

Codes 32 to 126 are taken from Terminus Font's 24-pixel medium face (a PCF
file, plain or gzipped); codes 127 to 132 are drawn below. The result is a C++
source holding 101 glyphs of 24 rows each, one 16-bit word a row with bit 15 the
leftmost pixel, and the font's licence notice.

    hri_fontgen.py FONT.pcf.gz LICENCE.txt OUTPUT.cpp
"""

import gzip
import struct
import sys

PCF_PROPERTIES = 1 << 0
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2  # most significant byte first
PCF_BIT_MASK = 1 << 3  # most significant bit first
PCF_GLYPH_PAD_MASK = 3
PCF_SCAN_UNIT_MASK = 3 << 4

CELL_WIDTH = 12
CELL_HEIGHT = 24


class Pcf:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF file")
        (count,) = struct.unpack_from("<i", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
            self.tables[kind] = (fmt, size, offset)

    def _table(self, kind):
        fmt, _, offset = self.tables[kind]
        (fmt2,) = struct.unpack_from("<i", self.data, offset)
        if fmt2 != fmt:
            raise ValueError("table format mismatch")
        order = ">" if fmt & PCF_BYTE_MASK else "<"
        return fmt, order, offset + 4

    def metrics(self):
        fmt, order, pos = self._table(PCF_METRICS)
        result = []
        if fmt & PCF_COMPRESSED_METRICS:
            (count,) = struct.unpack_from(order + "h", self.data, pos)
            pos += 2
            for _ in range(count):
                lsb, rsb, width, ascent, descent = (b - 0x80 for b in self.data[pos:pos + 5])
                result.append((lsb, rsb, width, ascent, descent))
                pos += 5
        else:
            (count,) = struct.unpack_from(order + "i", self.data, pos)
            pos += 4
            for _ in range(count):
                lsb, rsb, width, ascent, descent, _attr = struct.unpack_from(order + "hhhhhH", self.data, pos)
                result.append((lsb, rsb, width, ascent, descent))
                pos += 12
        return result

    def font_ascent(self):
        kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        _, order, pos = self._table(kind)
        # eight flag bytes, then ascent and descent
        ascent, descent = struct.unpack_from(order + "ii", self.data, pos + 8)
        return ascent, descent

    def bitmaps(self):
        fmt, order, pos = self._table(PCF_BITMAPS)
        (count,) = struct.unpack_from(order + "i", self.data, pos)
        pos += 4
        offsets = struct.unpack_from(order + "%di" % count, self.data, pos)
        pos += 4 * count
        sizes = struct.unpack_from(order + "4i", self.data, pos)
        pos += 16
        pad = 1 << (fmt & PCF_GLYPH_PAD_MASK)
        unit = 1 << ((fmt & PCF_SCAN_UNIT_MASK) >> 4)
        blob = self.data[pos:pos + sizes[fmt & PCF_GLYPH_PAD_MASK]]
        msb_byte = bool(fmt & PCF_BYTE_MASK)
        msb_bit = bool(fmt & PCF_BIT_MASK)
        return offsets, blob, pad, unit, msb_byte, msb_bit

    def encodings(self):
        _, order, pos = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _default = struct.unpack_from(order + "5h", self.data, pos)
        pos += 10
        n = (max2 - min2 + 1) * (max1 - min1 + 1)
        indices = struct.unpack_from(order + "%dH" % n, self.data, pos)
        table = {}
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                index = indices[(b1 - min1) * (max2 - min2 + 1) + (b2 - min2)]
                if index != 0xFFFF:
                    table[(b1 << 8) | b2] = index
        return table


def pixel(row_bytes, x, unit, msb_byte, msb_bit):
    if not msb_byte and unit > 1:
        # bytes are swapped within each scan unit
        group = (x // 8) // unit
        within = (x // 8) % unit
        byte = row_bytes[group * unit + (unit - 1 - within)]
    else:
        byte = row_bytes[x // 8]
    bit = x % 8
    return (byte >> (7 - bit)) & 1 if msb_bit else (byte >> bit) & 1


def terminus_glyphs(path):
    raw = open(path, "rb").read()
    if raw[:2] == b"\x1f\x8b":
        raw = gzip.decompress(raw)
    pcf = Pcf(raw)
    metrics = pcf.metrics()
    offsets, blob, pad, unit, msb_byte, msb_bit = pcf.bitmaps()
    encoding = pcf.encodings()
    ascent, descent = pcf.font_ascent()
    if ascent + descent != CELL_HEIGHT:
        raise ValueError("font is not %d pixels high" % CELL_HEIGHT)
    glyphs = {}
    for code in range(32, 127):
        rows = [0] * CELL_HEIGHT
        index = encoding.get(code)
        if index is not None:
            lsb, rsb, _width, gascent, gdescent = metrics[index]
            bits = rsb - lsb
            stride = ((bits + 7) // 8 + pad - 1) // pad * pad
            for r in range(gascent + gdescent):
                y = ascent - gascent + r
                row = blob[offsets[index] + r * stride: offsets[index] + (r + 1) * stride]
                for x in range(bits):
                    cx = lsb + x
                    if pixel(row, x, unit, msb_byte, msb_bit) and 0 <= y < CELL_HEIGHT and 0 <= cx < CELL_WIDTH:
                        rows[y] |= 0x8000 >> cx
        glyphs[code] = rows
    return glyphs


# Small letters, ten pixels square, for the two-letter glyphs.
SMALL = {
    "D": ["########..", "#########.", "##.....###", "##......##", "##......##",
          "##......##", "##......##", "##.....###", "#########.", "########.."],
    "L": ["##........", "##........", "##........", "##........", "##........",
          "##........", "##........", "##........", "##########", "##########"],
    "F": ["##########", "##########", "##........", "##........", "########..",
          "########..", "##........", "##........", "##........", "##........"],
    "1": ["....##....", "...###....", "..####....", "....##....", "....##....",
          "....##....", "....##....", "....##....", "..######..", "..######.."],
    "2": ["..######..", ".########.", "##......##", "........##", "......###.",
          "....###...", "..###.....", ".##.......", "##########", "##########"],
    "3": [".########.", "##########", "........##", "........##", "..#######.",
          "..#######.", "........##", "........##", "##########", ".########."],
    "4": ["##....##..", "##....##..", "##....##..", "##....##..", "##########",
          "##########", "......##..", "......##..", "......##..", "......##.."],
}


def small_rows(letter):
    return [sum(0x8000 >> x for x, c in enumerate(line) if c == "#") for line in SMALL[letter]]


def two_letters(top, bottom):
    rows = [0] * CELL_HEIGHT
    rows[0:10] = small_rows(top)
    rows[12:22] = small_rows(bottom)
    return rows


def hollow_square():
    rows = [0] * CELL_HEIGHT
    for r in (1, 2, 18, 19):
        rows[r] = 0x7FE0
    for r in range(3, 18):
        rows[r] = 0x6060
    return rows


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    glyphs = terminus_glyphs(sys.argv[1])
    glyphs[32] = [0] * CELL_HEIGHT
    glyphs[127] = two_letters("D", "L")
    glyphs[128] = hollow_square()
    for n in range(1, 5):
        glyphs[128 + n] = two_letters("F", str(n))
    licence = open(sys.argv[2], encoding="utf-8").read().rstrip("\n")

    out = []
    out.append("// Generated by tools/fontgen/hri_fontgen.py; do not edit.")
    out.append("//")
    out.append("// Codes 32 to 126 are the glyphs of Terminus Font, 24-pixel medium face,")
    out.append("// converted to this table (a Modified Version in the terms of the licence")
    out.append("// below, and not named after the font). Codes 127 to 132 are our own.")
    out.append("//")
    for line in licence.split("\n"):
        out.append(("// " + line).rstrip())
    out.append("")
    out.append('#include "printer/commands/barcode/hri_font.h"')
    out.append("")
    out.append("namespace printer {")
    out.append("")
    out.append("const std::array<std::uint16_t, kHriFontGlyphCount * kHriFontHeight> kHriFont = {{")
    for code in range(32, 133):
        rows = glyphs[code]
        if any(r & 0x000F for r in rows):
            raise ValueError("glyph %d is wider than 12 pixels" % code)
        label = repr(chr(code)) if 32 <= code <= 126 else ""
        out.append(("    // %d %s" % (code, label)).rstrip())
        for half in (rows[:12], rows[12:]):
            out.append("    " + " ".join("0x%04X," % r for r in half))
    out.append("}};")
    out.append("")
    out.append("}  // namespace printer")
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
