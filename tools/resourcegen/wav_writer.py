"""Writes 24-bit PCM RIFF/WAVE files with an INFO list, the form every embedded impulse response takes."""

import struct

import numpy as np

SAMPLE_RATE = 44100
BITS_PER_SAMPLE = 24
# JUCE reads a 24-bit sample as value / 2^23, so that is the scale we write with; the largest code is 2^23 - 1.
FULL_SCALE = 1 << 23
LARGEST_CODE = FULL_SCALE - 1


def quantise_to_int24(samples):
    """Rounds float samples (full scale 1.0) to 24-bit codes; refuses to clip, since a clipped response lies."""
    codes = np.rint(np.asarray(samples, dtype=np.float64) * FULL_SCALE).astype(np.int64)
    if codes.size and (codes.max() > LARGEST_CODE or codes.min() < -FULL_SCALE):
        raise ValueError("impulse response exceeds the 24-bit range; lower its storage gain")
    return codes


def _chunk(chunk_id, payload):
    padding = b"\0" if len(payload) % 2 else b""
    return chunk_id + struct.pack("<I", len(payload)) + payload + padding


def _info_list(info):
    entries = b""
    for key, text in info:
        entries += _chunk(key.encode("ascii"), text.encode("ascii") + b"\0")
    return _chunk(b"LIST", b"INFO" + entries)


def wav_bytes(codes, channels, info):
    """Returns a whole WAV file: fmt, then the INFO list (before the audio, so readers really must skip it), then data.

    `codes` is one channel of 24-bit integers; every channel of the file carries the same samples.
    """
    block_align = channels * BITS_PER_SAMPLE // 8
    fmt = struct.pack("<HHIIHH", 1, channels, SAMPLE_RATE, SAMPLE_RATE * block_align, block_align, BITS_PER_SAMPLE)
    frames = np.repeat(np.asarray(codes, dtype=np.int64)[:, None], channels, axis=1).reshape(-1)
    little_endian = frames.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3]
    body = b"WAVE" + _chunk(b"fmt ", fmt) + _info_list(info) + _chunk(b"data", little_endian.tobytes())
    return b"RIFF" + struct.pack("<I", len(body)) + body
