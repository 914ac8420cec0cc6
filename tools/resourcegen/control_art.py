"""Draws the film strips and small pictures of the controls: four knobs, the drive switch, the lamp, four buttons.

Look: machined controls on a dark panel, lit from the upper left. Knobs have a black knurled skirt whose teeth
turn with the pointer and a spun-aluminium cap whose sheen stays put (the light does not turn with the knob).
Each knob carries a coloured ring that ties it to its section: cool blue for treble, amber for bass, red for
drive, plain silver for the output. Outside the knob every frame is transparent, so the scales printed on the
background show around it.
"""

import numpy as np
from PIL import Image

from .raster import Canvas, blurred, hex_colour, shifted, smoothstep

KNOB_FRAMES = 129
# The pointer sweeps evenly from -135 degrees (frame 0, the minimum) to +135 degrees (frame 128, the maximum).
KNOB_MIN_ANGLE = -135.0
KNOB_MAX_ANGLE = 135.0
# The drive switch's three frames point at the panel's CLEAN, MEDIUM and DIRTY marks.
SWITCH_ANGLES = (-60.0, 0.0, 60.0)
LIGHT_ANGLE = np.radians(-45.0)

SKIRT = hex_colour("#24262a")
CAP = hex_colour("#a9adb1")
POINTER = hex_colour("#f3ead2")
ICON = hex_colour("#d9dcdf")
ICON_PRESSED = hex_colour("#ffb54a")
LAMP_OFF = hex_colour("#3b1310")
LAMP_ON = hex_colour("#ff6a2b")
LAMP_HOT = hex_colour("#ffe3a0")

ACCENTS = {
    "highband": hex_colour("#5aaec8"),
    "lowband": hex_colour("#d98c45"),
    "predrive": hex_colour("#d8493c"),
    "postgain": hex_colour("#c9cdd1"),
}


def knob_angles():
    return [KNOB_MIN_ANGLE + (KNOB_MAX_ANGLE - KNOB_MIN_ANGLE) * k / (KNOB_FRAMES - 1) for k in range(KNOB_FRAMES)]


class KnobPainter:
    """Paints one knob frame of size `size` at any pointer angle; the parts that do not turn are made once."""

    def __init__(self, size, accent, teeth):
        self.size, self.accent, self.teeth = size, accent, teeth
        canvas = Canvas(size, size)
        c = size / 2.0
        self.xx, self.yy, self.r, self.theta = canvas.grid(c, c)
        self.skirt_radius = 0.335 * size
        self.cap_radius = 0.255 * size
        self.tooth_depth = 0.014 * size
        lit = np.cos(self.theta - LIGHT_ANGLE)

        body = (self.r < self.skirt_radius).astype(np.float32)
        canvas.paint((0.0, 0.0, 0.0), blurred(shifted(body, 0.0, 0.025 * size), 0.035 * size), 0.75)
        self.shadow = canvas.pixels.copy()

        self.skirt_light = 0.10 * lit * smoothstep(self.cap_radius, self.skirt_radius, self.r)

        cap = (self.r < self.cap_radius).astype(np.float32)
        rng = np.random.default_rng(int(size))
        rings = np.interp(self.r, np.linspace(0, size, 4000), rng.normal(0.0, 1.0, 4000))
        sheen = 0.13 * np.cos(2.0 * (self.theta - LIGHT_ANGLE)) + 0.05 * np.cos(6.0 * self.theta + 0.7)
        bevel = smoothstep(self.cap_radius - 0.035 * size, self.cap_radius, self.r)
        shade = 1.0 + sheen * (1.0 - bevel) + 0.025 * rings + bevel * (0.28 * lit - 0.08)
        self.cap_colour = np.clip(CAP[None, None, :] * shade[..., None], 0.0, 1.0)
        self.cap = cap
        accent_ring = ((self.r > self.cap_radius + 0.012 * size) & (self.r < self.cap_radius + 0.030 * size))
        self.accent_ring = accent_ring.astype(np.float32)

    def frame(self, angle_degrees):
        canvas = Canvas(self.size, self.size)
        canvas.pixels[:] = self.shadow
        phase = np.radians(angle_degrees)
        # Knurl: the skirt's edge dips between teeth; faces that turn toward the light catch it.
        tooth = np.cos(self.teeth * (self.theta - phase))
        edge = self.skirt_radius - self.tooth_depth * (0.5 - 0.5 * tooth)
        skirt = (self.r < edge).astype(np.float32)
        face = 0.06 * np.sin(self.teeth * (self.theta - phase)) * np.sin(self.theta - LIGHT_ANGLE)
        knurl_zone = smoothstep(self.skirt_radius - 2.5 * self.tooth_depth, self.skirt_radius - self.tooth_depth, self.r)
        shade = 1.0 + (self.skirt_light + face * knurl_zone)[..., None] / np.maximum(SKIRT, 0.05)
        canvas.paint(np.clip(SKIRT * shade, 0.0, 1.0), skirt)
        canvas.paint(self.accent, self.accent_ring, 0.9)
        canvas.paint(self.cap_colour, self.cap)
        direction_x, direction_y = np.sin(phase), -np.cos(phase)
        along = self.xx * direction_x + self.yy * direction_y
        across = np.abs(self.xx * direction_y - self.yy * direction_x)
        line = ((along > 0.09 * self.size) & (along < self.skirt_radius - 0.02 * self.size)
                & (across < 0.014 * self.size)).astype(np.float32)
        canvas.paint((0.05, 0.05, 0.05), shifted(line, 0.0, 0.006 * self.size), 0.5)
        canvas.paint(POINTER, line)
        return canvas.image()


def stack(frames):
    width, height = frames[0].size
    strip = Image.new("RGBA", (width, height * len(frames)))
    for index, frame in enumerate(frames):
        strip.paste(frame, (0, index * height))
    return strip


def knob_strip(size, accent_name):
    painter = KnobPainter(size, ACCENTS[accent_name], teeth=36 if size > 100 else 24)
    return stack([painter.frame(angle) for angle in knob_angles()])


def switch_strip(size=90):
    """A chicken-head selector: a small black base under a tapered grey bar that points at the chosen character."""
    c = size / 2.0
    frames = []
    for angle in SWITCH_ANGLES:
        canvas = Canvas(size, size)
        xx, yy, r, theta = canvas.grid(c, c)
        phase = np.radians(angle)
        base = (r < 0.27 * size).astype(np.float32)
        ux, uy = np.sin(phase), -np.cos(phase)
        along = xx * ux + yy * uy
        across = np.abs(xx * uy - yy * ux)
        # Width tapers from the rounded tail to the pointed tip.
        half_width = np.interp(along, [-0.30 * size, 0.0, 0.34 * size, 0.42 * size],
                               [0.13 * size, 0.11 * size, 0.045 * size, 0.0])
        tail = np.hypot(xx + 0.22 * size * ux, yy + 0.22 * size * uy) < 0.13 * size
        bar = (((along > -0.22 * size) & (along < 0.42 * size) & (across < half_width)) | tail).astype(np.float32)
        shape = np.maximum(base, bar)
        canvas.paint((0.0, 0.0, 0.0), blurred(shifted(shape, 0.0, 0.03 * size), 0.03 * size), 0.75)
        lit = np.cos(theta - LIGHT_ANGLE)
        base_shade = 1.0 + 0.8 * lit * smoothstep(0.18 * size, 0.27 * size, r)
        canvas.paint(np.clip(SKIRT * 0.8 * base_shade[..., None], 0, 1), base)
        # The bar is lit from the upper left: brighter toward the light, with a darker bevel along its rim.
        glow = np.clip(0.5 - (xx + yy) / (1.2 * size), 0.0, 1.0)
        rim = smoothstep(0.6, 1.0, across / np.maximum(half_width, 1e-3))
        bar_colour = hex_colour("#3d4046") * (0.85 + 0.5 * glow - 0.3 * rim)[..., None]
        canvas.paint(np.clip(bar_colour, 0, 1), bar)
        ridge = ((along > -0.05 * size) & (along < 0.38 * size) & (across < 0.013 * size)).astype(np.float32)
        canvas.paint(POINTER, ridge)
        frames.append(canvas.image())
    return stack(frames)


def lamp_strip(size=30):
    """A glass lamp: dark when off, glowing amber-red when on (the drive stage is then bypassed)."""
    c = size / 2.0
    frames = []
    for on in (False, True):
        canvas = Canvas(size, size)
        xx, yy, r, theta = canvas.grid(c, c)
        radius = 0.36 * size
        dome = (r < radius).astype(np.float32)
        if on:
            canvas.paint(LAMP_ON, blurred(dome, 0.10 * size), 0.9)
            core = np.clip(1.0 - r / radius, 0.0, 1.0)[..., None]
            colour = LAMP_ON * (1.0 - core) + LAMP_HOT * core
        else:
            depth = (0.6 + 0.4 * np.clip(1.0 - r / radius, 0.0, 1.0))[..., None]
            colour = LAMP_OFF * depth
        canvas.paint(colour, dome)
        highlight = (np.hypot(xx + 0.11 * size, yy + 0.12 * size) < 0.09 * size).astype(np.float32)
        canvas.paint((1.0, 1.0, 1.0), blurred(highlight, 0.02 * size), 0.55 if on else 0.35)
        frames.append(canvas.image())
    return stack(frames)


def _icon_shapes(kind):
    """Polygons and rectangles of an icon in a 60 x 60 frame (final pixels), as PIL drawing calls."""
    def draw(d, s):
        def box(x0, y0, x1, y1, fill=255, radius=0):
            d.rounded_rectangle([x0 * s, y0 * s, x1 * s, y1 * s], radius=radius * s, fill=fill)
        if kind == "previous":
            d.polygon([(37 * s, 19 * s), (37 * s, 41 * s), (21 * s, 30 * s)], fill=255)
        elif kind == "next":
            d.polygon([(23 * s, 19 * s), (23 * s, 41 * s), (39 * s, 30 * s)], fill=255)
        elif kind == "save":
            box(14, 14, 46, 46, radius=3)
            box(20, 14, 38, 26, fill=0)
            box(32, 16, 36, 24)
            box(19, 31, 41, 46, fill=0, radius=1)
            box(22, 35, 38, 36.5)
            box(22, 39.5, 38, 41)
        elif kind == "delete":
            box(16, 17, 44, 21, radius=1)
            box(25, 13, 35, 17, radius=1)
            d.polygon([(18 * s, 23 * s), (42 * s, 23 * s), (39.5 * s, 47 * s), (20.5 * s, 47 * s)], fill=255)
            for x in (24.5, 29, 33.5):
                box(x, 27, x + 2, 43, fill=0, radius=1)
    return draw


def button_strip(kind, size=60):
    """Two frames: at rest (silver icon) and pressed (amber, nudged down as if pushed in)."""
    frames = []
    for pressed in (False, True):
        canvas = Canvas(size, size)
        icon = canvas.mask(_icon_shapes(kind))
        if pressed:
            icon = shifted(icon, 0.0, 1.5)
            canvas.paint(ICON_PRESSED, blurred(icon, 3.0), 0.6)
        canvas.paint((0.0, 0.0, 0.0), blurred(shifted(icon, 0.0, 2.0), 1.5), 0.8)
        canvas.paint(ICON_PRESSED if pressed else ICON, icon)
        frames.append(canvas.image())
    return stack(frames)
