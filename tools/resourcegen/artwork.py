"""Collects every image of the editor under its file name and saves them as compact 8-bit RGBA PNGs."""

from .control_art import button_strip, knob_strip, lamp_strip, switch_strip
from .panel_art import background
from .raster import SUPERSAMPLING  # noqa: F401  (reported by the driver)

IMAGE_NAMES = (
    "background.png",
    "highband_knob.png",
    "lowband_knob.png",
    "predrive_knob.png",
    "postgain_knob.png",
    "drivetype_switch.png",
    "save_button.png",
    "delete_button.png",
    "previous_button.png",
    "next_button.png",
    "power_lamp.png",
)


def all_images():
    makers = {
        "background.png": background,
        "highband_knob.png": lambda: knob_strip(180, "highband"),
        "lowband_knob.png": lambda: knob_strip(180, "lowband"),
        "predrive_knob.png": lambda: knob_strip(90, "predrive"),
        "postgain_knob.png": lambda: knob_strip(90, "postgain"),
        "drivetype_switch.png": switch_strip,
        "save_button.png": lambda: button_strip("save"),
        "delete_button.png": lambda: button_strip("delete"),
        "previous_button.png": lambda: button_strip("previous"),
        "next_button.png": lambda: button_strip("next"),
        "power_lamp.png": lamp_strip,
    }
    return {name: makers[name]() for name in IMAGE_NAMES}


def save_png(image, path):
    # Fixed settings and no metadata chunks, so the bytes depend on the pixels alone.
    image.save(path, format="PNG", optimize=True)
