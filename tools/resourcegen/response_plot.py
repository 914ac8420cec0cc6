"""Draws docs/responses.png: both bands' eleven magnitude responses as the plug-in applies them, and the three
drive curves, read back from the committed resource files."""

import wave

import numpy as np

from . import drive_models
from .band_responses import BANDS, HIGH_BAND_REGISTRATION_DB, setting_db
from .wav_writer import FULL_SCALE, SAMPLE_RATE

ANALYSIS_FFT = 1 << 16


def read_first_channel(path):
    with wave.open(str(path), "rb") as reader:
        channels, frames = reader.getnchannels(), reader.getnframes()
        raw = np.frombuffer(reader.readframes(frames), dtype=np.uint8).reshape(frames, channels, 3)[:, 0, :]
    values = raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16)
    return np.where(values >= 1 << 23, values - (1 << 24), values) / FULL_SCALE


def draw(resources, destination):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(1, 3, figsize=(15, 5), dpi=100)
    frequencies = np.fft.rfftfreq(ANALYSIS_FFT, 1.0 / SAMPLE_RATE)
    colours = plt.get_cmap("coolwarm")
    for axis, band in zip(axes[:2], ("high", "low")):
        gain = 10.0 ** (HIGH_BAND_REGISTRATION_DB / 20.0) if band == "high" else 1.0
        for k in range(11):
            name = "unit_impulse.wav" if k == 5 else f"{band}band_ir_{k:02d}.wav"
            response = read_first_channel(resources / "ir" / name) * (1.0 if k == 5 else gain)
            magnitude = 20 * np.log10(np.maximum(np.abs(np.fft.rfft(response, ANALYSIS_FFT)), 1e-9))
            style = {"color": "black", "linestyle": "--", "linewidth": 1} if k == 5 else {"color": colours(k / 10)}
            axis.semilogx(frequencies[1:], magnitude[1:], label=f"{setting_db(k):+.0f} dB", **style)
        axis.set_title(f"{band.upper()} band: shelf at {BANDS[band]['corner_hz']:g} Hz"
                       + (" (files +14 dB)" if band == "high" else ""))
        axis.set_xlim(20, 22050)
        axis.set_ylim(-18, 18)
        axis.set_yticks(range(-15, 16, 3))
        axis.set_xlabel("frequency (Hz)")
        axis.set_ylabel("gain (dB)")
        axis.grid(True, which="both", alpha=0.3)
        axis.legend(fontsize=7, ncol=2, loc="upper left" if band == "high" else "upper right")
    x = np.linspace(-drive_models.INPUT_LIMIT, drive_models.INPUT_LIMIT, 2401)
    for model, colour in zip(drive_models.MODELS, ("tab:blue", "tab:orange", "tab:red")):
        params = drive_models.parameters_from_document((resources / "models" / model["file"]).read_text())
        axes[2].plot(x, drive_models.evaluate(params, x), color=colour, label=f"{model['label']} ({model['file']})")
        axes[2].plot(x, model["curve"](x), color=colour, linestyle=":", linewidth=1)
    axes[2].plot(x, x, color="grey", linewidth=0.8, label="linear")
    axes[2].set_title("Drive curves (dotted: training targets)")
    axes[2].set_xlim(-drive_models.INPUT_LIMIT, drive_models.INPUT_LIMIT)
    axes[2].set_ylim(-2, 2)
    axes[2].set_xlabel("input (1 = full scale)")
    axes[2].set_ylabel("output")
    axes[2].grid(True, alpha=0.3)
    axes[2].legend(fontsize=8, loc="lower right")
    figure.tight_layout()
    destination.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(destination, metadata={"Software": None})
    plt.close(figure)
