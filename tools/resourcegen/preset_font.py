"""Derives the preset selector's font, "Basic Sans Serif 7", from DejaVu Sans, with its licence text.

The Bitstream Vera and Arev licences under DejaVu Sans allow modified copies only under a new name, so every name
that identifies the font is replaced; the copyright and licence notices, which must travel with every copy, stay in
the font and are also written beside it. The subset is printable ASCII plus Latin-1, what a preset name needs.
"""

import io

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FAMILY = "Basic Sans Serif 7"
STYLE = "Regular"
POSTSCRIPT_NAME = "BasicSansSerif7-Regular"
VERSION = "Version 1.000; derived from DejaVu Sans 2.37"
PRINTABLE_ASCII = range(0x20, 0x7F)
LATIN1_SUPPLEMENT = range(0xA0, 0x100)
COPYRIGHT_ID, LICENCE_ID, LICENCE_URL_ID = 0, 13, 14
NEW_NAMES = {
    1: FAMILY,
    2: STYLE,
    3: f"{POSTSCRIPT_NAME} 1.000",
    4: FAMILY,
    5: VERSION,
    6: POSTSCRIPT_NAME,
    8: "DirazozU2 (derived from the DejaVu fonts)",
    16: FAMILY,
    17: STYLE,
}
# Names that identify the source (its vendor URL) have no counterpart in the derived font.
DROPPED_NAMES = (11,)


def _subset(font):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = ["kern", "liga"]
    options.notdef_outline = True
    options.glyph_names = False
    # JUCE's FreeType path kerns from the legacy table only.
    options.legacy_kern = True
    options.drop_tables += ["MATH", "FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=list(PRINTABLE_ASCII) + list(LATIN1_SUPPLEMENT))
    subsetter.subset(font)


def _rename(font):
    table = font["name"]
    for record in list(table.names):
        if record.nameID in DROPPED_NAMES:
            table.removeNames(nameID=record.nameID)
        elif record.nameID in NEW_NAMES:
            record.string = NEW_NAMES[record.nameID]
    font["OS/2"].usWeightClass = 400


def font_and_licence():
    """Returns (TTF bytes, licence text) for the preset font."""
    font = TTFont(SOURCE_FONT, recalcTimestamp=False)
    _subset(font)
    _rename(font)
    buffer = io.BytesIO()
    font.save(buffer)
    names = font["name"]
    licence = (
        f"{FAMILY} ({'preset_font.ttf'}) is a subset of DejaVu Sans 2.37 (Debian package fonts-dejavu-core),\n"
        "renamed as its licence requires. It keeps the original copyright notices and licence:\n\n"
        f"{names.getDebugName(COPYRIGHT_ID).strip()}\n\n"
        f"{names.getDebugName(LICENCE_ID).strip()}\n\n"
        f"Licence page of the original: {names.getDebugName(LICENCE_URL_ID)}\n"
    )
    return buffer.getvalue(), licence
