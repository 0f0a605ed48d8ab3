#!/usr/bin/env python3
"""Regenerates the game's font tables and font files from Debian's font packages.

Writes, relative to the repository:
  src/machine/fonts/cp437_8x8.inc     the 8 x 8 code page 437 glyphs (DefaultFont)
  src/machine/fonts/cp437_8x16.inc    the 8 x 16 VGA text-mode glyphs
  src/machine/fonts/cp437_unicode.inc code page 437 -> Unicode
  data/fonts/triplex.jhf               Hershey Roman triplex (TriplexFont)
  data/fonts/sansserif.jhf             Hershey simplex sans (SansSerifFont)

Needs the packages console-data and hershey-fonts-data. The outputs are committed, so
the build itself never needs either package. Every glyph taken is checked against the
Unicode tables that some of the console fonts carry, and every box-drawing character
against the arms its Unicode name gives it; the script stops on any disagreement.

Usage: scripts/make_fonts.py [--check]   (--check compares instead of writing)
"""

import argparse
import gzip
import os
import struct
import sys
import unicodedata

CONSOLE_FONTS = "/usr/share/consolefonts"
HERSHEY_FONTS = "/usr/share/hershey-fonts"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The PC shows the control codes 0x00-0x1F and 0x7F as these graphic symbols.
CONTROL_SYMBOLS = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]
HOUSE = 0x2302

# The 8 x 8 set: cp865-8x8 has code page 437's layout except at three code points,
# where code page 865 puts its Danish/Norwegian letters and currency sign; those three
# come from cp850-8x8, the same design, which holds them elsewhere.
BASE_8X8 = "cp865-8x8.psf.gz"
PATCHES_8X8 = {  # code page 437 code -> (font, glyph index)
    0x9B: ("cp850-8x8.psf.gz", 0xBD),  # cent sign
    0x9D: ("cp850-8x8.psf.gz", 0xBE),  # yen sign
    0xAF: ("cp850-8x8.psf.gz", 0xAF),  # right-pointing double angle quotation mark
}
# Glyphs of the 8 x 8 set that no console font with a Unicode table holds in the same
# design; they were looked at one by one when this script was written.
INSPECTED_8X8 = {
    0x9E, 0x9F, 0xA9, 0xB5, 0xB6, 0xB7, 0xB8, 0xBD, 0xBE, 0xC6, 0xC7, 0xCF, 0xD0,
    0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xE0, 0xE2, 0xE3, 0xE4, 0xE5,
    0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xFB, 0xFC,
}
# The 8 x 16 set: the VGA font of console-data, in code page 437's layout.
BASE_8X16 = "default8x16.psf.gz"


def cp437_to_unicode():
    table = CONTROL_SYMBOLS + list(range(0x20, 0x7F)) + [HOUSE]
    table += [ord(bytes([b]).decode("cp437")) for b in range(0x80, 0x100)]
    return table


def load_psf(name):
    """Reads a PC screen font (version 1 or 2): glyph bitmaps and the Unicode table."""
    data = gzip.open(os.path.join(CONSOLE_FONTS, name)).read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        unicode = None
        if mode & 6:
            unicode, pos = [], 4 + count * height
            for _ in range(count):
                chars, in_sequence = [], False
                while True:
                    (value,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if value == 0xFFFF:
                        break
                    if value == 0xFFFE:
                        in_sequence = True
                    elif not in_sequence:
                        chars.append(value)
                unicode.append(chars)
        return {"width": 8, "height": height, "glyphs": glyphs, "unicode": unicode}
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        unicode = None
        if flags & 1:
            unicode, pos = [], header + count * size
            for _ in range(count):
                chars, in_sequence = [], False
                while data[pos] != 0xFF:
                    if data[pos] == 0xFE:
                        in_sequence = True
                        pos += 1
                        continue
                    length = 1 if data[pos] < 0x80 else 2 if data[pos] < 0xE0 else \
                        3 if data[pos] < 0xF0 else 4
                    char = data[pos:pos + length].decode("utf-8")
                    pos += length
                    if not in_sequence:
                        chars.append(ord(char))
                pos += 1
                unicode.append(chars)
        return {"width": width, "height": height, "glyphs": glyphs, "unicode": unicode}
    raise SystemExit(f"{name}: not a PC screen font")


def fonts_with_unicode(height):
    """Every 8-wide console font of that height that carries a Unicode table."""
    found = {}
    for name in sorted(os.listdir(CONSOLE_FONTS)):
        if not name.endswith(".psf.gz"):
            continue
        font = load_psf(name)
        if font["width"] != 8 or font["height"] != height or not font["unicode"]:
            continue
        by_char = {}
        for index, chars in enumerate(font["unicode"]):
            for char in chars:
                by_char.setdefault(char, index)
        found[name] = (font, by_char)
    return found


def box_arms(char):
    """Up, down, left, right: 0 none, 1 single, 2 double, from a box character's name."""
    name = unicodedata.name(chr(char), "")
    if not name.startswith("BOX DRAWINGS "):
        return None
    directions = {"UP": "u", "DOWN": "d", "LEFT": "l", "RIGHT": "r",
                  "VERTICAL": "ud", "HORIZONTAL": "lr"}
    weights = {"LIGHT": 1, "SINGLE": 1, "DOUBLE": 2}
    words = name[len("BOX DRAWINGS "):].split(" AND ")
    arms = {}
    if words[0].split()[0] in weights:
        weight = weights[words[0].split()[0]]
        words[0] = " ".join(words[0].split()[1:])
        for word in words:
            for arm in directions[word]:
                arms[arm] = weight
    else:
        for word in words:
            direction, weight = word.split()
            for arm in directions[direction]:
                arms[arm] = weights[weight]
    return tuple(arms.get(arm, 0) for arm in "udlr")


def runs(bits):
    return sum(1 for i, bit in enumerate(bits) if bit and (i == 0 or not bits[i - 1]))


def glyph_arms(rows):
    """The number of strokes that leave the glyph at its top, bottom, left and right."""
    def row_bits(row):
        return [(row >> (7 - k)) & 1 for k in range(8)]
    left = [(row >> 7) & 1 for row in rows]
    right = [row & 1 for row in rows]
    return (runs(row_bits(rows[0])), runs(row_bits(rows[-1])), runs(left), runs(right))


def check_boxes(glyphs, unicode, label):
    errors = []
    for code in range(256):
        arms = box_arms(unicode[code])
        if arms is not None and glyph_arms(glyphs[code]) != arms:
            errors.append(f"{label}: box character {code:#04x} has arms "
                          f"{glyph_arms(glyphs[code])}, its name says {arms}")
    return errors


def check_against_unicode_fonts(glyphs, unicode, height, label, inspected):
    """Each glyph must equal the glyph that at least one font with a Unicode table
    gives the same character, unless it is one of the inspected ones."""
    errors, confirming = [], set()
    references = fonts_with_unicode(height)
    for code in range(256):
        char = unicode[code]
        agree = [name for name, (font, by_char) in references.items()
                 if char in by_char and font["glyphs"][by_char[char]] == glyphs[code]]
        confirming.update(agree)
        if not agree and code not in inspected and char != 0:
            errors.append(f"{label}: {code:#04x} (U+{char:04X}) is confirmed by no font")
        if agree and code in inspected:
            errors.append(f"{label}: {code:#04x} is confirmed by {agree[0]}: "
                          "take it off the inspected list")
    return errors, sorted(confirming)


def blank_and_full_checks(glyphs, label):
    errors = []
    for code in (0x00, 0x20, 0xFF):
        if any(glyphs[code]):
            errors.append(f"{label}: {code:#04x} must be blank")
    if any(row != 0xFF for row in glyphs[0xDB]):
        errors.append(f"{label}: 0xdb must be a full block")
    return errors


def build_8x8(unicode):
    glyphs = list(load_psf(BASE_8X8)["glyphs"][:256])
    for code, (name, index) in PATCHES_8X8.items():
        glyphs[code] = load_psf(name)["glyphs"][index]
    return glyphs


def build_8x16(unicode):
    font = load_psf(BASE_8X16)
    for code in range(1, 256):
        if unicode[code] not in font["unicode"][code]:
            raise SystemExit(f"{BASE_8X16}: glyph {code:#04x} is not U+{unicode[code]:04X}")
    return list(font["glyphs"][:256])


def char_note(char):
    if char < 0x20 or char == 0x7F:
        return f"U+{char:04X}"
    return f"U+{char:04X} {unicodedata.name(chr(char), '').lower()}"


def glyph_table(glyphs, unicode, source):
    lines = ["// Generated by scripts/make_fonts.py from console-data's",
             f"// {source}.", "// Do not edit: run the script again.", ""]
    for code, rows in enumerate(glyphs):
        body = ", ".join(f"0x{row:02X}" for row in rows)
        lines.append(f"{{{body}}},  // {code:#04x} {char_note(unicode[code])}")
    return "\n".join(lines) + "\n"


def unicode_table(unicode):
    lines = ["// Generated by scripts/make_fonts.py: code page 437 -> Unicode, the control",
             "// codes shown as the PC's graphic symbols. Do not edit: run the script again.",
             ""]
    for start in range(0, 256, 8):
        body = ", ".join(f"0x{c:04X}" for c in unicode[start:start + 8])
        lines.append(f"{body},  // {start:#04x}")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    args = parser.parse_args()

    unicode = cp437_to_unicode()
    glyphs8 = build_8x8(unicode)
    glyphs16 = build_8x16(unicode)

    errors = []
    errors += blank_and_full_checks(glyphs8, "8x8")
    errors += blank_and_full_checks(glyphs16, "8x16")
    errors += check_boxes(glyphs8, unicode, "8x8")
    errors += check_boxes(glyphs16, unicode, "8x16")
    more, confirming8 = check_against_unicode_fonts(glyphs8, unicode, 8, "8x8", INSPECTED_8X8)
    errors += more
    if errors:
        raise SystemExit("\n".join(errors))
    print(f"8x8 confirmed against {', '.join(confirming8)}")
    print(f"8x16 confirmed against the Unicode table of {BASE_8X16}")

    fonts_dir = os.path.join(ROOT, "src", "machine", "fonts")
    outputs = {
        os.path.join(fonts_dir, "cp437_8x8.inc"):
            glyph_table(glyphs8, unicode, f"{BASE_8X8}, with 0x9B, 0x9D and 0xAF from cp850-8x8.psf.gz"),
        os.path.join(fonts_dir, "cp437_8x16.inc"): glyph_table(glyphs16, unicode, BASE_8X16),
        os.path.join(fonts_dir, "cp437_unicode.inc"): unicode_table(unicode),
    }
    copies = {
        os.path.join(ROOT, "data", "fonts", "triplex.jhf"):
            os.path.join(HERSHEY_FONTS, "rowmant.jhf"),
        os.path.join(ROOT, "data", "fonts", "sansserif.jhf"):
            os.path.join(HERSHEY_FONTS, "futural.jhf"),
    }
    for source, target in list(copies.items()):
        outputs[source] = open(target, encoding="ascii").read()

    stale = []
    for path, text in outputs.items():
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if current == text:
            continue
        if args.check:
            stale.append(os.path.relpath(path, ROOT))
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            print(f"wrote {os.path.relpath(path, ROOT)}")
    if stale:
        raise SystemExit("out of date: " + ", ".join(stale))


if __name__ == "__main__":
    sys.exit(main())
