"""CPU of the Windows renderer under Wine against the Linux renderer, for the same render, side by side.

The two run in turn (Linux, Windows, Linux, ...) on the same input and settings, so drift in the machine's speed
falls on both; each run's CPU time (user and system, of the process and what it waits for) is read from the
operating system's accounting, and the Windows/Linux ratio is taken pair by pair. The median ratio is the figure.
Wine's own start is measured alone too (the renderer listing its parameters), so it can be told apart.

Usage: render_cpu.py LINUX_RENDERER WINDOWS_RENDERER [--pairs N] [--seconds S] [--rate HZ] [--quality Q]
Run from a checkout after scripts/test.sh (or the two builds); it makes its own Wine home in a temporary folder.
"""
import argparse
import resource
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from scipy.io import wavfile

WINE_RUN = Path(__file__).resolve().parents[2] / "scripts" / "wine-run.sh"
# Drive on and both bands between recorded responses: the whole processor runs.
SETTINGS = ["poweR power=0", "drivetype=6", "predrive=-12", "highband=4.5", "lowband=-7.5"]


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=120.0)
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--quality", default="standard")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        rng = np.random.default_rng(1)
        signal = 0.3 * rng.standard_normal((int(options.seconds * options.rate), 2)).astype(np.float32)
        source = work / "input.wav"
        wavfile.write(source, options.rate, signal)

        wine = ["/bin/bash", str(WINE_RUN), "--home", str(work / "home"), "--timeout", "3600"]
        render_arguments = [a for s in SETTINGS for a in ("--set", s)] + ["--quality", options.quality, "--float"]
        linux = [options.linux] + render_arguments + ["--output", str(work / "linux.wav"), str(source)]
        windows = wine + [options.windows] + render_arguments + ["--output", str(work / "windows.wav"), str(source)]
        wine_start = wine + [options.windows, "--list"]

        # Warm-up: makes the Wine prefix, fills the page cache.
        cpu_seconds(wine_start), cpu_seconds(linux), cpu_seconds(windows)

        ratios, linux_times, windows_times, start_times = [], [], [], []
        for _ in range(options.pairs):
            linux_times.append(cpu_seconds(linux))
            windows_times.append(cpu_seconds(windows))
            start_times.append(cpu_seconds(wine_start))
            ratios.append(windows_times[-1] / linux_times[-1])

    print(f"render: {options.seconds:g} s of stereo at {options.rate} Hz, {options.quality} quality, "
          f"{options.pairs} pairs")
    print(f"Linux CPU   median {statistics.median(linux_times):7.2f} s  (min {min(linux_times):.2f}, "
          f"max {max(linux_times):.2f})")
    print(f"Windows CPU median {statistics.median(windows_times):7.2f} s  (min {min(windows_times):.2f}, "
          f"max {max(windows_times):.2f}), of which Wine's start about {statistics.median(start_times):.2f} s")
    print(f"Windows/Linux ratio, pair by pair: median {statistics.median(ratios):.3f} "
          f"(min {min(ratios):.3f}, max {max(ratios):.3f})")


if __name__ == "__main__":
    sys.exit(main())
