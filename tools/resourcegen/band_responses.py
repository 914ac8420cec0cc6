"""Designs the impulse responses of the two equaliser bands (low shelf, high shelf) and the shared unit impulse.

Design choices, kept here so the sound can be changed in one place:
- Each band setting is a second-order shelf of the audio-EQ-cookbook family with shelf slope S = 1, the steepest
  slope without an overshoot bump, so the unshelved side stays a flat 0 dB plateau.
- Low band: shelf midpoint 120 Hz, where a bass control adds weight without muddying the low mids.
- High band: shelf midpoint 6 kHz, which lifts presence and air together, as a console treble control does.
- Each response is the minimum-phase response of the shelf's magnitude (folded cepstrum), so the convolution,
  which runs without latency, hears no pre-ringing; boosts roll off above 20 kHz so they start below full scale. All settings of a band share the corner, so
  neighbouring responses have close phases and their linear blend shows no notch between keys.
- Key k/10 stands for -15 + 3k dB; key 0.5 is the unit impulse shared by both bands.
- High band files are stored 14 dB down because the plug-in registers them with +14 dB; the +15 dB setting then
  peaks well below 24-bit full scale.
- The recursive response is long decayed below the 24-bit floor before each file ends; a short raised-cosine fade
  over the last frames still guarantees the tail ends in exact silence rather than a truncation step.
"""

import numpy as np
from scipy import signal

from .wav_writer import SAMPLE_RATE, LARGEST_CODE, quantise_to_int24, wav_bytes

LOW_SHELF_HZ = 120.0
HIGH_SHELF_HZ = 6000.0
SHELF_SLOPE = 1.0
LOWEST_SETTING_DB = -15.0
SETTING_STEP_DB = 3.0
HIGH_BAND_REGISTRATION_DB = 14.0
FADE_FRAMES = 512
DESIGN_FFT_SIZE = 1 << 17
ROLL_OFF_START_HZ = 20000.0
# The first sample of a minimum-phase response is its largest; keep it a little under 24-bit full scale.
FIRST_SAMPLE_LIMIT = 0.999
UNIT_IMPULSE_FRAMES = 44100
STEREO = 2
MONO = 1

# Frame count of each band's file at key index k (k = 5 is the unit impulse, not a band file).
LOW_BAND_FRAMES = {0: 4768, 1: 4613, 2: 5111, 3: 5587, 4: 5968, 6: 6601, 7: 6781, 8: 6897, 9: 6940, 10: 6978}
HIGH_BAND_FRAMES = {0: 7173, 1: 7275, 2: 7377, 3: 7223, 4: 7325, 6: 7322, 7: 7221, 8: 7375, 9: 7273, 10: 7427}

BANDS = {
    "low": {"corner_hz": LOW_SHELF_HZ, "frames": LOW_BAND_FRAMES, "storage_db": 0.0},
    "high": {"corner_hz": HIGH_SHELF_HZ, "frames": HIGH_BAND_FRAMES, "storage_db": -HIGH_BAND_REGISTRATION_DB},
}


def setting_db(key_index):
    return LOWEST_SETTING_DB + SETTING_STEP_DB * key_index


def shelf_coefficients(band, gain_db, corner_hz=None):
    """Cookbook shelf biquad (b, a), normalised so a[0] = 1."""
    corner_hz = BANDS[band]["corner_hz"] if corner_hz is None else corner_hz
    amplitude = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * np.pi * corner_hz / SAMPLE_RATE
    cos_w0, sin_w0 = np.cos(w0), np.sin(w0)
    alpha = sin_w0 / 2.0 * np.sqrt((amplitude + 1.0 / amplitude) * (1.0 / SHELF_SLOPE - 1.0) + 2.0)
    root_term = 2.0 * np.sqrt(amplitude) * alpha
    a_plus, a_minus = amplitude + 1.0, amplitude - 1.0
    if band == "low":
        b = [amplitude * (a_plus - a_minus * cos_w0 + root_term),
             2.0 * amplitude * (a_minus - a_plus * cos_w0),
             amplitude * (a_plus - a_minus * cos_w0 - root_term)]
        a = [a_plus + a_minus * cos_w0 + root_term,
             -2.0 * (a_minus + a_plus * cos_w0),
             a_plus + a_minus * cos_w0 - root_term]
    else:
        b = [amplitude * (a_plus + a_minus * cos_w0 + root_term),
             -2.0 * amplitude * (a_minus + a_plus * cos_w0),
             amplitude * (a_plus + a_minus * cos_w0 - root_term)]
        a = [a_plus - a_minus * cos_w0 + root_term,
             2.0 * (a_minus - a_plus * cos_w0),
             a_plus - a_minus * cos_w0 - root_term]
    return np.array(b) / a[0], np.array(a) / a[0]


def _minimum_phase(magnitude):
    """The minimum-phase impulse response of a magnitude sampled on the whole FFT circle (folded cepstrum)."""
    cepstrum = np.fft.ifft(np.log(np.maximum(magnitude, 1e-12))).real
    size = len(magnitude)
    fold = np.zeros(size)
    fold[0] = fold[size // 2] = 1.0
    fold[1:size // 2] = 2.0
    return np.fft.ifft(np.exp(np.fft.fft(cepstrum * fold))).real


def _ultrasonic_roll_off(frequencies, shelf_log_mean):
    """Log-magnitude of a gentle roll-off above 20 kHz, deep enough that the response starts below full scale.

    A minimum-phase response starts at exp(mean log-magnitude over the whole band), so a boost that stays flat up
    to Nyquist must start above full scale: every low-band boost would clip in 24 bits, and the low band is
    registered at 0 dB, leaving no headroom to store it lower. Like the output stage of an analogue equaliser, the
    boost settings therefore fade out between 20 kHz and Nyquist; the audible band keeps its exact 0 dB plateau.
    """
    ramp = np.clip((np.abs(frequencies) - ROLL_OFF_START_HZ) / (SAMPLE_RATE / 2.0 - ROLL_OFF_START_HZ), 0.0, 1.0)
    shape = 0.5 - 0.5 * np.cos(np.pi * ramp)
    depth = max(0.0, (shelf_log_mean - np.log(FIRST_SAMPLE_LIMIT)) / shape.mean())
    return -depth * shape


def stored_impulse_response(band, gain_db, frames):
    """The shelf's impulse response as stored in its file (the plug-in adds the registration gain back): minimum
    phase, faded to silence at the end."""
    b, a = shelf_coefficients(band, gain_db)
    _, response = signal.freqz(b, a, worN=DESIGN_FFT_SIZE, whole=True)
    log_magnitude = np.log(np.abs(response)) + np.log(10.0) * BANDS[band]["storage_db"] / 20.0
    frequencies = np.fft.fftfreq(DESIGN_FFT_SIZE, 1.0 / SAMPLE_RATE)
    log_magnitude += _ultrasonic_roll_off(frequencies, log_magnitude.mean())
    impulse_response = _minimum_phase(np.exp(log_magnitude))[:frames]
    fade = 0.5 * (1.0 + np.cos(np.linspace(0.0, np.pi, FADE_FRAMES)))
    impulse_response[-FADE_FRAMES:] *= fade
    return impulse_response


def band_file_name(band, key_index):
    return f"{band}band_ir_{key_index:02d}.wav"


def band_files():
    """Returns {file name: WAV bytes} for both bands and the unit impulse."""
    files = {}
    for band, design in BANDS.items():
        for key_index, frames in design["frames"].items():
            gain_db = setting_db(key_index)
            codes = quantise_to_int24(stored_impulse_response(band, gain_db, frames))
            info = [("INAM", f"DirazozU2 {band} band {gain_db:+.0f} dB"),
                    ("ICMT", f"{band} shelf at {design['corner_hz']:.0f} Hz, {gain_db:+.0f} dB, "
                             f"stored {design['storage_db']:+.0f} dB"),
                    ("ISFT", "DirazozU2 resource generator")]
            files[band_file_name(band, key_index)] = wav_bytes(codes, STEREO, info)
    unit = np.zeros(UNIT_IMPULSE_FRAMES, dtype=np.int64)
    unit[0] = LARGEST_CODE
    files["unit_impulse.wav"] = wav_bytes(unit, MONO, [("INAM", "DirazozU2 unit impulse"),
                                                       ("ICMT", "flat setting of both bands"),
                                                       ("ISFT", "DirazozU2 resource generator")])
    return files
