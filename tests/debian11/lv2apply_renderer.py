"""lilv's lv2apply behind the renderer's command line, so that tests/render/compare_renders.py can hold it against
the renderer: the settings become control ports, and the plug-in's latency, which lv2apply leaves in and the
renderer takes out as a host would, is taken out here. Any lv2apply, run by any runner (Debian 11's in its
userland, or its arm64 build under QEMU).

Usage: lv2apply_renderer.py --bundle FOLDER --lv2apply WORD [--lv2apply WORD ...]
                            [--set ID=VALUE ...] [--quality standard|high] [--float] --output FILE INPUT

The latency in High quality is what the bundle declares as the latency port's maximum; Standard has none.
Run with Debian's Python, and sordi.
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
    """The plug-in's URI and its High quality's latency, from the bundle's own description (read by sordi)."""
    triples = []
    for name in ("manifest.ttl", "dsp.ttl"):
        text = subprocess.run(["sordi", "-o", "ntriples", (bundle / name).resolve().as_uri()], check=True, capture_output=True,
                              text=True).stdout
        triples += [re.match(r"(\S+) <([^>]+)> (.+) \.$", line).groups() for line in text.splitlines() if line]
    lv2 = "http://lv2plug.in/ns/lv2core#"
    uri = next(s for s, p, o in triples if p == "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
               and o == f"<{lv2}Plugin>")[1:-1]
    port = next(s for s, p, o in triples if p == f"{lv2}symbol" and o == '"latency"')
    maximum = next(o for s, p, o in triples if s == port and p == f"{lv2}maximum")
    return uri, int(re.match(r'"?(-?[0-9.]+)', maximum).group(1))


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
    latency = high_latency if options.quality == "high" else 0
    # lv2apply renders as many samples as it reads: the input is followed by the latency's worth of silence, whose
    # output is the end of the delayed signal, as the renderer renders it.
    rate, source = wavfile.read(options.input)
    padded = options.output.with_suffix(".input.wav")
    wavfile.write(padded, rate, np.concatenate([source, np.zeros((latency,) + source.shape[1:], source.dtype)]))
    command = list(options.lv2apply) + ["-i", str(padded), "-o", str(options.output)]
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
    padded.unlink()
    wavfile.write(options.output, rate, applied[latency: latency + len(source)].astype(np.float32))


if __name__ == "__main__":
    main()
