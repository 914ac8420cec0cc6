"""Draws the application icon (desktop menus, window lists, software centres) from the editor's own artwork.

The drive knob with its red ring, turned up, on a square of the editor's brushed plate, with the lamp lit in the
corner at the sizes where it still reads. Every size of the hicolor theme is drawn at that size from the same
shapes (supersampled like the editor's pictures), not scaled from one picture, so the small ones stay sharp.
"""

import numpy as np
from PIL import Image

from .control_art import ACCENTS, LAMP_HOT, LAMP_ON, KnobPainter
from .panel_art import PLATE, brushed_texture, rounded_box
from .raster import Canvas, blurred, shifted

# The sizes desktops look for in the hicolor theme's apps folders.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
KNOB_ANGLE = 45.0  # the pointer a little past noon: drive up
LAMP_FROM_SIZE = 48  # below this the lamp is a smudge
PLATE_MARGIN = 1.0 / 16.0
PLATE_RADIUS = 0.18


def _plate(size):
    canvas = Canvas(size, size)
    margin = size * PLATE_MARGIN
    box = (margin, margin, size - margin, size - margin)
    shape = rounded_box(canvas, box, size * PLATE_RADIUS)
    canvas.paint((0.0, 0.0, 0.0), blurred(shifted(shape, 0.0, size / 64.0), size / 48.0), 0.5)
    # Lit from above like the editor's panels: a little lighter at the top.
    _, yy, _, _ = canvas.grid(0.0, 0.0)
    light = 1.12 - 0.24 * np.clip(yy / size, 0.0, 1.0)
    texture = brushed_texture(canvas, seed=size, strength=0.04) * light
    canvas.paint(np.clip(PLATE * 1.2 * texture[..., None], 0.0, 1.0), shape)
    rim = np.clip(shape - shifted(shape, 0.0, max(1.0, size / 96.0)), 0.0, 1.0)
    canvas.paint((1.0, 1.0, 1.0), rim, 0.18)
    return canvas, shape


def _lamp(canvas, size):
    x, y = size * 0.79, size * 0.21
    xx, yy, r, _ = canvas.grid(x, y)
    radius = size * 0.055
    dome = (r < radius).astype(np.float32)
    canvas.paint(LAMP_ON, blurred(dome, size * 0.03), 0.8)
    core = np.clip(1.0 - r / radius, 0.0, 1.0)[..., None]
    canvas.paint(LAMP_ON * (1.0 - core) + LAMP_HOT * core, dome)


def icon(size):
    """The icon at size x size pixels, RGBA."""
    canvas, _ = _plate(size)
    if size >= LAMP_FROM_SIZE:
        _lamp(canvas, size)
    base = canvas.image()
    painter = KnobPainter(size, ACCENTS["predrive"], teeth=36 if size > 100 else (24 if size >= 32 else 12))
    return Image.alpha_composite(base, painter.frame(KNOB_ANGLE))


def all_icons():
    """File names under resources/icons/ and their pictures."""
    return {f"{size}x{size}.png": icon(size) for size in ICON_SIZES}
