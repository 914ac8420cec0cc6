#!/usr/bin/python3
"""Makes the Ardour session that the LV2 tests reopen: a session saved by Ardour 7 with the LV2 as JUCE's LV2 wrapper
built it (up to version 1.0.0), set away from the defaults, and that build's own render of it.

That LV2 kept its state as JUCE's base-64 text of the state block under "<plug-in URI>:StateString" and had no
control port, so the settings reach it through a preset bundle, as the test suite did then. The state block is
written here from the format's description, as the fuzzing seeds are.

Usage, from the repository root, with the LV2 bundle of such a build (for example built from commit 680ac80):
    /usr/bin/python3 tests/data/legacy-lv2-session/make_session.py OLD_BUILD/DirazozU2_artefacts/Release/LV2/DirazozU2.lv2
It writes session/ (what Ardour saved, without the files Ardour remakes) and legacy-render.wav (the old build's
export of the session) beside this script."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "state-corpus"))
from make_corpus import state, tree  # noqa: E402

URI = "https://plugins.velmora.example/DirazozU2"
PRESET_LABEL = "Legacy settings"
EXPORT_FORMAT_ID = "9c1f6b52-3a7e-4d0b-8f5e-2b4d6c8a1e37"
EXPORT_PRESET_ID = "6a0c4cf2-5d1e-4a8e-9a55-0d2a7e3f1b21"
SCRIPT_COMMIT = "680ac80"

# Every parameter away from its default, the drive on and in High quality: what the reopened session must sound
# like and show.
SETTINGS = [("drivetype", 5), ("highband", 4.5), ("lowband", -7.5), ("postgain", -3.0), ("poweR power", 0),
            ("predrive", -12.0)]


def legacy_state():
    block = state("Legacy", True, SETTINGS)
    # The drive quality is a root property the plug-in writes only in High; it goes after the preset properties.
    name_end = block.index(b"\0") + 1
    count_at = name_end
    assert block[count_at] == 1 and block[count_at + 1] == 2, "two root properties expected"
    properties_end = block.index(b"PARAM\0") - 2  # the child count (one byte of length, one of value) precedes
    extra = tree("x", [("driveQuality", "High")])[4:-1]  # the property alone: its name and value
    return block[:count_at] + bytes([1, 3]) + block[count_at + 2:properties_end] + extra + block[properties_end:]


def juce_base64(data):
    """MemoryBlock::toBase64Encoding: the size, a dot, then six bits at a time, lowest bits first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(table[(bits >> (6 * i)) & 63] for i in range(chars))


def install(home, bundle):
    lv2 = os.path.join(home, ".lv2")
    os.makedirs(lv2)
    shutil.copytree(bundle, os.path.join(lv2, "DirazozU2.lv2"))
    preset = os.path.join(lv2, "DirazozU2-legacy-preset.lv2")
    os.makedirs(preset)
    with open(os.path.join(preset, "manifest.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                f"<urn:dirazozu2-legacy:settings>\n    a pset:Preset ;\n    lv2:appliesTo <{URI}> ;\n"
                f"    rdfs:label \"{PRESET_LABEL}\" ;\n"
                f"    <http://lv2plug.in/ns/ext/state#state> [ <{URI}:StateString> \"{juce_base64(legacy_state())}\" ] .\n")
    export = os.path.join(home, ".config", "ardour7", "export")
    os.makedirs(export)
    with open("/usr/share/ardour7/export/BWAV 32float Export.format") as f:
        fmt = f.read()
    fmt = fmt.replace('name="BWAV 32float Export" id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"',
                      f'name="DirazozU2 test float" id="{EXPORT_FORMAT_ID}"')
    fmt = fmt.replace('"broadcast-info" value="true"', '"broadcast-info" value="false"')
    assert EXPORT_FORMAT_ID in fmt
    with open(os.path.join(export, "dirazozu2-test.format"), "w") as f:
        f.write(fmt)
    with open(os.path.join(export, "dirazozu2-test.preset"), "w") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<ExportPreset id="{EXPORT_PRESET_ID}" name="DirazozU2 test">\n'
                f'  <ExportFormat id="{EXPORT_FORMAT_ID}"/>\n  <ExportFilename>\n'
                '    <Folder relative="1" path="export"/>\n    <Field name="timespan" enabled="1"/>\n'
                '  </ExportFilename>\n</ExportPreset>\n')


def ardour(script, *arguments, home, cwd):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    env.pop("LV2_PATH", None)
    for attempt in range(3):  # this Ardour now and then faults in its own export writer or at exit
        run = subprocess.run(["ardour7-lua", script, *arguments], env=env, cwd=cwd, capture_output=True, text=True,
                             timeout=240)
        print(run.stdout)
        if "dirazozu2: saved" in run.stdout:
            return
    sys.exit(f"Ardour did not save the session: {run.stderr}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    bundle = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        # The Ardour script of the suite as it was then, which sets the LV2 through a preset.
        script = os.path.join(scratch, "session.lua")
        with open(script, "w") as f:
            f.write(subprocess.run(["git", "-C", ROOT, "show", f"{SCRIPT_COMMIT}:tests/hosts/ardour/session.lua"],
                                   check=True, capture_output=True, text=True).stdout)
        home = os.path.join(scratch, "home")
        install(home, bundle)
        session = os.path.join(scratch, "session")
        ardour(script, "create", session, "LV2", EXPORT_PRESET_ID, home=home, cwd=scratch)
        ardour(script, "set", session, "LV2", EXPORT_PRESET_ID, PRESET_LABEL, home=home, cwd=scratch)
        target = os.path.join(HERE, "session")
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(session, target, ignore=shutil.ignore_patterns(
            "peaks", "analysis", "dead", "export", "*.bak", "*.history", "*.pending", "instant.xml", "*.wav.pkf"))
        shutil.copyfile(os.path.join(session, "set.wav"), os.path.join(HERE, "legacy-render.wav"))
        # The renders went into the session folder; only the state the session names is kept of the plug-in's.
        for render in ("default.wav", "set.wav"):
            os.remove(os.path.join(target, render))
        with open(os.path.join(target, "session.ardour")) as f:
            used = re.findall(r'state-dir="([^"]+)"', f.read())
        for states in glob.glob(os.path.join(target, "plugins", "*")):
            for folder in os.listdir(states):
                if folder not in used:
                    shutil.rmtree(os.path.join(states, folder))
        print("wrote", target, "and legacy-render.wav")


if __name__ == "__main__":
    main()
