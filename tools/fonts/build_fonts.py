#!/usr/bin/python3
"""Builds the instrument's two pixel fonts from their glyph tables.

    /usr/bin/python3 tools/fonts/build_fonts.py [--derive-display] [OUTPUT_DIR]

pixelmix.txt holds the small font drawn by hand. determination.txt, the preset-name display
font, is the small font doubled with rounded diagonals (the EPX pixel-art scaler); run with
--derive-display to rewrite it from pixelmix.txt after changing a glyph there. Each table is
then turned into a TrueType font whose outlines are the glyph's pixels as squares: one font
unit grid step per pixel and an ascent of exactly the point height it is drawn at, so JUCE
renders it pixel for pixel (JUCE scales glyphs so that the ascent equals the point height).

Needs Debian's fontforge Python module (package python3-fontforge), hence /usr/bin/python3.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
UNIT = 100  # font units per pixel

FONTS = [
    # glyph table, output file, PostScript name
    ("pixelmix.txt", "pixelmix.ttf", "KettlewaxPixel"),
    ("determination.txt", "determination.ttf", "KettlewaxDisplay"),
]


def parse_glyph_table(path):
    header = {}
    glyphs = {}
    current = None
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line or line.startswith("--"):
                continue
            if line.startswith("= "):
                name = line[2:]
                current = " " if name == "space" else name
                if len(current) != 1:
                    raise ValueError(f"{path}: bad glyph name {name!r}")
                glyphs[current] = []
            elif current is None:
                key, _, value = line.partition(" ")
                header[key] = value
            else:
                if set(line) - set("#."):
                    raise ValueError(f"{path}: bad row {line!r} in {current!r}")
                glyphs[current].append(line)
    rows = int(header["rows"])
    for c, g in glyphs.items():
        width = len(g[0])
        if any(len(r) != width for r in g) or len(g) > rows:
            raise ValueError(f"{path}: ragged glyph {c!r}")
        glyphs[c] = g + ["." * width] * (rows - len(g))
    missing = [chr(c) for c in range(32, 127) if chr(c) not in glyphs]
    if missing:
        raise ValueError(f"{path}: missing glyphs {''.join(missing)!r}")
    return header, glyphs


def epx_double(rows):
    """Scales a glyph by two, rounding the diagonals (Eric's pixel expansion)."""
    h, w = len(rows), len(rows[0])

    def at(x, y):
        return rows[y][x] if 0 <= x < w and 0 <= y < h else "."

    out = [["."] * (2 * w) for _ in range(2 * h)]
    for y in range(h):
        for x in range(w):
            p = at(x, y)
            a, b, c, d = at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            e1 = e2 = e3 = e4 = p
            if c == a and c != d and a != b:
                e1 = a
            if a == b and a != c and b != d:
                e2 = b
            if d == c and d != b and c != a:
                e3 = c
            if b == d and b != a and d != c:
                e4 = d
            out[2 * y][2 * x], out[2 * y][2 * x + 1] = e1, e2
            out[2 * y + 1][2 * x], out[2 * y + 1][2 * x + 1] = e3, e4
    return ["".join(r) for r in out]


def derive_display_table():
    header, glyphs = parse_glyph_table(os.path.join(HERE, "pixelmix.txt"))
    lines = [
        "-- Kettlewax display font: the small font (pixelmix.txt) doubled with rounded diagonals.",
        "-- Written by build_fonts.py --derive-display; same format as pixelmix.txt.",
        "family Kettlewax Display",
        f"rows {2 * int(header['rows'])}",
        f"baseline {2 * int(header['baseline'])}",
        "ascent 15",
        "descent 3",
        f"spacing {2 * int(header['spacing'])}",
        "",
    ]
    for code in range(32, 127):
        c = chr(code)
        lines.append("= space" if c == " " else f"= {c}")
        lines.extend(epx_double(glyphs[c]))
    with open(os.path.join(HERE, "determination.txt"), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def build_font(table, out_path, ps_name):
    import fontforge

    header, glyphs = parse_glyph_table(os.path.join(HERE, table))
    baseline = int(header["baseline"])
    ascent, descent = int(header["ascent"]), int(header["descent"])
    spacing = int(header["spacing"])
    family = header["family"]

    font = fontforge.font()
    font.encoding = "UnicodeBmp"
    font.fontname = ps_name
    font.familyname = family
    font.fullname = family
    font.weight = "Regular"
    font.copyright = "Made for Kettlewax by Tallowmere."
    font.version = "1.0"
    font.em = (ascent + descent) * UNIT
    font.ascent = ascent * UNIT
    font.descent = descent * UNIT
    for attr, value in (("hhea_ascent", ascent * UNIT), ("hhea_descent", -descent * UNIT),
                        ("os2_typoascent", ascent * UNIT), ("os2_typodescent", -descent * UNIT),
                        ("os2_winascent", ascent * UNIT), ("os2_windescent", descent * UNIT),
                        ("hhea_linegap", 0), ("os2_typolinegap", 0)):
        setattr(font, attr, value)
    for attr in ("hhea_ascent_add", "hhea_descent_add", "os2_typoascent_add",
                 "os2_typodescent_add", "os2_winascent_add", "os2_windescent_add"):
        setattr(font, attr, False)

    for code in range(32, 127):
        rows = glyphs[chr(code)]
        glyph = font.createChar(code)
        pen = glyph.glyphPen()
        for r, row in enumerate(rows):
            top = (baseline - r) * UNIT
            bottom = top - UNIT
            x = 0
            while x < len(row):
                if row[x] != "#":
                    x += 1
                    continue
                start = x
                while x < len(row) and row[x] == "#":
                    x += 1
                # One rectangle per run of ink, drawn clockwise as TrueType wants outer contours.
                pen.moveTo((start * UNIT, bottom))
                pen.lineTo((start * UNIT, top))
                pen.lineTo((x * UNIT, top))
                pen.lineTo((x * UNIT, bottom))
                pen.closePath()
        pen = None
        glyph.removeOverlap()
        glyph.correctDirection()
        glyph.width = (len(rows[0]) + spacing) * UNIT

    font.generate(out_path, flags=("opentype",))
    font.close()


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    if "--derive-display" in argv:
        derive_display_table()
    out_dir = args[0] if args else os.path.join(HERE, "..", "..", "resources")
    os.makedirs(out_dir, exist_ok=True)
    # Fixed time stamps, so a rebuild of unchanged tables gives the same files.
    os.environ.setdefault("SOURCE_DATE_EPOCH", "1767225600")
    for table, out_name, ps_name in FONTS:
        build_font(table, os.path.join(out_dir, out_name), ps_name)
        print("wrote", os.path.normpath(os.path.join(out_dir, out_name)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
