"""A program that shows the plug-in's editor (the Standalone under Wine, an LV2 host) starts on the virtual display and
the editor draws.

The screen is captured until the editor appears, found by matching the Linux editor's picture (docs/, at full
size) scaled to the size a first start opens at; the match must be close everywhere but in the text, which
Windows draws with GDI rather than with JUCE's own glyph renderer. A window that stays black, draws the wrong
picture or draws it only in part fails. The program runs until the editor has been judged; STOP_COMMAND, if given,
then ends whatever it started.

Usage: editor_on_screen.py REFERENCE_PNG OUTPUT_FOLDER COMMAND... [-- STOP_COMMAND...]
"""
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
from PIL import Image, ImageGrab

# A first start opens the editor at three quarters of its design size (600 x 670), truncated.
OPEN_RATIO = 0.75
DESIGN_SIZE = (600, 670)
# Scaling by JUCE and by PIL resample differently, and GDI text differs from JUCE's glyphs: a mean difference of
# about one level, and up to some 18 in the 25-pixel tile around the worst text. A black window is off by some 40
# levels on average; a knob left undrawn puts a tile some 50 levels off.
MEAN_LIMIT = 4.0
TILE = 25
TILE_LIMIT = 30.0
CORRELATION_LIMIT = 0.97
WAIT_SECONDS = 90
SETTLE_SECONDS = 4


def best_match(screen, template):
    """Top-left corner and normalised correlation of the template's best placement on the screen (grey levels)."""
    sh, sw = screen.shape
    th, tw = template.shape
    t = template - template.mean()
    size = (sh + th, sw + tw)
    correlation = np.fft.irfft2(np.fft.rfft2(screen, size) * np.conj(np.fft.rfft2(t, size)), size)[: sh - th + 1,
                                                                                                     : sw - tw + 1]
    # Local energy of the screen under the template, from summed-area tables.
    def window_sums(a):
        s = np.pad(a.cumsum(0).cumsum(1), ((1, 0), (1, 0)))
        return s[th:, tw:] - s[:-th, tw:] - s[th:, :-tw] + s[:-th, :-tw]
    count = th * tw
    mean = window_sums(screen) / count
    energy = np.maximum(window_sums(screen * screen) - count * mean * mean, 1e-9)
    score = correlation / np.sqrt(energy * (t * t).sum())
    y, x = np.unravel_index(np.argmax(score), score.shape)
    return int(x), int(y), float(score[y, x])


def judge(shot, reference, reference_grey, size):
    """Where the editor is on the screen and how far from the reference: correlation, mean and worst tile."""
    x, y, score = best_match(shot.mean(axis=2), reference_grey)
    difference = np.abs(shot[y: y + size[1], x: x + size[0]] - reference).mean(axis=2)
    tiles = [difference[i: i + TILE, j: j + TILE].mean()
             for i in range(0, size[1] - TILE + 1, TILE) for j in range(0, size[0] - TILE + 1, TILE)]
    return x, y, score, float(difference.mean()), float(max(tiles))


def drawn(found):
    _, _, score, mean_difference, worst_tile = found
    return score >= CORRELATION_LIMIT and mean_difference <= MEAN_LIMIT and worst_tile <= TILE_LIMIT


def judge_editor_of(reference_path, output, command, stop=(), environment=None):
    """Runs command until its editor is judged; exits with a message when it does not draw as on Linux."""
    output.mkdir(parents=True, exist_ok=True)
    size = tuple(int(d * OPEN_RATIO) for d in DESIGN_SIZE)
    reference = np.asarray(Image.open(reference_path).convert("RGB").resize(size, Image.LANCZOS), dtype=np.float64)
    reference_grey = reference.mean(axis=2)

    display = os.environ.get("DISPLAY")
    if not display:
        sys.exit("no display: run under xvfb-run")

    app = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           start_new_session=True, env=environment)
    verdict, shot, found = None, None, None
    try:
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            time.sleep(2)
            if app.poll() is not None:
                break
            shot = np.asarray(ImageGrab.grab(xdisplay=display).convert("RGB"), dtype=np.float64)
            found = judge(shot, reference, reference_grey, size)
            if drawn(found):
                # Drawn; one more look after the window has settled, which is the one judged. The wait also
                # outlasts the editor's three seconds before it writes its remembered size, which a later test reads.
                time.sleep(SETTLE_SECONDS)
                shot = np.asarray(ImageGrab.grab(xdisplay=display).convert("RGB"), dtype=np.float64)
                found = judge(shot, reference, reference_grey, size)
                verdict = drawn(found)
                break
    finally:
        running = app.poll() is None
        if stop:
            subprocess.run(stop, timeout=120)
        if app.poll() is None:
            os.killpg(app.pid, signal.SIGKILL)
        log, _ = app.communicate(timeout=60)

    if shot is not None:
        Image.fromarray(shot.astype(np.uint8)).save(output / "screen.png")
    if found is not None:
        x, y, score, mean_difference, worst_tile = found
        print(f"editor found at ({x}, {y}) on the screen: correlation {score:.3f} (at least {CORRELATION_LIMIT}), "
              f"mean difference {mean_difference:.1f} levels (at most {MEAN_LIMIT}), worst {TILE}-pixel tile "
              f"{worst_tile:.1f} (at most {TILE_LIMIT}); screen in {output}/screen.png")
    if not running:
        sys.exit(f"{command[0]} ended before the editor was judged (status {app.returncode}):\n{log}")
    if not verdict:
        sys.exit(f"the editor of {command[0]} did not draw as on Linux within {WAIT_SECONDS} s:\n{log}")


def main():
    command = sys.argv[3:]
    stop = []
    if "--" in command:
        split = command.index("--")
        command, stop = command[:split], command[split + 1:]
    judge_editor_of(Path(sys.argv[1]), Path(sys.argv[2]), command, stop)


if __name__ == "__main__":
    main()
