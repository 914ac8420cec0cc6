#!/usr/bin/python3
"""Moves presets between the plug-in's own preset files (.rcp) and LV2 presets.

  lv2-presets.py to-lv2 PRESET.rcp... [--into BUNDLE.lv2]
      Puts each preset file into an LV2 preset bundle (by default ~/.lv2/DirazozU2-presets.lv2), named after the
      file, for hosts that show no plug-in editor, such as a pedal board's: each preset holds the controls' values,
      which every host sets, and the file's bytes as the plug-in's state. A preset of the same name is replaced.
  lv2-presets.py to-rcp PRESET.ttl OUT.rcp
      Writes the preset file that a preset or a session state saved by an LV2 host holds: the plug-in's state.

Run with Debian's Python 3. The host rescans its presets at its next start.
"""
import base64
import re
import struct
import sys
from pathlib import Path

URI = "https://plugins.velmora.example/DirazozU2"
STATE_KEY = URI + "#state"
# The LV2 ports of the parameters a preset file holds, by the parameter IDs the file uses (src/lv2/PortLayout.h).
PORT_SYMBOLS = {"highband": "highband", "lowband": "lowband", "predrive": "predrive", "postgain": "postgain",
                "drivetype": "drivetype", "poweR power": "power"}
MAX_PRESET_BYTES = 4 * 1024 * 1024


class StateReader:
    """JUCE's binary value tree, as the plug-in writes its state: names, counts and values, nothing trusted."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError("the state ends too soon")
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def count(self):
        length = self.take(1)[0]
        if length > 4:
            raise ValueError("a count longer than four bytes")
        return int.from_bytes(self.take(length), "little")

    def name(self):
        end = self.data.find(b"\0", self.at)
        if end < 0:
            raise ValueError("a name without its end")
        text = self.data[self.at:end].decode("utf-8")
        self.at = end + 1
        return text

    def value(self):
        size = self.count()
        if size == 0:
            return None
        payload = self.take(size)
        kind, body = payload[0], payload[1:]
        if kind == 1:
            return struct.unpack("<i", body)[0]
        if kind in (2, 3):
            return kind == 2
        if kind == 4:
            return struct.unpack("<d", body)[0]
        if kind == 5:
            return body.rstrip(b"\0").decode("utf-8")
        if kind == 6:
            return struct.unpack("<q", body)[0]
        return body  # arrays and binary data: not part of a preset's settings

    def tree(self):
        node = {"type": self.name(), "properties": {}, "children": []}
        for _ in range(self.count()):
            key = self.name()
            node["properties"][key] = self.value()
        for _ in range(self.count()):
            node["children"].append(self.tree())
        return node


def read_preset_file(path):
    return read_preset(Path(path).read_bytes(), path)


def read_preset(data, path):
    if len(data) > MAX_PRESET_BYTES:
        sys.exit(f"{path} is far too big to be a preset file of this plug-in")
    try:
        reader = StateReader(data)
        tree = reader.tree()
        if reader.at != len(data) or tree["type"] != "Dirazozu2":
            raise ValueError("not one state of this plug-in")
    except (ValueError, UnicodeDecodeError, struct.error) as problem:
        sys.exit(f"{path} is not a preset file of this plug-in: {problem}")
    return data, tree


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def preset_turtle(name, data, tree):
    ports = []
    for child in tree["children"]:
        symbol = PORT_SYMBOLS.get(child["properties"].get("id"))
        value = child["properties"].get("value")
        if symbol and isinstance(value, (int, float)) and not isinstance(value, bool):
            ports.append((symbol, float(value)))
    high = tree["properties"].get("driveQuality") == "High"
    ports.append(("quality", 1.0 if high else 0.0))
    lines = [
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .",
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .",
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .",
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .",
        "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .",
        "",
        "<>",
        "    a pset:Preset ;",
        f"    lv2:appliesTo <{URI}> ;",
        f"    rdfs:label {quoted(name)} ;",
        "    lv2:port " + " , ".join(f'[ lv2:symbol "{symbol}" ; pset:value {value!r} ]' for symbol, value in ports) + " ;",
        f'    state:state [ <{STATE_KEY}> "{base64.b64encode(data).decode("ascii")}"^^xsd:base64Binary ] .',
        "",
    ]
    return "\n".join(lines)


def file_name(name):
    return re.sub(r"[^A-Za-z0-9._-]+", "_", name).strip("_") or "preset"


def to_lv2(files, bundle):
    bundle.mkdir(parents=True, exist_ok=True)
    for path in files:
        name = Path(path).stem
        data, tree = read_preset_file(path)
        (bundle / (file_name(name) + ".ttl")).write_text(preset_turtle(name, data, tree), encoding="utf-8")
        print(f"{path} -> {bundle / (file_name(name) + '.ttl')}")
    # The manifest names every preset of the bundle, those written before included.
    entries = [f"<{preset.name}>\n    a pset:Preset ;\n    lv2:appliesTo <{URI}> ;\n    rdfs:seeAlso <{preset.name}> ."
               for preset in sorted(bundle.glob("*.ttl")) if preset.name != "manifest.ttl"]
    (bundle / "manifest.ttl").write_text(
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n" + "\n\n".join(entries) + "\n", encoding="utf-8")


def to_rcp(turtle_path, output):
    turtle = Path(turtle_path).read_text(encoding="utf-8")
    found = re.findall(r"<" + re.escape(STATE_KEY) + r'>\s*("""(.*?)"""|"([^"]*)")\^\^(?:xsd:|<http://www\.w3\.org/2001/XMLSchema#)base64Binary',
                       turtle, re.DOTALL)
    if len(found) != 1:
        sys.exit(f"{turtle_path} holds no single state of this plug-in")
    text = (found[0][1] or found[0][2]).replace("\n", "").replace(" ", "")
    try:
        data = base64.b64decode(text, validate=True)
    except ValueError:
        sys.exit(f"the state in {turtle_path} is not base 64")
    read_preset(data, turtle_path)
    Path(output).write_bytes(data)
    print(f"{turtle_path} -> {output}")


def main():
    arguments = sys.argv[1:]
    if len(arguments) >= 2 and arguments[0] == "to-lv2":
        files, bundle = arguments[1:], Path.home() / ".lv2" / "DirazozU2-presets.lv2"
        if "--into" in files:
            at = files.index("--into")
            if at + 1 >= len(files):
                sys.exit(__doc__)
            bundle, files = Path(files[at + 1]), files[:at] + files[at + 2:]
        if not files:
            sys.exit(__doc__)
        to_lv2(files, bundle)
    elif len(arguments) == 3 and arguments[0] == "to-rcp":
        to_rcp(arguments[1], arguments[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
