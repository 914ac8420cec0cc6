"""Supersampled drawing surface for the artwork: premultiplied float RGBA, shapes as coverage masks, box reduction.

Everything is drawn at SUPERSAMPLING times the final size with hard edges and reduced by averaging, which gives
clean anti-aliasing that does not depend on any rasteriser's edge heuristics.
"""

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

SUPERSAMPLING = 4
BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
REGULAR_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"


class Canvas:
    """A width x height picture in final pixels, stored supersampled."""

    def __init__(self, width, height, scale=SUPERSAMPLING):
        self.width, self.height, self.scale = width, height, scale
        self.pixels = np.zeros((height * scale, width * scale, 4), dtype=np.float32)

    @property
    def shape(self):
        return self.pixels.shape[:2]

    def grid(self, cx, cy):
        """Offsets from (cx, cy) and polar coordinates of every supersample centre, in final pixels."""
        rows, cols = self.shape
        y = (np.arange(rows, dtype=np.float32) + 0.5) / self.scale - cy
        x = (np.arange(cols, dtype=np.float32) + 0.5) / self.scale - cx
        xx, yy = np.meshgrid(x, y)
        return xx, yy, np.hypot(xx, yy), np.arctan2(xx, -yy)  # angle 0 points up, clockwise positive

    def mask(self, draw):
        """Coverage (0..1) of whatever `draw(ImageDraw, s)` paints in white, s being the supersampling factor."""
        image = Image.new("L", (self.shape[1], self.shape[0]), 0)
        draw(ImageDraw.Draw(image), self.scale)
        return np.asarray(image, dtype=np.float32) / 255.0

    def text_mask(self, text, x, y, size, anchor="mm", bold=True, spacing=0.0):
        font = ImageFont.truetype(BOLD_FONT if bold else REGULAR_FONT, int(round(size * self.scale)))
        if not spacing:
            return self.mask(lambda d, s: d.text((x * s, y * s), text, fill=255, font=font, anchor=anchor))
        # Letter-spaced text: lay the glyphs out one by one around the anchor's centre.
        widths = [font.getlength(c) for c in text]
        total = sum(widths) + spacing * self.scale * (len(text) - 1)
        start = x * self.scale - {"l": 0.0, "m": total / 2, "r": total}[anchor[0]]

        def draw(d, s):
            left = start
            for c, w in zip(text, widths):
                d.text((left, y * s), c, fill=255, font=font, anchor="l" + anchor[1])
                left += w + spacing * s
        return self.mask(draw)

    def paint(self, colour, coverage, opacity=1.0):
        """Composites `colour` (RGB 0..1, a triple or a per-pixel array) over the canvas through `coverage`."""
        rows = np.flatnonzero(coverage.any(axis=1))
        if rows.size == 0:
            return
        cols = np.flatnonzero(coverage.any(axis=0))
        window = (slice(rows[0], rows[-1] + 1), slice(cols[0], cols[-1] + 1))
        alpha = np.clip(coverage[window] * opacity, 0.0, 1.0)[..., None]
        colour = np.asarray(colour, dtype=np.float32)
        if colour.ndim == 3:
            colour = colour[window]
        target = self.pixels[window]
        target[..., :3] = colour * alpha + target[..., :3] * (1.0 - alpha)
        target[..., 3:] = alpha + target[..., 3:] * (1.0 - alpha)

    def image(self):
        """Reduces to final size and returns an RGBA PIL image (straight alpha, 8 bits)."""
        s = self.scale
        reduced = self.pixels.reshape(self.height, s, self.width, s, 4).mean(axis=(1, 3))
        alpha = reduced[..., 3:]
        rgb = np.where(alpha > 1e-6, reduced[..., :3] / np.maximum(alpha, 1e-6), 0.0)
        rgba = np.concatenate([rgb, alpha], axis=-1)
        return Image.fromarray(np.clip(np.rint(rgba * 255.0), 0, 255).astype(np.uint8), "RGBA")


def blurred(coverage, radius_px, scale=SUPERSAMPLING):
    """A soft copy of a mask (for shadows and glows), blurred by radius_px final pixels."""
    image = Image.fromarray(np.clip(coverage * 255.0, 0, 255).astype(np.uint8), "L")
    soft = image.filter(ImageFilter.GaussianBlur(radius_px * scale))
    return np.asarray(soft, dtype=np.float32) / 255.0


def shifted(coverage, dx_px, dy_px, scale=SUPERSAMPLING):
    """A mask moved by whole supersamples (dx, dy in final pixels), filled with 0."""
    dx, dy = int(round(dx_px * scale)), int(round(dy_px * scale))
    out = np.zeros_like(coverage)
    rows, cols = coverage.shape
    out[max(dy, 0):rows + min(dy, 0), max(dx, 0):cols + min(dx, 0)] = \
        coverage[max(-dy, 0):rows - max(dy, 0), max(-dx, 0):cols - max(dx, 0)]
    return out


def smoothstep(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def hex_colour(text):
    text = text.lstrip("#")
    return np.array([int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], dtype=np.float32)
