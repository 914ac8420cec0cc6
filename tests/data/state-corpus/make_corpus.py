#!/usr/bin/python3
"""Writes the seed blocks of the state fuzzing: saved states in JUCE's binary tree form, written here from the
format's description (not by JUCE), plus the crafted blocks that once made JUCE's own reader hang or crash.

Run with Debian's Python from the repository root: /usr/bin/python3 tests/data/state-corpus/make_corpus.py
The output is deterministic; the seeds are used by the fuzz target (tests/fuzz) and by the short randomised
run of the test suite (tests/core/StateFuzzRunTest.cpp)."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Value tags of the format.
INT, TRUE, FALSE, DOUBLE, TEXT, INT64, ARRAY, BINARY = 1, 2, 3, 4, 5, 6, 7, 8


def count(n):
    """A compressed int: a length byte, then that many little-endian bytes, shortest form."""
    body = b""
    while n:
        body += bytes([n & 0xff])
        n >>= 8
    return bytes([len(body)]) + body


def name(s):
    return s.encode("utf-8") + b"\0"


def value(v):
    if v is None:
        return count(0)
    if isinstance(v, bool):
        return count(1) + bytes([TRUE if v else FALSE])
    if isinstance(v, float):
        return count(9) + bytes([DOUBLE]) + struct.pack("<d", v)
    if isinstance(v, int):
        if -2**31 <= v < 2**31:
            return count(5) + bytes([INT]) + struct.pack("<i", v)
        return count(9) + bytes([INT64]) + struct.pack("<q", v)
    if isinstance(v, str):
        payload = v.encode("utf-8") + b"\0"
        return count(len(payload) + 1) + bytes([TEXT]) + payload
    if isinstance(v, (bytes, bytearray)):
        return count(len(v) + 1) + bytes([BINARY]) + bytes(v)
    if isinstance(v, list):
        payload = count(len(v)) + b"".join(value(e) for e in v)
        return count(len(payload) + 1) + bytes([ARRAY]) + payload
    raise TypeError(v)


def tree(type_name, properties=(), children=()):
    out = name(type_name) + count(len(properties))
    for key, v in properties:
        out += name(key) + value(v)
    out += count(len(children))
    for child in children:
        out += child
    return out


def state(preset, modified, values, extra_children=()):
    params = [tree("PARAM", [("id", pid), ("value", float(v))]) for pid, v in values]
    return tree("Dirazozu2", [("Current_Selected_Preset", preset), ("Preset_Has_Been_Modified", modified)],
                params + list(extra_children))


FRESH = [("drivetype", 4), ("highband", 0), ("lowband", 0), ("postgain", 0), ("poweR power", 1), ("predrive", -36)]
WARM = [("drivetype", 6), ("highband", -4.5), ("lowband", 7.25), ("postgain", -3.2), ("poweR power", 0),
        ("predrive", -12.125)]

SEEDS = {
    "fresh.state": state("Default", False, FRESH),
    "warm-modified.state": state("Warm", True, WARM),
    "unknown-child.state": state("Vocals \u00e9t\u00e9", False, WARM[:3],
                                 [tree("PARAM", [("id", "ghost"), ("value", 1.0)])]),
    "other-type.state": tree("SomethingElse", [("Current_Selected_Preset", "Elsewhere")]),
    "every-value-kind.state": tree("Dirazozu2", [
        ("int", -123456), ("int64", 1 << 40), ("double", -36.25), ("true", True), ("false", False),
        ("text", "\U0001F3B8 air"), ("binary", b"\x00\x01\xfe\xff"), ("array", [7, [1.5, "x"], None, []]),
        ("void", None)],
        [tree("PARAM", [("id", "predrive"), ("value", "-20")], [tree("GRANDCHILD")])]),
    "truncated.state": state("Default", False, FRESH)[:-10],
    # Well-formed, with values no state of the plug-in holds: a NaN would pass the parameters' clamping.
    "not-a-number.state": state("Default", False, [(pid, float("nan") if pid == "predrive" else v) for pid, v in FRESH]),
    "not-a-number-text.state": tree("Dirazozu2", [], [tree("PARAM", [("id", "postgain"), ("value", "nan")])]),
    # Crafted blocks (hex in the issue that reported them): a property count that kept JUCE's reader busy for
    # minutes, a child count that made it reserve gigabytes and then crash, an array count that grew without end.
    "huge-property-count.state": bytes.fromhex("504152414d530004ffffff7f"),
    "huge-child-count.state": bytes.fromhex("504152414d53000004000000404100000000"),
    "huge-array-count.state": bytes.fromhex("504152414d530001016c6973740001050704ffffff7f"),
}


def main():
    for file_name, data in sorted(SEEDS.items()):
        with open(os.path.join(HERE, file_name), "wb") as f:
            f.write(data)
        print(f"{file_name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
