"""lilv's lv2apply behind the renderer's command line, so that tests/render/compare_renders.py can hold it against
the renderer: the settings become control ports, and the plug-in's latency, which lv2apply leaves in and the
renderer takes out as a host would, is taken out here. Any lv2apply, run by any runner (Debian 11's in its
userland, or its arm64 build under QEMU).

Usage: lv2apply_renderer.py --bundle FOLDER --lv2apply WORD [--lv2apply WORD ...]
                            [--set ID=VALUE ...] [--quality standard|high] [--float] --output FILE INPUT

The latency in High quality is what the bundle declares as the latency port's maximum; Standard has none.
"""
import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
from scipy.io import wavfile

# The port symbol of each parameter ID the renderer takes.
SYMBOLS = {"poweR power": "power"}


def bundle_facts(bundle):
    """The plug-in's URI and its High quality's latency, from the bundle's own description."""
    manifest = (bundle / "manifest.ttl").read_text()
    uri = re.search(r"<([^>]+)>\s+a\s+lv2:Plugin", manifest).group(1)
    dsp = (bundle / "dsp.ttl").read_text()
    latency_port = re.search(r"lv2:symbol\s+\"latency\"(.*?)\]", dsp, re.S).group(1)
    maximum = int(float(re.search(r"lv2:maximum\s+([0-9.]+)", latency_port).group(1)))
    return uri, maximum


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True, type=Path)
    parser.add_argument("--lv2apply", action="append", required=True)
    parser.add_argument("--set", action="append", default=[])
    parser.add_argument("--quality", default="standard")
    parser.add_argument("--float", action="store_true")
    parser.add_argument("--output", required=True, type=Path)
    parser.add_argument("input", type=Path)
    options = parser.parse_args()

    uri, high_latency = bundle_facts(options.bundle)
    command = list(options.lv2apply) + ["-i", str(options.input), "-o", str(options.output)]
    for setting in options.set:
        identifier, value = setting.split("=", 1)
        command += ["-c", SYMBOLS.get(identifier, identifier), value]
    command += ["-c", "quality", "1" if options.quality == "high" else "0", uri]
    # The built bundle alone: no installed copy can answer for it.
    environment = dict(os.environ, LV2_PATH=str(options.bundle.resolve().parent))
    completed = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=900)
    if completed.returncode != 0 or not options.output.exists():
        sys.exit(f"{' '.join(command)} failed ({completed.returncode}):\n{completed.stdout}{completed.stderr}")

    rate, applied = wavfile.read(options.output)
    latency = high_latency if options.quality == "high" else 0
    # The latest samples lv2apply never reached are silence, as the renderer's tail would hold after its input.
    shifted = np.zeros_like(applied)
    shifted[: len(applied) - latency] = applied[latency:]
    wavfile.write(options.output, rate, shifted.astype(np.float32))


if __name__ == "__main__":
    main()
