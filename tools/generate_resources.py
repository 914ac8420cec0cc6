#!/usr/bin/python3
"""Regenerates every embedded resource of DirazozU2 under resources/ (or checks the committed ones are reproducible).

Usage (run with Debian's /usr/bin/python3, which has numpy, scipy, PIL and fontTools):
  tools/generate_resources.py              rewrite resources/ and print a summary (trains the drive networks)
  tools/generate_resources.py --check      regenerate into a temporary folder and compare byte for byte; the drive
                                           networks are re-serialised and verified from the committed weights rather
                                           than retrained, because training takes most of a minute and its float
                                           path may differ between CPUs (add --retrain to retrain them as well)
  tools/generate_resources.py --plot       only draw docs/responses.png from the files in resources/
                                           (needs python3-matplotlib)
"""

import os

# Set before numpy loads: threaded BLAS would make the training's float sums depend on scheduling.
os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"

import argparse  # noqa: E402
import filecmp  # noqa: E402
import pathlib  # noqa: E402
import sys  # noqa: E402
import tempfile  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tools"))

from resourcegen import app_icon, artwork, band_responses, drive_models, modgui, preset_font  # noqa: E402

RESOURCES = REPO / "resources"
PLOT = REPO / "docs" / "responses.png"
FOLDERS = {"ir": "ir", "models": "models", "images": "images", "font": "font", "modgui": "modgui", "icons": "icons"}


def _write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def write_responses(out):
    for name, data in band_responses.band_files().items():
        _write(out / FOLDERS["ir"] / name, data)
    print(f"impulse responses: low shelf {band_responses.LOW_SHELF_HZ:.0f} Hz, high shelf "
          f"{band_responses.HIGH_SHELF_HZ:.0f} Hz (stored {-band_responses.HIGH_BAND_REGISTRATION_DB:+.0f} dB), "
          f"slope S = {band_responses.SHELF_SLOPE}, -15..+15 dB in 3 dB steps, plus the unit impulse")


def write_models(out, retrain):
    for model in drive_models.MODELS:
        committed = RESOURCES / FOLDERS["models"] / model["file"]
        if retrain or not committed.exists():
            params = drive_models.train(model["curve"], model["seed"])
        else:
            params = drive_models.parameters_from_document(committed.read_text())
        _write(out / FOLDERS["models"] / model["file"], drive_models.model_document(params))
        print(f"{model['file']} ({model['label']}, {'trained' if retrain or not committed.exists() else 'reused'}): "
              f"fit error max {drive_models.fit_error(params, model['curve']):.4f}, "
              f"rms {drive_models.rms_fit_error(params, model['curve']):.4f} over |x| <= {drive_models.INPUT_LIMIT:g}; "
              f"small-signal gain {drive_models.small_signal_gain(params):.6f}; "
              f"f(0) = {drive_models.evaluate(params, [0.0])[0]:.2e}")


def _save_pngs(folder, images):
    for name, image in images.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        artwork.save_png(image, path)


def write_images(out):
    images = artwork.all_images()
    _save_pngs(out / FOLDERS["images"], images)
    print(f"images: {len(artwork.IMAGE_NAMES)} PNGs drawn at {artwork.SUPERSAMPLING}x and reduced")
    return images


def write_modgui(out, editor_images):
    files = modgui.files(editor_images)
    for name, content in files.items():
        path = out / FOLDERS["modgui"] / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, str):
            _write(path, content)
        else:
            artwork.save_png(content, path)
    print(f"MOD's pedal: {len(files)} files, {modgui.scaled(modgui.WIDTH)} x {modgui.scaled(modgui.HEIGHT)} pixels, "
          f"knobs of {modgui.MOD_KNOB_FRAMES} frames")


def write_icons(out):
    # The desktop's icon of the Standalone, installed into the hicolor theme; not part of the plug-in binaries.
    _save_pngs(out / FOLDERS["icons"], app_icon.all_icons())
    print(f"icons: {', '.join(str(s) for s in app_icon.ICON_SIZES)} pixels square")


def write_font(out):
    font, licence = preset_font.font_and_licence()
    _write(out / FOLDERS["font"] / "preset_font.ttf", font)
    _write(out / FOLDERS["font"] / "preset_font_LICENSE.txt", licence)
    print(f"font: {preset_font.FAMILY} {preset_font.STYLE}, {len(font)} bytes")


def generate(out, retrain):
    write_responses(out)
    write_models(out, retrain)
    editor_images = write_images(out)
    write_modgui(out, editor_images)
    write_icons(out)
    write_font(out)


def compare(expected, actual):
    """Names every file that differs, is missing or is extra; returns the count."""
    expected_files = {p.relative_to(expected) for p in expected.rglob("*") if p.is_file()}
    actual_files = {p.relative_to(actual) for p in actual.rglob("*") if p.is_file()}
    problems = 0
    for name in sorted(expected_files | actual_files):
        if name not in actual_files:
            print(f"DIFFERS: resources/{name} is committed but no longer generated")
        elif name not in expected_files:
            print(f"DIFFERS: resources/{name} is generated but not committed")
        elif not filecmp.cmp(expected / name, actual / name, shallow=False):
            print(f"DIFFERS: resources/{name} does not match its regenerated bytes")
        else:
            continue
        problems += 1
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="regenerate into a temporary folder and compare")
    parser.add_argument("--retrain", action="store_true", help="with --check: retrain the drive networks too")
    parser.add_argument("--plot", action="store_true", help="only draw docs/responses.png from resources/")
    args = parser.parse_args()

    if args.plot:
        from resourcegen import response_plot
        response_plot.draw(RESOURCES, PLOT)
        print(f"plot: {PLOT.relative_to(REPO)}")
        return 0
    if args.check:
        with tempfile.TemporaryDirectory() as temporary:
            generate(pathlib.Path(temporary), retrain=args.retrain)
            problems = compare(RESOURCES, pathlib.Path(temporary))
        if problems:
            print(f"{problems} resource file(s) differ: run tools/generate_resources.py and commit resources/")
            return 1
        print("resources/ matches its generators byte for byte")
    else:
        generate(RESOURCES, retrain=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
