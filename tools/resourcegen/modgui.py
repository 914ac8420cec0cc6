"""MOD's pedal for the LV2 (its modgui): the editor's artwork laid out as a stomp box, at three fifths of its size.

MOD's web interface (mod-ui, which is also MOD Desktop and MODEP) and PiPedal draw a plug-in from an HTML template
that they fill with Mustache, a stylesheet and pictures in the bundle's modgui folder. Every control is a film
strip whose frames run from left to right, one per position, shown by moving the element's background; the host's
bypass is a footswitch with a lamp. Everything here is drawn at the editor's scale with the editor's painters (the
knobs and the drive switch are the editor's very frames) and reduced once, and every control lands on whole
pixels of the pedal, so that the screenshot composed here is what a browser draws from the template.
The file names are the ones src/lv2/turtle/TurtleWriter.h gives modgui.ttl.
"""

import numpy as np
from PIL import Image

from . import panel_art
from .control_art import KNOB_FRAMES, SKIRT, lamp_strip
from .panel_art import DRIVE_PRINT, PANEL, SCALE_PRINT, TITLE, brushed_texture, rounded_box, text
from .raster import Canvas, blurred, hex_colour, shifted, smoothstep

SCALE = 0.6  # pedal pixels per editor pixel
WIDTH, HEIGHT = 600, 850  # the pedal in editor pixels
CORNER = 28.0
CLIP_RADIUS = 8  # pedal pixels: the rounded box MOD's interface casts its shadow from, inside the drawn corner
# Bounds (x, y, width, height) in editor pixels, multiples of 5 so that each lands on whole pedal pixels.
CONTROLS = {
    "highband": (85, 175, 180, 180),
    "lowband": (85, 370, 180, 180),
    "predrive": (395, 165, 90, 90),
    "postgain": (395, 450, 90, 90),
    "drivetype": (395, 320, 90, 90),
    "power": (510, 180, 50, 70),
}
LIGHT = (280, 630, 40, 40)
FOOTSWITCH = (245, 695, 110, 110)
JACKS_TOP = 90  # pedal pixels: where MOD's interface hangs the audio jacks beside the pedal
# The knobs keep every other frame of the editor's strips: 65 positions, 4.2 degrees apart.
KNOB_FRAME_STEP = 2
MOD_KNOB_FRAMES = (KNOB_FRAMES - 1) // KNOB_FRAME_STEP + 1

# What the screenshot shows: every control at its default, as the plug-in's parameter table gives them (the test
# of the pedal, tests/lv2/modgui_test.py, checks these against the built Turtle). Ranges as (minimum, maximum).
RANGES = {"highband": (-15.0, 15.0), "lowband": (-15.0, 15.0), "predrive": (-48.0, 15.0),
          "postgain": (-24.0, 24.0)}
DEFAULTS = {"highband": 0.0, "lowband": 0.0, "predrive": -36.0, "postgain": 0.0, "drivetype": 4.0, "power": 1.0}
DRIVE_TYPES = (4.0, 5.0, 6.0)

ICON_TEMPLATE = "icon-dirazozu2.html"
STYLESHEET = "stylesheet-dirazozu2.css"
SCREENSHOT = "screenshot-dirazozu2.png"
THUMBNAIL = "thumbnail-dirazozu2.png"
PANEL_IMAGE = "pedal.png"
LIGHT_IMAGE = "light.png"
FOOTSWITCH_IMAGE = "footswitch.png"
THUMBNAIL_HEIGHT = 64  # as MOD's own thumbnails


def film_name(symbol):
    return f"{symbol}-film.png"


def scaled(value):
    """Editor pixels to pedal pixels, exact for the layout's multiples of 5."""
    result = value * SCALE
    assert abs(result - round(result)) < 1e-9, value
    return int(round(result))


def scaled_bounds(bounds):
    return tuple(scaled(v) for v in bounds)


def reduce(image, size):
    return image.resize(size, Image.LANCZOS)


def frames_of(strip, frame_height):
    """The frames of one of the editor's strips, whose frames are stacked from the top."""
    width = strip.size[0]
    return [strip.crop((0, k * frame_height, width, (k + 1) * frame_height))
            for k in range(strip.size[1] // frame_height)]


def side_by_side(frames):
    width, height = frames[0].size
    strip = Image.new("RGBA", (width * len(frames), height))
    for index, frame in enumerate(frames):
        strip.paste(frame, (index * width, 0))
    return strip


def knob_film(editor_strip, size):
    frames = frames_of(editor_strip, editor_strip.size[0])[::KNOB_FRAME_STEP]
    assert len(frames) == MOD_KNOB_FRAMES
    return side_by_side([reduce(frame, (size, size)) for frame in frames])


def chrome(shade):
    """A polished steel colour for a shade of -1 (away from the light) to 1 (toward it)."""
    low, high = hex_colour("#4b4f55"), hex_colour("#e8ebee")
    t = np.clip(0.5 + 0.5 * shade, 0.0, 1.0)[..., None]
    return low * (1.0 - t) + high * t


def hexagon(canvas, cx, cy, radius):
    points = [(cx + radius * np.cos(np.radians(30 + 60 * k)), cy + radius * np.sin(np.radians(30 + 60 * k)))
              for k in range(6)]
    return canvas.mask(lambda d, s: d.polygon([(x * s, y * s) for x, y in points], fill=255))


def toggle_frames(width=50, height=70):
    """The drive's power switch: a bat lever on a hex nut, up for drive on (value 0), down for drive off."""
    frames = []
    cx, cy = width / 2.0, height / 2.0
    for up in (True, False):
        canvas = Canvas(width, height)
        xx, yy, r, theta = canvas.grid(cx, cy)
        nut = hexagon(canvas, cx, cy, 15.0)
        canvas.paint((0.0, 0.0, 0.0), blurred(shifted(nut, 0.0, 1.5), 1.5), 0.7)
        canvas.paint(np.clip(SKIRT * (1.0 + 0.9 * np.clip(-(xx + yy) / 20.0, -1.0, 1.0))[..., None], 0, 1), nut)
        washer = (r < 10.0).astype(np.float32)
        canvas.paint(chrome(-(xx + yy) / 14.0), washer)
        canvas.paint((0.05, 0.05, 0.06), (r < 5.5).astype(np.float32))
        direction = -1.0 if up else 1.0
        along = direction * yy
        half_width = np.interp(along, [0.0, 26.0], [5.5, 3.8])
        bat = ((along > 0.0) & (along < 26.0) & (np.abs(xx) < half_width)).astype(np.float32)
        tip = (np.hypot(xx, yy - direction * 26.0) < 4.6).astype(np.float32)
        shape = np.maximum(bat, tip)
        canvas.paint((0.0, 0.0, 0.0), blurred(shifted(shape, 1.5, 2.5), 1.8), 0.6)
        # Lit from the upper left: bright along the bat's left side, and brighter toward the tip when it is up.
        across = xx / np.maximum(half_width, 1e-3)
        canvas.paint(chrome(0.9 - 1.3 * np.clip(across + 0.35, -1.0, 1.0) + (0.15 if up else -0.15)), shape)
        frames.append(canvas.image())
    return frames


def footswitch_frames(size=110):
    """The host's bypass: a chrome stomp button on a hex nut, at rest and pressed in."""
    frames = []
    c = size / 2.0
    for pressed in (False, True):
        canvas = Canvas(size, size)
        xx, yy, r, theta = canvas.grid(c, c)
        nut = hexagon(canvas, c, c, 42.0)
        canvas.paint((0.0, 0.0, 0.0), blurred(shifted(nut, 0.0, 3.0), 3.5), 0.75)
        canvas.paint(np.clip(SKIRT * (1.0 + 0.9 * np.clip(-(xx + yy) / 60.0, -1.0, 1.0))[..., None], 0, 1), nut)
        canvas.paint(chrome(-(xx + yy) / 50.0 - 0.2), (r < 34.0).astype(np.float32))
        canvas.paint((0.06, 0.06, 0.07), ((r > 27.5) & (r < 30.0)).astype(np.float32), 0.8)
        drop = 1.5 if pressed else 0.0
        cap_r = np.hypot(xx, yy - drop)
        cap = (cap_r < 26.0).astype(np.float32)
        canvas.paint((0.0, 0.0, 0.0), blurred(shifted(cap, 0.0, 2.0 - drop), 2.0), 0.6)
        # A dome: bright where its surface turns toward the light at the upper left.
        highlight = np.exp(-((xx + 9.0) ** 2 + (yy - drop + 10.0) ** 2) / 180.0)
        rim = smoothstep(18.0, 26.0, cap_r)
        shade = 0.9 * highlight - 0.55 * rim + 0.1 * np.cos(theta - np.radians(-45.0)) - (0.25 if pressed else 0.0)
        canvas.paint(chrome(shade), cap)
        frames.append(canvas.image())
    return frames


def toggle_legends(canvas):
    cx, _ = panel_art.centre(CONTROLS["power"])
    x, y, w, h = CONTROLS["power"]
    text(canvas, "DRIVE ON", cx, y - 10.0, 9.5, DRIVE_PRINT, spacing=0.8)
    text(canvas, "DRIVE OFF", cx, y + h + 12.0, 9.5, DRIVE_PRINT, spacing=0.8)


def pedal_panel():
    """The pedal's face without its controls: the editor's plates, scales and names, and the footswitch's place."""
    canvas = Canvas(WIDTH, HEIGHT)
    body = rounded_box(canvas, (0, 0, WIDTH, HEIGHT), CORNER)
    canvas.paint(np.clip(PANEL * brushed_texture(canvas, 1, 0.05)[..., None], 0, 1), body)
    edge = np.clip(body - shifted(body, 1.5, 1.5), 0.0, 1.0)
    canvas.paint((1.0, 1.0, 1.0), edge, 0.14)
    plate_texture = brushed_texture(canvas, 2, 0.07)
    left_plate, right_plate = (15, 100, 340, 605), (350, 100, 585, 605)
    for box in (left_plate, right_plate):
        panel_art.plate(canvas, box, plate_texture)
        x0, y0, x1, y1 = box
        for (x, y), angle in zip(((x0 + 12, y0 + 12), (x1 - 12, y0 + 12), (x0 + 12, y1 - 12), (x1 - 12, y1 - 12)),
                                 (35.0, 80.0, 125.0, 10.0)):
            panel_art.screw(canvas, x, y, angle)
    text(canvas, "DirazozU2", WIDTH / 2.0, 45.0, 30.0, TITLE)
    text(canvas, "NEURAL DRIVE  \u00b7  IR TONE", WIDTH / 2.0, 78.0, 9.0, SCALE_PRINT, spacing=1.2)
    text(canvas, "TONE", 177.0, 126.0, 12.0, TITLE, spacing=4.0)
    text(canvas, "NEURAL DRIVE", 468.0, 126.0, 12.0, TITLE, spacing=3.0)
    divider = canvas.mask(lambda d, s: d.rectangle([366 * s, 430 * s, 570 * s, 431 * s - 1], fill=255))
    canvas.paint((0.0, 0.0, 0.0), divider, 0.6)
    canvas.paint((1.0, 1.0, 1.0), shifted(divider, 0.0, 1.0), 0.08)
    panel_art.band_scale(canvas, CONTROLS["highband"], "HIGH")
    panel_art.band_scale(canvas, CONTROLS["lowband"], "LOW")
    panel_art.drive_scale(canvas, CONTROLS["predrive"])
    panel_art.character_marks(canvas, CONTROLS["drivetype"])
    panel_art.output_scale(canvas, CONTROLS["postgain"])
    toggle_legends(canvas)
    panel_art.lamp_bezel(canvas, LIGHT, inner=14.0, outer=18.5, label=None)
    text(canvas, "VELMORA", WIDTH / 2.0, 827.0, 10.0, SCALE_PRINT, spacing=3.0)
    return canvas.image()


def default_frame(symbol):
    """The frame MOD's film strip shows for the control's default: the nearest of its evenly spread positions."""
    value = DEFAULTS[symbol]
    if symbol == "drivetype":
        return DRIVE_TYPES.index(value)
    if symbol == "power":
        return int(value)
    low, high = RANGES[symbol]
    return int(round((value - low) / (high - low) * (MOD_KNOB_FRAMES - 1)))


def pictures(editor_images):
    """Every picture of the pedal by file name, made from the editor's images (artwork.all_images())."""
    knob_sources = {"highband": "highband_knob.png", "lowband": "lowband_knob.png",
                    "predrive": "predrive_knob.png", "postgain": "postgain_knob.png"}
    films = {}
    for symbol, source in knob_sources.items():
        films[symbol] = knob_film(editor_images[source], scaled(CONTROLS[symbol][2]))
    switch = editor_images["drivetype_switch.png"]
    size = scaled(CONTROLS["drivetype"][2])
    films["drivetype"] = side_by_side([reduce(f, (size, size)) for f in frames_of(switch, switch.size[0])])
    _, _, w, h = scaled_bounds(CONTROLS["power"])
    films["power"] = side_by_side([reduce(f, (w, h)) for f in toggle_frames(*CONTROLS["power"][2:])])

    light_size = scaled(LIGHT[2])
    light = side_by_side([reduce(f, (light_size, light_size)) for f in frames_of(lamp_strip(LIGHT[2]), LIGHT[2])])
    foot_size = scaled(FOOTSWITCH[2])
    footswitch = side_by_side([reduce(f, (foot_size, foot_size)) for f in footswitch_frames(FOOTSWITCH[2])])
    # Reduced by area, which spreads no faint ringing past the rounded corners for a browser's clip to cut off.
    panel = pedal_panel().resize((scaled(WIDTH), scaled(HEIGHT)), Image.BOX)

    # The face as MOD's interface first shows it: every control at its default, the pedal on (its lamp lit).
    face = panel.copy()
    for symbol, film in films.items():
        x, y, w, h = scaled_bounds(CONTROLS[symbol])
        frame = default_frame(symbol)
        face.alpha_composite(film.crop((frame * w, 0, (frame + 1) * w, h)), (x, y))
    x, y, w, h = scaled_bounds(LIGHT)
    face.alpha_composite(light.crop((w, 0, 2 * w, h)), (x, y))
    x, y, w, h = scaled_bounds(FOOTSWITCH)
    face.alpha_composite(footswitch.crop((0, 0, w, h)), (x, y))
    thumbnail_width = int(round(face.size[0] * THUMBNAIL_HEIGHT / face.size[1]))

    result = {film_name(symbol): film for symbol, film in films.items()}
    result.update({PANEL_IMAGE: panel, LIGHT_IMAGE: light, FOOTSWITCH_IMAGE: footswitch, SCREENSHOT: face,
                   THUMBNAIL: reduce(face, (thumbnail_width, THUMBNAIL_HEIGHT))})
    return result


def stylesheet():
    """The pedal's stylesheet as MOD's interface reads it: {{{cns}}} makes its classes the plug-in's own and
    {{{ns}}} tells the interface whose resources folder a picture is in."""
    root = ".dirazozu2{{{cns}}}"
    lines = [
        "/* DirazozU2's pedal; written by tools/generate_resources.py. */",
        f"{root} {{",
        "    position: absolute;",
        f"    width: {scaled(WIDTH)}px;",
        f"    height: {scaled(HEIGHT)}px;",
        # For the shadow MOD's interface casts: well inside the drawn corner, so that it clips none of it.
        f"    border-radius: {CLIP_RADIUS}px;",
        f"    background-image: url(/resources/{PANEL_IMAGE}{{{{{{ns}}}}}});",
        "    background-repeat: no-repeat;",
        "}",
        f"{root} .dirazozu2-control,",
        f"{root} .dirazozu2-light,",
        f"{root} .dirazozu2-footswitch {{",
        "    position: absolute;",
        "    z-index: 30;",
        "    background-repeat: no-repeat;",
        "    background-position: 0px 0px;",
        "    cursor: pointer;",
        "}",
    ]

    def place(selector, bounds, image):
        x, y, w, h = scaled_bounds(bounds)
        lines.extend([f"{root} {selector} {{", f"    left: {x}px;", f"    top: {y}px;", f"    width: {w}px;",
                      f"    height: {h}px;", f"    background-image: url(/resources/{image}{{{{{{ns}}}}}});", "}"])
        return w

    for symbol, bounds in CONTROLS.items():
        place(f".dirazozu2-{symbol}", bounds, film_name(symbol))
    # MOD's interface gives the lamp the class "on" while the pedal runs, the footswitch "on" while it is bypassed.
    light_width = place(".dirazozu2-light", LIGHT, LIGHT_IMAGE)
    lines.extend([f"{root} .dirazozu2-light.on {{", f"    background-position: -{light_width}px 0px;", "}"])
    foot_width = place(".dirazozu2-footswitch", FOOTSWITCH, FOOTSWITCH_IMAGE)
    lines.extend([f"{root} .dirazozu2-footswitch.on {{", f"    background-position: -{foot_width}px 0px;", "}"])
    lines.extend([f"{root} .mod-pedal-input,", f"{root} .mod-pedal-output {{", f"    top: {JACKS_TOP}px;", "}"])
    return "\n".join(lines) + "\n"


def icon_template():
    """The pedal's HTML, a Mustache template: the controls come from the plug-in's modgui:port list (with each
    port's comment, which MOD's interface adds), the jacks from its audio ports."""
    jacks = []
    for direction, role in (("input", "input"), ("output", "output")):
        jacks += [
            f'    <div class="mod-pedal-{direction}">',
            f"        {{{{#effect.ports.audio.{direction}}}}}",
            f'        <div class="mod-{direction} mod-{direction}-disconnected" title="{{{{name}}}}" '
            f'mod-role="{role}-audio-port" mod-port-symbol="{{{{symbol}}}}">',
            f'            <div class="mod-pedal-{direction}-image"></div>',
            "        </div>",
            f"        {{{{/effect.ports.audio.{direction}}}}}",
            "    </div>",
        ]
    lines = [
        '<div class="mod-pedal dirazozu2{{{cns}}}" aria-label="{{brand}} {{label}}">',
        '    <div mod-role="drag-handle" class="mod-drag-handle"></div>',
        "    {{#controls}}",
        '    <div class="dirazozu2-control dirazozu2-{{symbol}}" mod-role="input-control-port" '
        'mod-port-symbol="{{symbol}}" mod-widget="film" title="{{name}}: {{comment}}"></div>',
        "    {{/controls}}",
        '    <div class="dirazozu2-light" mod-role="bypass-light"></div>',
        '    <div class="dirazozu2-footswitch" mod-role="bypass" title="Bypass"></div>',
        *jacks,
        "</div>",
    ]
    return "\n".join(lines) + "\n"


def files(editor_images):
    """Every file of the bundle's modgui folder by name: pictures as PIL images, the template and stylesheet as
    text."""
    result = dict(pictures(editor_images))
    result[ICON_TEMPLATE] = icon_template()
    result[STYLESHEET] = stylesheet()
    return result
