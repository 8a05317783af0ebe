#!/usr/bin/env python3
"""Regenerates PdfFontWidths.cpp: the widths of character codes 32 ... 255 under
WinAnsiEncoding for the standard fonts, in thousandths of the font size.

Usage: gen_font_widths.py AFM_FOLDER OUTPUT_CPP

AFM_FOLDER is the AFM folder of the Debian package fonts-urw-base35, whose fonts are
metric-compatible with the standard 14 fonts (NimbusSans = Helvetica, NimbusRoman = Times,
NimbusMonoPS = Courier). The build does not need the AFM files; only this script does.
"""
import os
import sys

# Glyph names that WinAnsiEncoding assigns to the codes 32 ... 255; None where it leaves a
# code undefined.
WIN_ANSI = (
    ["space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
     "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
     "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
     "colon", "semicolon", "less", "equal", "greater", "question", "at"]
    + [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    + ["bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave"]
    + [chr(c) for c in range(ord("a"), ord("z") + 1)]
    + ["braceleft", "bar", "braceright", "asciitilde", None,
       "Euro", None, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger",
       "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", None,
       "Zcaron", None, None, "quoteleft", "quoteright", "quotedblleft", "quotedblright",
       "bullet", "endash", "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe",
       None, "zcaron", "Ydieresis",
       "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
       "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen",
       "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute",
       "mu", "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine",
       "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
       "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
       "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
       "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
       "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn",
       "germandbls",
       "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
       "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
       "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis",
       "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn",
       "ydieresis"])
assert len(WIN_ANSI) == 224

# Codes whose width is fixed at 0 in the Helvetica and Times fonts: the undefined codes,
# the no-break space (160) and the soft hyphen (173).
ZERO_CODES = (127, 129, 141, 143, 144, 157, 160, 173)
# The euro sign (128), absent from the original metrics, has a fixed width per family.
EURO_WIDTH = {"Helvetica": 556, "Times": 500}

# C++ table name, AFM file, family. Oblique Helvetica shares the upright table.
TABLES = [
    ("kHelveticaWidths", "NimbusSans-Regular.afm", "Helvetica"),
    ("kHelveticaBoldWidths", "NimbusSans-Bold.afm", "Helvetica"),
    ("kTimesRomanWidths", "NimbusRoman-Regular.afm", "Times"),
    ("kTimesBoldWidths", "NimbusRoman-Bold.afm", "Times"),
    ("kTimesItalicWidths", "NimbusRoman-Italic.afm", "Times"),
    ("kTimesBoldItalicWidths", "NimbusRoman-BoldItalic.afm", "Times"),
]
COURIER_FILES = ["NimbusMonoPS-Regular.afm", "NimbusMonoPS-Bold.afm",
                 "NimbusMonoPS-Italic.afm", "NimbusMonoPS-BoldItalic.afm"]


def read_widths(path):
    """Advance widths by glyph name from the character metrics of an AFM file."""
    widths = {}
    with open(path, encoding="latin-1") as afm:
        for line in afm:
            if not line.startswith("C "):
                continue
            fields = dict(part.strip().split(" ", 1) for part in line.split(";") if part.strip())
            widths[fields["N"]] = int(round(float(fields["WX"])))
    return widths


def table_for(afm_widths, family):
    table = []
    for code, glyph in enumerate(WIN_ANSI, start=32):
        if code in ZERO_CODES:
            table.append(0)
        elif code == 128:
            table.append(EURO_WIDTH[family])
        else:
            table.append(afm_widths[glyph])
    return table


def courier_table(folder):
    for name in COURIER_FILES:
        widths = read_widths(os.path.join(folder, name))
        assert all(widths[g] == 600 for g in WIN_ANSI if g is not None), name
    return [600] * 224


def cpp_table(name, values):
    rows = []
    for start in range(0, 224, 16):
        rows.append("    " + ", ".join("%d" % v for v in values[start:start + 16]) + ",")
    return ("const std::array<uint16_t, 224> %s = {\n" % name) + "\n".join(rows) + "\n};\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, output = sys.argv[1], sys.argv[2]
    parts = ["// Generated by pdf/tools/gen_font_widths.py from the fonts-urw-base35 metrics;\n"
             "// do not edit. Widths of codes 32 ... 255 under WinAnsiEncoding.\n"
             "#include \"pdf/PdfFontWidths.h\"\n\n// clang-format off",
             cpp_table("kCourierWidths", courier_table(folder))]
    for name, afm, family in TABLES:
        parts.append(cpp_table(name, table_for(read_widths(os.path.join(folder, afm)), family)))
    parts.append("// clang-format on\n")
    with open(output, "w", encoding="ascii") as out:
        out.write("\n".join(parts))


if __name__ == "__main__":
    main()
