#!/usr/bin/python3
"""Checks the generated resources for what they must sound and behave like, reading the files directly.

Usage: /usr/bin/python3 tests/resources/check_resources.py <repo>/resources

Band responses are judged as the plug-in applies them (the high band with its +14 dB registration gain); the drive
networks are evaluated from their JSON documents with numpy, layer by layer, in float32 as the plug-in runs them.
Prints one line per check and a final "N passed, M failed"; exits non-zero on any failure.
"""

import json
import pathlib
import struct
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from check_report import Report  # noqa: E402

SAMPLE_RATE = 44100
FULL_SCALE = float(1 << 23)
LARGEST_CODE = (1 << 23) - 1
HIGH_BAND_GAIN = 10.0 ** (14.0 / 20.0)
ANALYSIS_FFT = 1 << 17

LOW_BAND_FRAMES = {0: 4768, 1: 4613, 2: 5111, 3: 5587, 4: 5968, 6: 6601, 7: 6781, 8: 6897, 9: 6940, 10: 6978}
HIGH_BAND_FRAMES = {0: 7173, 1: 7275, 2: 7377, 3: 7223, 4: 7325, 6: 7322, 7: 7221, 8: 7375, 9: 7273, 10: 7427}

# Where each band must reach its full setting, and where it must stay flat. The shelves sit at 120 Hz and 6 kHz;
# these points lie far enough from the corners that a true shelf is within 0.02 dB of its plateau there.
DEEP_SHELF_HZ = {"low": [20.0, 30.0], "high": [18000.0, 20000.0]}
FLAT_SIDE_HZ = {"low": (1500.0, 20000.0), "high": (20.0, 400.0)}
# 0.1 dB: the design is within 0.02 dB at those points; 24-bit rounding and the end fade add far less than 0.01 dB.
SHELF_TOLERANCE_DB = 0.1
FLAT_TOLERANCE_DB = 0.05
BLEND_TOLERANCE_DB = 1.0
AUDIBLE_BAND_HZ = (20.0, 20000.0)

TOPOLOGY = [("conv1d", "relu", 24, 1), ("conv1d", "relu", 24, 10), ("conv1d", "relu", 24, 100),
            ("conv1d", "relu", 24, 1000), ("dense", "", 1, None)]
INPUT_LIMIT = 6.0  # full scale pushed by the +15 dB maximum drive


def read_wav(path):
    """Returns (format fields, chunk ids, int samples [frames, channels]) of a 24-bit PCM WAV, skipping other chunks."""
    data = path.read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    position, chunks, fmt, samples = 12, [], None, None
    while position + 8 <= len(data):
        chunk_id, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        chunks.append(chunk_id.decode("latin-1"))
        if chunk_id == b"fmt ":
            fmt = dict(zip(("tag", "channels", "rate", "byte_rate", "align", "bits"), struct.unpack("<HHIIHH", body[:16])))
        elif chunk_id == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("fmt or data chunk missing")
    raw = np.frombuffer(samples, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
    values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
    values = np.where(values >= 1 << 23, values - (1 << 24), values)
    return fmt, chunks, values.reshape(-1, fmt["channels"])


def magnitude_db(response, frequencies):
    spectrum = np.fft.rfft(response, ANALYSIS_FFT)
    bins = np.fft.rfftfreq(ANALYSIS_FFT, 1.0 / SAMPLE_RATE)
    return np.interp(frequencies, bins, 20.0 * np.log10(np.maximum(np.abs(spectrum), 1e-12)))


def minimum_phase_of(response):
    """The minimum-phase response with the same magnitude (folded cepstrum)."""
    spectrum = np.fft.fft(response, ANALYSIS_FFT)
    cepstrum = np.fft.ifft(np.log(np.maximum(np.abs(spectrum), 1e-12))).real
    fold = np.zeros(ANALYSIS_FFT)
    fold[0] = fold[ANALYSIS_FFT // 2] = 1.0
    fold[1:ANALYSIS_FFT // 2] = 2.0
    return np.fft.ifft(np.exp(np.fft.fft(cepstrum * fold))).real[:len(response)]


def check_wav_format(report, name, fmt, chunks, samples, channels, frames):
    report.check(fmt["tag"] == 1 and fmt["bits"] == 24 and fmt["rate"] == SAMPLE_RATE,
                 f"{name} is 24-bit integer PCM at 44100 Hz", str(fmt))
    report.check(samples.shape == (frames, channels), f"{name} has {channels} channel(s) of {frames} frames",
                 f"found {samples.shape}")
    report.check(any(c not in ("fmt ", "data") for c in chunks), f"{name} carries a metadata chunk to skip",
                 f"chunks {chunks}")
    if channels == 2:
        report.check(np.array_equal(samples[:, 0], samples[:, 1]), f"{name} has identical channels")


def band_responses(report, folder):
    """Reads and checks every band file; returns {band: {key index: response as applied}}."""
    applied = {"low": {}, "high": {}}
    for band, frame_table in (("low", LOW_BAND_FRAMES), ("high", HIGH_BAND_FRAMES)):
        gain = HIGH_BAND_GAIN if band == "high" else 1.0
        for k, frames in frame_table.items():
            name = f"{band}band_ir_{k:02d}.wav"
            fmt, chunks, samples = read_wav(folder / "ir" / name)
            check_wav_format(report, name, fmt, chunks, samples, 2, frames)
            codes = samples[:, 0]
            report.check(np.abs(codes).max() < LARGEST_CODE, f"{name} stays below 24-bit full scale",
                         f"peak code {np.abs(codes).max()}")
            applied[band][k] = gain * codes / FULL_SCALE
    return applied


def check_unit_impulse(report, folder):
    fmt, chunks, samples = read_wav(folder / "ir" / "unit_impulse.wav")
    check_wav_format(report, "unit_impulse.wav", fmt, chunks, samples, 1, 44100)
    expected = np.zeros(44100, dtype=np.int64)
    expected[0] = LARGEST_CODE
    report.check(np.array_equal(samples[:, 0], expected), "unit_impulse.wav is 8388607 at frame 0 and 0 elsewhere")
    unit = np.zeros(len(expected))
    unit[0] = LARGEST_CODE / FULL_SCALE
    return unit


def check_shelves(report, applied):
    for band, responses in applied.items():
        low_hz, high_hz = FLAT_SIDE_HZ[band]
        flat_grid = np.geomspace(low_hz, high_hz, 200)
        for k, response in responses.items():
            name = f"{band} band {-15 + 3 * k:+d} dB"
            setting = -15.0 + 3.0 * k
            deep = magnitude_db(response, DEEP_SHELF_HZ[band])
            report.check(np.all(np.abs(deep - setting) <= SHELF_TOLERANCE_DB),
                         f"{name}: within {SHELF_TOLERANCE_DB} dB of its setting deep in the shelf",
                         f"{np.round(deep, 3)} dB at {DEEP_SHELF_HZ[band]} Hz")
            flat = magnitude_db(response, flat_grid)
            report.check(np.max(np.abs(flat)) <= FLAT_TOLERANCE_DB,
                         f"{name}: 0 dB plateau from {low_hz:g} to {high_hz:g} Hz",
                         f"worst {np.max(np.abs(flat)):.3f} dB")
            reference = minimum_phase_of(response)
            deviation = np.sqrt(np.sum((response - reference) ** 2) / np.sum(response ** 2))
            # 1e-3 relative: 24-bit rounding and the end fade alone give about 1e-5; any excess phase would show
            # as a delayed or pre-ringing copy far above that.
            report.check(np.argmax(np.abs(response)) == 0 and deviation < 1e-3,
                         f"{name}: minimum phase, largest sample first (no pre-ringing)",
                         f"peak at frame {np.argmax(np.abs(response))}, distance to minimum phase {deviation:.2e}")
            tail = response[-len(response) // 10:]
            report.check(np.max(np.abs(tail)) <= 2.0 ** -20 and response[-1] == 0.0,
                         f"{name}: tail decays to silence before the file ends",
                         f"last tenth peaks at {20 * np.log10(np.max(np.abs(tail)) + 1e-20):.1f} dBFS")


def check_blends(report, applied, unit):
    """Halfway between two keys the plug-in sums half of each neighbour; that must look like a shelf of the
    interpolated gain, with no notch or bump from the two phases cancelling."""
    grid = np.geomspace(*AUDIBLE_BAND_HZ, 400)
    for band, responses in applied.items():
        keyed = dict(responses)
        keyed[5] = unit
        for k in range(10):
            first, second = keyed[k], keyed[k + 1]
            length = max(len(first), len(second))
            blend = 0.5 * np.pad(first, (0, length - len(first))) + 0.5 * np.pad(second, (0, length - len(second)))
            # The shelf of the interpolated gain: halfway, in dB, between the neighbours at every frequency.
            expected = 0.5 * (magnitude_db(first, grid) + magnitude_db(second, grid))
            error = magnitude_db(blend, grid) - expected
            report.check(np.max(np.abs(error)) <= BLEND_TOLERANCE_DB,
                         f"{band} band at key {k / 10 + 0.05:.2f}: blend within {BLEND_TOLERANCE_DB} dB of a "
                         f"{-15 + 3 * k + 1.5:+.1f} dB shelf",
                         f"worst {np.max(np.abs(error)):.2f} dB at {grid[np.argmax(np.abs(error))]:.0f} Hz")


def load_network(report, path):
    document = json.loads(path.read_text())
    report.check(document.get("in_shape") == [None, None, 1], f"{path.name}: in_shape [null, null, 1]")
    layers = document.get("layers", [])
    ok = len(layers) == len(TOPOLOGY)
    params, width = [], 1
    for layer, (kind, activation, outputs, dilation) in zip(layers, TOPOLOGY):
        kernel = np.array(layer["weights"][0], dtype=np.float32)
        bias = np.array(layer["weights"][1], dtype=np.float32)
        ok &= layer["type"] == kind and layer["activation"] == activation and layer["shape"] == [None, None, outputs]
        if kind == "conv1d":
            ok &= layer["kernel_size"] == [1] and layer["dilation"] == [dilation] and kernel.shape == (1, width, outputs)
            kernel = kernel[0]
        else:
            ok &= "kernel_size" not in layer and kernel.shape == (width, outputs)
        ok &= bias.shape == (outputs,)
        params.append((kernel, bias, activation))
        width = outputs
    report.check(bool(ok), f"{path.name}: four conv1d 24 relu (dilations 1, 10, 100, 1000), dense 1, output size 1")
    return params


def run_network(params, x, dtype=np.float32):
    h = np.asarray(x, dtype=dtype).reshape(-1, 1)
    for kernel, bias, activation in params:
        h = h @ kernel.astype(dtype) + bias.astype(dtype)
        if activation == "relu":
            h = np.maximum(h, 0)
    return h.reshape(-1)


def harmonics_dbc(params, amplitude):
    """Levels of the 2nd and 3rd harmonic of a sine at `amplitude`, relative to the fundamental."""
    cycles, points = 16, 4096
    sine = amplitude * np.sin(2 * np.pi * cycles * np.arange(points) / points)
    spectrum = np.abs(np.fft.rfft(run_network(params, sine, np.float64)))
    return [20 * np.log10(spectrum[n * cycles] / spectrum[cycles] + 1e-20) for n in (2, 3)], spectrum


def total_harmonic_distortion(spectrum, cycles=16):
    harmonics = spectrum[2 * cycles::cycles]
    return np.sqrt(np.sum(harmonics ** 2)) / spectrum[cycles]


def check_networks(report, folder):
    networks = {}
    for name, label in (("test1.json", "CLEAN"), ("test2.json", "MEDIUM"), ("test3.json", "DIRTY")):
        params = load_network(report, folder / "models" / name)
        networks[label] = params
        zero = float(run_network(params, [0.0])[0])
        report.check(abs(zero) <= 1e-3, f"{name} ({label}): output at input 0 within 1e-3 of 0", f"{zero:.2e}")
        gains = [(run_network(params, [a])[0] - run_network(params, [-a])[0]) / (2 * a) for a in (1e-4, 1e-3, 1e-2)]
        # 1 %, 0.09 dB: small signals pass at the level the processor's gain staging assumes.
        report.check(all(abs(g - 1.0) <= 0.01 for g in gains),
                     f"{name} ({label}): small-signal gain 1 (within 1 %) from -80 to -40 dBFS", str(np.round(gains, 5)))
        # Evaluated in float64 from the float32 weights: the curve itself must rise, not its float32 rounding.
        x = np.linspace(-INPUT_LIMIT, INPUT_LIMIT, 240001)
        rises = np.diff(run_network(params, x, np.float64))
        report.check(np.all(rises > 0), f"{name} ({label}): monotonic over |x| <= {INPUT_LIMIT:g}",
                     f"smallest step {np.min(rises):.2e} at x = {x[np.argmin(rises)]:.4f}")

    def f(label, x):
        return run_network(networks[label], np.atleast_1d(x), np.float64)

    quiet = np.linspace(0.01, 0.5, 50)
    clean_db = 20 * np.log10(np.abs(np.concatenate([f("CLEAN", quiet) / quiet, f("CLEAN", -quiet) / -quiet])))
    report.check(np.max(np.abs(clean_db)) <= 0.3, "CLEAN: nearly linear (within 0.3 dB) up to -6 dBFS",
                 f"worst {np.max(np.abs(clean_db)):.2f} dB")
    loud = np.linspace(0.5, INPUT_LIMIT, 100)
    asymmetry = np.max(np.abs(f("CLEAN", loud) + f("CLEAN", -loud)) / loud)
    report.check(asymmetry <= 0.02, "CLEAN: symmetric saturation", f"asymmetry {asymmetry:.3f}")
    report.check(f("CLEAN", 1.0)[0] >= 0.93 and f("CLEAN", 4.0)[0] <= 0.5 * 4.0,
                 "CLEAN: saturates only near and above full scale",
                 f"f(1) = {f('CLEAN', 1.0)[0]:.3f}, f(4) = {f('CLEAN', 4.0)[0]:.3f}")

    bend_at_minus_12 = 20 * np.log10(np.abs(f("MEDIUM", -0.25)[0] / -0.25))
    report.check(-1.5 <= bend_at_minus_12 <= -0.1, "MEDIUM: saturation sets in around -12 dBFS",
                 f"{bend_at_minus_12:.2f} dB at -12 dBFS")
    (second, _), _ = harmonics_dbc(networks["MEDIUM"], 0.5)
    (clean_second, _), _ = harmonics_dbc(networks["CLEAN"], 0.5)
    report.check(second >= -40.0 and clean_second <= -60.0,
                 "MEDIUM: asymmetric, with a strong 2nd harmonic (CLEAN has none)",
                 f"2nd harmonic at -6 dBFS: MEDIUM {second:.1f} dBc, CLEAN {clean_second:.1f} dBc")

    ceiling = f("DIRTY", np.array([2.0, INPUT_LIMIT]))
    report.check(ceiling[1] - ceiling[0] <= 0.1 * ceiling[1], "DIRTY: hard, flat clipping at high input",
                 f"f(2) = {ceiling[0]:.3f}, f(6) = {ceiling[1]:.3f}")
    louder = 20 * np.log10(f("DIRTY", 0.5)[0] / max(f("CLEAN", 0.5)[0], f("MEDIUM", 0.5)[0]))
    report.check(louder >= 3.0, "DIRTY: louder than the others at -6 dBFS, as its -6 dB trim expects",
                 f"{louder:.1f} dB above")
    distortion = {label: total_harmonic_distortion(harmonics_dbc(networks[label], 1.0)[1])
                  for label in ("CLEAN", "MEDIUM", "DIRTY")}
    report.check(distortion["DIRTY"] > distortion["MEDIUM"] > distortion["CLEAN"],
                 "at full scale DIRTY distorts more than MEDIUM, MEDIUM more than CLEAN",
                 str({k: round(float(v), 3) for k, v in distortion.items()}))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = pathlib.Path(sys.argv[1])
    report = Report()
    try:
        applied = band_responses(report, folder)
        unit = check_unit_impulse(report, folder)
        check_shelves(report, applied)
        check_blends(report, applied, unit)
        check_networks(report, folder)
    except (OSError, ValueError, KeyError, IndexError, TypeError) as error:
        report.check(False, f"resources in {folder} readable", f"{type(error).__name__}: {error}")
    print(f"{report.passed} passed, {report.failed} failed")
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
