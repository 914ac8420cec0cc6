"""The command-line programs take and name files and folders in any script, as their users' systems name them.

A user's recordings and plug-in folders may be named in German or Japanese whatever the system's code page, so
every name here holds both (under Windows' Western code page the Japanese letters have no ANSI form, under the
Japanese one the German letter has none). The renderer renders an input in such a folder into an output folder
with such a name, and must give the same samples as for an ASCII-named copy, name the file it wrote by its real
name and name a missing input the same way; the validator loads each bundle copied into such a folder, from the
binary inside that copy, with no model summary in its report unless --verbose asks for them.

Usage: non_ascii_paths.py --work FOLDER --renderer RENDERER --validator VALIDATOR --bundle BUNDLE [--bundle ...]
                          [--code-page 1252|932 --locales FOLDER] [-- RUNNER ...]
With a runner (scripts/wine-run.sh for the Windows build) the programs run under Wine with the given ANSI code
page, set through the Unix locale Wine derives it from; the locale is compiled into FOLDER once (localedef), so no
locale needs installing on the machine.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import wave
from pathlib import Path, PureWindowsPath

INPUT_FOLDER = "Aufnahmen-Übung-ギター"
INPUT_FILE = "Gitarre-Überzug-ギター.wav"
MISSING_FILE = "fehlt-Übung-ギター.wav"
OUTPUT_FOLDER = "Gerendert-Übung-ギター"
BUNDLE_FOLDER = "Übung-ギター"
SETTINGS = ["--set", "poweR power=0", "--set", "drivetype=5", "--set", "predrive=-12", "--set", "highband=6"]
# The Unix locale whose charset Wine reads the command line in (UTF-8) and whose language sets the code page.
LOCALES = {"1252": ("de_DE", "UTF-8"), "932": ("ja_JP", "UTF-8")}
TIMEOUT = 600


class Programs:
    def __init__(self, options):
        self.runner = options.runner
        self.windows = bool(options.runner)
        self.environment = dict(os.environ)
        if options.code_page:
            language, charset = LOCALES[options.code_page]
            name = f"{language}.{charset}"
            options.locales.mkdir(parents=True, exist_ok=True)
            if not (options.locales / name).exists():
                # Compiled under another name and renamed, so that a run cut short leaves no half locale behind.
                partial = options.locales / f".{name}.{os.getpid()}"
                subprocess.run(["localedef", "-i", language, "-f", charset, str(partial)], check=True, capture_output=True)
                os.replace(partial, options.locales / name)
            self.environment.update(LOCPATH=str(options.locales), LANG=name, LC_ALL=name)

    def native(self, relative):
        """A path relative to the working folder as the program's own system writes it."""
        return str(PureWindowsPath(relative)) if self.windows else str(relative)

    def run(self, program, arguments, work):
        completed = subprocess.run(self.runner + [program] + arguments, cwd=work, env=self.environment,
                                   capture_output=True, timeout=TIMEOUT)
        # The programs write UTF-8 whatever the code page, and Windows ends lines with CR LF.
        text = [stream.decode("utf-8", "replace").replace("\r\n", "\n") for stream in (completed.stdout, completed.stderr)]
        return completed.returncode, text[0], text[1]

    def absolute(self, path):
        """How the program names an absolute path (Wine shows the Unix root as drive Z:)."""
        return "Z:" + str(PureWindowsPath(path)) if self.windows else str(path)


def write_input(path, rate=44100, seconds=0.5):
    """A 16-bit stereo chord, enough to drive both stages."""
    import math
    frames = bytearray()
    for i in range(int(rate * seconds)):
        t = i / rate
        left = 0.3 * math.sin(2 * math.pi * 110 * t) + 0.2 * math.sin(2 * math.pi * 1650 * t)
        right = 0.3 * math.sin(2 * math.pi * 165 * t) + 0.2 * math.sin(2 * math.pi * 4400 * t)
        for sample in (left, right):
            frames += int(sample * 32767).to_bytes(2, "little", signed=True)
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(2)
        file.setframerate(rate)
        file.writeframes(bytes(frames))


def check_renderer(programs, renderer, work, failures):
    write_input(work / INPUT_FOLDER / INPUT_FILE)
    shutil.copy(work / INPUT_FOLDER / INPUT_FILE, work / "ascii-input.wav")

    status, out, err = programs.run(renderer, SETTINGS + ["--output-dir", programs.native(OUTPUT_FOLDER),
                                                          programs.native(Path(INPUT_FOLDER) / INPUT_FILE)], work)
    print(f"renderer, non-ASCII names: exit {status}\n{out}{err}")
    rendered = work / OUTPUT_FOLDER / INPUT_FILE
    if status != 0 or not rendered.exists():
        failures.append(f"the renderer did not write {rendered} (exit {status}): {err.strip()}")
        return

    wrote = programs.absolute(rendered)
    if f"Wrote {wrote}\n" not in out:
        failures.append(f"the renderer did not name the file it wrote as {wrote!r}")

    status, out, err = programs.run(renderer, SETTINGS + ["--output", "ascii-output.wav", "ascii-input.wav"], work)
    if status != 0:
        failures.append(f"the renderer failed on ASCII names (exit {status}): {out.strip()}\n{err.strip()}")
    elif rendered.read_bytes() != (work / "ascii-output.wav").read_bytes():
        # The WAV writer stamps nothing into the file, so the same render gives the same bytes.
        failures.append("the render through non-ASCII names differs from the same render through ASCII names")

    missing = Path(INPUT_FOLDER) / MISSING_FILE
    status, out, err = programs.run(renderer, ["--output-dir", programs.native(OUTPUT_FOLDER), programs.native(missing)], work)
    print(f"renderer, missing input: exit {status}\n{out}{err}")
    expected = f"{programs.absolute(work / missing)}\" does not exist"
    if status != 1 or expected not in err:
        failures.append(f"a missing input was not named as {expected!r} (exit {status}): {err.strip()}")


def check_validator(programs, validator, bundles, work, failures):
    for index, bundle in enumerate(bundles):
        copy = Path(BUNDLE_FOLDER) / Path(bundle).name
        shutil.rmtree(work / copy, ignore_errors=True)
        shutil.copytree(bundle, work / copy)

        status, out, err = programs.run(validator, ["--check", "Identity", programs.native(copy)], work)
        print(f"validator, {copy}: exit {status}\n{out}{err}")
        loaded = re.search(r"^Loaded binary (.*)$", out, re.M)
        if status != 0:
            failures.append(f"the validator did not pass {copy} (exit {status}): {err.strip()}")
        elif loaded is None or not loaded.group(1).startswith(programs.absolute(work / copy)):
            failures.append(f"the validator did not load the binary inside {programs.absolute(work / copy)}: "
                            f"{loaded.group(1) if loaded else 'no Loaded binary line'}")
        if "Dims: " in out:
            failures.append(f"the validator's report on {copy} holds the plug-in's model summaries")

        # The summaries are still there for whoever asks; once is enough to show it.
        if index == 0:
            status, out, err = programs.run(validator, ["--verbose", "--check", "Identity", programs.native(copy)], work)
            if status != 0 or "Dims: " not in out:
                failures.append(f"--verbose did not show the plug-in's model summaries (exit {status})")


def check_code_page(programs, expected, work, failures):
    status, out, err = programs.run("reg", ["query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage", "/v", "ACP"], work)
    found = re.search(r"ACP\s+REG_SZ\s+(\d+)", out)
    if found is None or found.group(1) != expected:
        failures.append(f"Wine's ANSI code page is {found.group(1) if found else 'unknown'}, not {expected}: {out}{err}")
    else:
        print(f"Wine's ANSI code page: {found.group(1)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--renderer", required=True)
    parser.add_argument("--validator", required=True)
    parser.add_argument("--bundle", action="append", required=True)
    parser.add_argument("--code-page", choices=sorted(LOCALES))
    parser.add_argument("--locales", type=Path)
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()

    shutil.rmtree(options.work, ignore_errors=True)
    options.work.mkdir(parents=True)
    programs = Programs(options)
    failures = []

    if options.code_page:
        check_code_page(programs, options.code_page, options.work, failures)
    check_renderer(programs, options.renderer, options.work, failures)
    check_validator(programs, options.validator, options.bundle, options.work, failures)

    if failures:
        sys.exit("FAILED:\n  " + "\n  ".join(failures))
    print("every name reached the programs and came back as it was")


if __name__ == "__main__":
    main()
