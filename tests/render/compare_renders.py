"""Another build's renderer (Windows under Wine, 64-bit ARM under QEMU), or a plug-in format rendering through a
host, must give this machine's renderer's output for the same settings and files.

The builds compile the same sources, but with other compilers' code, another C library's maths and another
build of FFTW; a sample may differ in its last bits, never more. The residual of each pair of renders must stay
100 dB below the signal, at each rate and in both drive qualities, with the drive running and both bands between
two of their recorded responses (so the blend of two responses is compared, not one).

Usage: compare_renders.py [--names REFERENCE OTHER] [--rates RATE,...] REFERENCE_RENDERER RUNNER... -- OTHER_COMMAND...
                          WORK_FOLDER

The other command is run with RUNNER in front (Wine, QEMU, a Debian 11 userland, or nothing) and takes the
renderer's options. The runner's own words may hold a "--": the last one ends them.
"""
import subprocess
import sys
from pathlib import Path

import numpy as np
from scipy.io import wavfile

RATES = (44100, 48000, 96000)
QUALITIES = ("standard", "high")
# Drive on with the medium network, driven hard enough to bend; both bands halfway between recorded responses.
SETTINGS = ["poweR power=0", "drivetype=5", "predrive=-6", "highband=4.5", "lowband=-7.5", "postgain=-3"]
NULL_LIMIT_DB = -100.0
SECONDS = 1.5


def test_signal(rate):
    """A sweep over the whole band with noise bursts and a decaying chord: every part of both stages is used."""
    t = np.arange(int(SECONDS * rate)) / rate
    rng = np.random.default_rng(rate)
    sweep = 0.4 * np.sin(2 * np.pi * 20.0 * (1000.0 ** (t / SECONDS) - 1) * SECONDS / np.log(1000.0))
    bursts = 0.2 * rng.standard_normal(t.size) * (np.sin(2 * np.pi * 3 * t) > 0.6)
    chord = sum(0.15 * np.sin(2 * np.pi * f * t) for f in (110.0, 164.8, 220.0)) * np.exp(-2 * t)
    left = sweep + bursts
    right = chord + 0.5 * bursts[::-1]
    return np.stack([left, right], axis=1).astype(np.float32)


def render(command, settings, quality, source, output):
    arguments = list(command)
    for setting in settings:
        arguments += ["--set", setting]
    arguments += ["--quality", quality, "--float", "--output", str(output), str(source)]
    completed = subprocess.run(arguments, capture_output=True, text=True, timeout=900)
    if completed.returncode != 0 or not output.exists():
        sys.exit(f"{' '.join(arguments)} failed ({completed.returncode}):\n{completed.stdout}{completed.stderr}")


def main():
    arguments = sys.argv[1:]
    names = ("linux", "windows")
    rates = RATES
    while arguments[0] in ("--names", "--rates"):
        if arguments[0] == "--names":
            names, arguments = (arguments[1], arguments[2]), arguments[3:]
        else:
            rates, arguments = tuple(int(rate) for rate in arguments[1].split(",")), arguments[2:]
    reference = [arguments[0]]
    split = len(arguments) - 1 - arguments[::-1].index("--")
    runner = arguments[1:split]
    other = runner + arguments[split + 1:-1]
    work = Path(arguments[-1])
    work.mkdir(parents=True, exist_ok=True)
    reference_name, other_name = names

    failures = []
    for rate in rates:
        source = work / f"input-{rate}.wav"
        wavfile.write(source, rate, test_signal(rate))
        for quality in QUALITIES:
            outputs = {}
            for name, command in ((reference_name, reference), (other_name, other)):
                outputs[name] = work / f"{name}-{rate}-{quality}.wav"
                outputs[name].unlink(missing_ok=True)
                render(command, SETTINGS, quality, source, outputs[name])
            (rate_l, ours), (rate_w, theirs) = (wavfile.read(outputs[n]) for n in names)
            if rate_l != rate or rate_w != rate or ours.shape != theirs.shape:
                failures.append(f"{rate} Hz {quality}: shapes {ours.shape} at {rate_l} Hz and {theirs.shape} at "
                                f"{rate_w} Hz")
                continue
            signal = np.sqrt(np.mean(ours.astype(np.float64) ** 2))
            residual = np.sqrt(np.mean((ours.astype(np.float64) - theirs) ** 2))
            null_db = 20 * np.log10(max(residual, 1e-30) / signal)
            peak = np.max(np.abs(ours.astype(np.float64) - theirs))
            print(f"{rate} Hz {quality:8}: signal {20 * np.log10(signal):6.1f} dBFS RMS, residual {null_db:7.1f} dB "
                  f"below it, largest sample difference {peak:.3g}")
            if signal < 1e-3:
                failures.append(f"{rate} Hz {quality}: the {reference_name} render is almost silent ({signal:.3g} RMS)")
            elif null_db > NULL_LIMIT_DB:
                failures.append(f"{rate} Hz {quality}: residual {null_db:.1f} dB, above {NULL_LIMIT_DB} dB")

    if failures:
        sys.exit(f"{other_name} and {reference_name} renders differ:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()
