"""Draws the 600 x 670 background: the panel, its printed scales and names, the preset window and the lamp bezel.

Every printed mark is placed from the control bounds of the editor layout (below), so moving a control means
moving its constant here. Knob scales use the same sweep as the knob strips (-135 to +135 degrees), and the drive
character marks sit exactly where the switch's three frames point.
"""

import numpy as np

from .control_art import KNOB_MAX_ANGLE, KNOB_MIN_ANGLE, SWITCH_ANGLES
from .raster import Canvas, blurred, hex_colour, shifted, smoothstep

WIDTH, HEIGHT = 600, 670
# Control bounds (x, y, width, height) in the editor's design space.
HIGH_BAND = (87, 169, 180, 180)
LOW_BAND = (87, 356, 180, 180)
PRE_DRIVE = (382, 167, 90, 90)
DRIVE_TYPE = (382, 325, 90, 90)
POST_GAIN = (380, 438, 90, 90)
LAMP = (497, 269, 30, 30)  # the visible top half of the lamp button
SELECTOR = (207, 20, 180, 30)
BUTTON_STRIP = (389, 19, 104, 30)  # behind the four icons (x 382..493, icons drawn 30 x 30 from y 17)

PANEL = hex_colour("#1d1f23")
TOP_BAR = hex_colour("#131417")
PLATE = hex_colour("#292c31")
PRINT = hex_colour("#e9e3d3")
SCALE_PRINT = hex_colour("#a7acb2")
DRIVE_PRINT = hex_colour("#f0a444")
WINDOW = hex_colour("#0a0c0e")
TITLE = hex_colour("#cfd3d8")


def centre(bounds):
    x, y, w, h = bounds
    return x + w / 2.0, y + h / 2.0


def polar(cx, cy, radius, degrees):
    a = np.radians(degrees)
    return cx + radius * np.sin(a), cy - radius * np.cos(a)


def brushed_texture(canvas, seed, strength):
    """Fine horizontal brushing: noise smeared along x, as left by a grinding belt."""
    from scipy.ndimage import uniform_filter1d
    rng = np.random.default_rng(seed)
    noise = rng.normal(0.0, 1.0, canvas.shape).astype(np.float32)
    streaks = uniform_filter1d(noise, size=64, axis=1, mode="wrap")
    streaks /= streaks.std()
    return 1.0 + strength * streaks


def rounded_box(canvas, box, radius):
    x0, y0, x1, y1 = box
    return canvas.mask(lambda d, s: d.rounded_rectangle([x0 * s, y0 * s, x1 * s - 1, y1 * s - 1],
                                                         radius=radius * s, fill=255))


def plate(canvas, box, texture):
    """A raised brushed plate with a lit upper-left edge and a shadow below."""
    shape = rounded_box(canvas, box, 9)
    canvas.paint((0.0, 0.0, 0.0), blurred(shifted(shape, 0.0, 3.0), 4.0), 0.6)
    canvas.paint(np.clip(PLATE * texture[..., None], 0, 1), shape)
    inner = shifted(rounded_box(canvas, (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1), 8), 0.0, 0.0)
    rim = np.clip(shape - inner, 0.0, 1.0)
    upper_left = np.clip(shape - shifted(shape, 1.0, 1.0), 0.0, 1.0) * rim
    canvas.paint((1.0, 1.0, 1.0), upper_left, 0.16)
    lower_right = np.clip(shape - shifted(shape, -1.0, -1.0), 0.0, 1.0) * rim
    canvas.paint((0.0, 0.0, 0.0), lower_right, 0.5)


def screw(canvas, x, y, angle):
    xx, yy, r, _ = canvas.grid(x, y)
    head = (r < 5.0).astype(np.float32)
    canvas.paint((0.0, 0.0, 0.0), blurred(shifted(head, 0.5, 1.0), 1.0), 0.6)
    shade = 0.55 + 0.35 * np.clip(-(xx + yy) / 7.0, -1.0, 1.0)
    canvas.paint(np.clip(hex_colour("#9a9ea4")[None, None, :] * shade[..., None], 0, 1), head)
    a = np.radians(angle)
    across = np.abs(xx * np.cos(a) + yy * np.sin(a))
    canvas.paint((0.08, 0.08, 0.09), head * (across < 0.8) * (r < 4.0))


def inset_window(canvas, box, radius):
    """A recessed dark window: shadowed at the top, lit along the bottom rim."""
    shape = rounded_box(canvas, box, radius)
    canvas.paint((1.0, 1.0, 1.0), np.clip(shifted(shape, 0.0, 1.0) - shape, 0.0, 1.0), 0.12)
    canvas.paint(WINDOW, shape)
    inner_shadow = np.clip(shape - shifted(shape, 0.0, 2.5), 0.0, 1.0)
    canvas.paint((0.0, 0.0, 0.0), blurred(inner_shadow, 1.5) * shape, 0.9)
    _, yy, _, _ = canvas.grid(0.0, box[1])
    glass = smoothstep(box[3] - box[1], 0.0, yy) * shape
    canvas.paint(hex_colour("#2c3640"), glass, 0.18)


def text(canvas, string, x, y, size, colour, anchor="mm", bold=True, spacing=0.0, shadow=True):
    """Printed lettering; a faint dark copy below it keeps it crisp on the brushed plate."""
    mask = canvas.text_mask(string, x, y, size, anchor=anchor, bold=bold, spacing=spacing)
    if shadow:
        canvas.paint((0.0, 0.0, 0.0), shifted(mask, 0.0, 0.75), 0.6)
    canvas.paint(colour, mask)


def tick(canvas, cx, cy, degrees, inner, outer, width, colour, opacity=1.0):
    x0, y0 = polar(cx, cy, inner, degrees)
    x1, y1 = polar(cx, cy, outer, degrees)
    mask = canvas.mask(lambda d, s: d.line([(x0 * s, y0 * s), (x1 * s, y1 * s)], fill=255, width=int(width * s)))
    canvas.paint(colour, mask, opacity)


def arc(canvas, cx, cy, radius, width, colour, opacity):
    _, _, r, theta = canvas.grid(cx, cy)
    within = (np.degrees(theta) >= KNOB_MIN_ANGLE) & (np.degrees(theta) <= KNOB_MAX_ANGLE)
    canvas.paint(colour, ((np.abs(r - radius) < width / 2.0) & within).astype(np.float32), opacity)


def sweep_angle(fraction):
    return KNOB_MIN_ANGLE + (KNOB_MAX_ANGLE - KNOB_MIN_ANGLE) * fraction


def band_scale(canvas, bounds, name):
    """-15 .. +15 dB in the 3 dB steps of the stored responses, with half steps between."""
    cx, cy = centre(bounds)
    arc(canvas, cx, cy, 66.0, 1.2, SCALE_PRINT, 0.5)
    for step in range(21):
        degrees = sweep_angle(step / 20.0)
        if step % 2:
            tick(canvas, cx, cy, degrees, 66.0, 70.0, 1.2, SCALE_PRINT, 0.7)
            continue
        db = -15 + 3 * (step // 2)
        tick(canvas, cx, cy, degrees, 66.0, 74.0, 2.0, PRINT if db == 0 else SCALE_PRINT)
        x, y = polar(cx, cy, 84.0, degrees)
        text(canvas, f"{db:+d}" if db else "0", x, y, 11.0, PRINT if db == 0 else SCALE_PRINT)
    text(canvas, name, cx, cy + 74.0, 13.0, PRINT, spacing=2.0)


def ticks_only_scale(canvas, bounds, count, inner, outer):
    cx, cy = centre(bounds)
    for step in range(count):
        major = step in (0, count - 1)
        tick(canvas, cx, cy, sweep_angle(step / (count - 1)), inner, outer + (2.0 if major else 0.0),
             1.8 if major else 1.2, SCALE_PRINT, 1.0 if major else 0.8)


def drive_scale(canvas, bounds=PRE_DRIVE):
    cx, cy = centre(bounds)
    ticks_only_scale(canvas, bounds, 11, 35.0, 39.0)
    for label, fraction, anchor in (("MIN", 0.0, "rm"), ("MAX", 1.0, "lm")):
        x, y = polar(cx, cy, 43.0, sweep_angle(fraction))
        text(canvas, label, x, y + 4.0, 9.5, SCALE_PRINT, anchor=anchor, spacing=0.5)
    text(canvas, "DRIVE", cx, cy + 47.0, 11.0, PRINT, spacing=1.5)


def output_scale(canvas, bounds=POST_GAIN):
    """-24 .. +24 dB: a tick every 6 dB, numbers every 12 dB."""
    cx, cy = centre(bounds)
    ticks_only_scale(canvas, bounds, 9, 35.0, 39.0)
    for db in (-24, -12, 0, 12, 24):
        x, y = polar(cx, cy, 48.0, sweep_angle((db + 24) / 48.0))
        text(canvas, f"{db:+d}" if db else "0", x, y, 9.5, SCALE_PRINT)
    text(canvas, "OUTPUT", cx, cy + 47.0, 11.0, PRINT, spacing=1.5)


def character_marks(canvas, bounds=DRIVE_TYPE):
    """CLEAN, MEDIUM and DIRTY exactly where the switch's frames point."""
    cx, cy = centre(bounds)
    for label, degrees, anchor in zip(("CLEAN", "MEDIUM", "DIRTY"), SWITCH_ANGLES, ("rm", "mb", "lm")):
        tick(canvas, cx, cy, degrees, 39.0, 43.0, 2.0, DRIVE_PRINT)
        x, y = polar(cx, cy, 46.0, degrees)
        text(canvas, label, x, y, 10.0, DRIVE_PRINT, anchor=anchor, spacing=0.8)


def lamp_bezel(canvas, bounds=LAMP, inner=10.5, outer=14.0, label="BYPASS"):
    """A chrome ring round the lamp's well, with its name printed below (none for label=None)."""
    cx, cy = centre(bounds)
    xx, yy, r, theta = canvas.grid(cx, cy)
    ring = ((r > inner) & (r < outer)).astype(np.float32)
    canvas.paint((0.0, 0.0, 0.0), blurred(shifted((r < outer).astype(np.float32), 0.0, 1.0), 1.2), 0.6)
    shade = 0.6 + 0.4 * np.cos(theta + np.radians(45.0))
    canvas.paint(np.clip(hex_colour("#b9bdc2")[None, None, :] * shade[..., None], 0, 1), ring)
    canvas.paint(hex_colour("#070707"), (r <= inner).astype(np.float32))
    if label:
        text(canvas, label, cx, cy + outer + 9.0, 9.5, PRINT, spacing=1.0)


def top_bar(canvas):
    bar = canvas.mask(lambda d, s: d.rectangle([0, 0, WIDTH * s - 1, 68 * s - 1], fill=255))
    canvas.paint(TOP_BAR, bar)
    edge = canvas.mask(lambda d, s: d.rectangle([0, 68 * s, WIDTH * s - 1, 69 * s - 1], fill=255))
    canvas.paint((1.0, 1.0, 1.0), edge, 0.08)
    text(canvas, "DirazozU2", 22.0, 30.0, 25.0, TITLE, anchor="lm")
    text(canvas, "NEURAL DRIVE  \u00b7  IR TONE", 23.0, 52.0, 8.5, SCALE_PRINT, anchor="lm", spacing=1.2)
    x, y, w, h = SELECTOR
    inset_window(canvas, (x, y, x + w, y + h), 4)
    x, y, w, h = BUTTON_STRIP
    inset_window(canvas, (x, y, x + w, y + h), 4)
    text(canvas, "PRESET", 297.0, 60.0, 8.0, SCALE_PRINT, spacing=2.0)


def footer(canvas):
    text(canvas, "DirazozU2", 300.0, 630.0, 12.0, SCALE_PRINT, spacing=3.0)
    for side in (1, -1):
        for row in range(4):
            y = 618.0 + row * 7.0
            x0, x1 = (40.0, 220.0) if side > 0 else (380.0, 560.0)
            slot = rounded_box(canvas, (x0, y, x1, y + 3.0), 1.5)
            canvas.paint((0.0, 0.0, 0.0), slot, 0.75)
            canvas.paint((1.0, 1.0, 1.0), np.clip(shifted(slot, 0.0, 1.0) - slot, 0, 1), 0.08)


def background():
    canvas = Canvas(WIDTH, HEIGHT)
    canvas.paint(np.clip(PANEL * brushed_texture(canvas, 1, 0.05)[..., None], 0, 1), np.ones(canvas.shape, np.float32))
    plate_texture = brushed_texture(canvas, 2, 0.07)
    left_plate = (14, 84, 340, 596)
    right_plate = (350, 84, 586, 596)
    plate(canvas, left_plate, plate_texture)
    plate(canvas, right_plate, plate_texture)
    for x0, y0, x1, y1 in (left_plate, right_plate):
        for (x, y), angle in zip(((x0 + 12, y0 + 12), (x1 - 12, y0 + 12), (x0 + 12, y1 - 12), (x1 - 12, y1 - 12)),
                                 (20.0, 75.0, 140.0, 50.0)):
            screw(canvas, x, y, angle)
    top_bar(canvas)
    text(canvas, "TONE", 177.0, 110.0, 12.0, TITLE, spacing=4.0)
    text(canvas, "NEURAL DRIVE", 468.0, 110.0, 12.0, TITLE, spacing=3.0)
    divider = canvas.mask(lambda d, s: d.rectangle([366 * s, 424 * s, 570 * s, 425 * s - 1], fill=255))
    canvas.paint((0.0, 0.0, 0.0), divider, 0.6)
    canvas.paint((1.0, 1.0, 1.0), shifted(divider, 0.0, 1.0), 0.08)
    band_scale(canvas, HIGH_BAND, "HIGH")
    band_scale(canvas, LOW_BAND, "LOW")
    drive_scale(canvas)
    character_marks(canvas)
    output_scale(canvas)
    lamp_bezel(canvas)
    footer(canvas)
    return canvas.image()
