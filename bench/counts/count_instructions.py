#!/usr/bin/python3
"""What the processing costs in instructions, counted exactly: the 64-bit ARM build under QEMU's user mode with
the counting plug-in of this folder (InstructionCount.c), the x86-64 build under Valgrind (Cachegrind counting
instructions only), for comparison. Counts, unlike QEMU's timings, say what a board's processor has to execute.

Each case renders 1 s and 11 s of the same signal through the renderer and through the LV2 (loaded by the small
lilv host, tests/arm64/LilvRender.cpp, as a pedal board's host loads it):

  per second of audio = (count of the 11 s render - count of the 1 s render) / 10, which leaves out start-up;
  start-up            = count of the 1 s render - one second of audio (loading the program and the plug-in,
                        reading the networks, preparing the responses, reading and writing the files);
  further instance    = what the LV2's 1 s render adds when the host first makes and activates another instance.

Cases: defaults (drive off, bands flat); drive on (MEDIUM, PreDrive -12 dB); drive on with both bands between
recorded responses (HighBand 4.5 dB, LowBand -7.5 dB); each in Standard and High quality, at 44.1, 48 and 96 kHz
in blocks of 64, 128 and 512. Before counting, the counters are checked on programs of known length (--check
does only that).

Usage: count_instructions.py [--arm64-build DIR] [--x86-64-build DIR] [--platforms arm64,x86-64]
                             [--programs renderer,lv2] [--rates 44100,48000,96000] [--blocks 64,128,512]
                             [--qualities standard,high] [--cases defaults,drive,bands] [--jobs N] [--check]
"""
import argparse
import concurrent.futures
import hashlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from scipy.io import wavfile

SOURCE = Path(__file__).resolve().parent
ROOT = SOURCE.parent.parent

CASES = {
    "defaults": [],
    "drive": ["poweR power=0", "drivetype=5", "predrive=-12"],
    "bands": ["poweR power=0", "drivetype=5", "predrive=-12", "highband=4.5", "lowband=-7.5"],
}
CASE_NAMES = {"defaults": "defaults (drive off, bands flat)", "drive": "drive on",
              "bands": "drive on, bands between responses"}
SHORT, LONG = 1.0, 11.0
# The known programs: ITERATIONS passes of a two-instruction loop and a fixed number of instructions around it,
# counted in their sources.
KNOWN_FIXED = {"arm64": 5, "x86-64": 4}
KNOWN_ITERATIONS = (1000, 1000000)


def say(text):
    print(text, flush=True)


def run(arguments, **options):
    completed = subprocess.run(arguments, capture_output=True, text=True, **options)
    if completed.returncode != 0:
        sys.exit(f"count_instructions: {' '.join(map(str, arguments))} failed ({completed.returncode}):\n"
                 f"{completed.stdout[-2000:]}{completed.stderr[-4000:]}")
    return completed


class Counter:
    """Runs a program of one platform and returns the instructions it executed."""

    def __init__(self, platform, work):
        self.platform, self.work = platform, work
        if platform == "arm64":
            header = run(["bash", str(ROOT / "scripts/qemu-plugin-header.sh")]).stdout.strip().splitlines()[-1]
            source = SOURCE / "InstructionCount.c"
            key = hashlib.sha256(source.read_bytes() + (Path(header) / "qemu-plugin.h").read_bytes()).hexdigest()[:12]
            self.plugin = Path(header) / f"libinstructioncount-{key}.so"
            if not self.plugin.exists():
                built = self.plugin.with_suffix(".building")
                run(["cc", "-shared", "-fPIC", "-O2", "-Wall", "-Wextra", "-Werror", "-fvisibility=hidden",
                     f"-I{header}", str(source), "-o", str(built)])
                built.rename(self.plugin)

    def count(self, command, name, environment=None):
        output = self.work / f"{name}.count"
        if self.platform == "arm64":
            arguments = ["qemu-aarch64", "-L", "/", "-plugin", f"{self.plugin},output={output}"] + command
        else:
            arguments = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--branch-sim=no",
                         f"--cachegrind-out-file={os.devnull}", f"--log-file={output}"] + command
        run(arguments, env=environment, timeout=3600)
        text = output.read_text()
        if self.platform == "arm64":
            return int(text.split()[0])
        for line in text.splitlines():
            if "I   refs:" in line or "I refs:" in line:
                return int(line.split(":")[1].replace(",", ""))
        sys.exit(f"count_instructions: no count in Valgrind's report {output}:\n{text}")

    def check(self):
        """Counts the known program at two lengths; both must come out exactly."""
        source = SOURCE / ("known_length_arm64.S" if self.platform == "arm64" else "known_length_x86_64.S")
        compiler = "aarch64-linux-gnu-gcc" if self.platform == "arm64" else "cc"
        results = []
        for iterations in KNOWN_ITERATIONS:
            program = self.work / f"known-{self.platform}-{iterations}"
            run([compiler, "-nostdlib", "-static", f"-DITERATIONS={iterations}", "-o", str(program), str(source)])
            expected = 2 * iterations + KNOWN_FIXED[self.platform]
            counted = self.count([str(program)], program.name)
            results.append((iterations, expected, counted))
        return results


def test_signal(rate, seconds):
    """A decaying chord over a sweep, with noise bursts: every part of both stages has work."""
    t = np.arange(int(seconds * rate)) / rate
    rng = np.random.default_rng(7)
    period = t % 2.0
    chord = sum(0.2 * np.sin(2 * np.pi * f * t) for f in (82.4, 123.5, 164.8, 246.9)) * np.exp(-1.5 * period)
    sweep = 0.15 * np.sin(2 * np.pi * 40.0 * (200.0 ** (period / 2.0) - 1) * 2.0 / np.log(200.0))
    bursts = 0.1 * rng.standard_normal(t.size) * (np.sin(2 * np.pi * 0.7 * t) > 0.8)
    left = chord + sweep + bursts
    right = 0.8 * chord - sweep + bursts[::-1]
    return np.stack([left, right], axis=1).astype(np.float32)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arm64-build", default=str(ROOT / "build-arm64"))
    parser.add_argument("--x86-64-build", default=str(ROOT / "build"))
    parser.add_argument("--platforms", default="arm64,x86-64")
    parser.add_argument("--programs", default="renderer,lv2")
    parser.add_argument("--rates", default="44100,48000,96000")
    parser.add_argument("--start-up-rates", default="22050,44100,48000,88200,96000,176400,192000",
                        help="the rates of the LV2's first and further instance")
    parser.add_argument("--blocks", default="64,128,512")
    parser.add_argument("--qualities", default="standard,high")
    parser.add_argument("--cases", default="defaults,drive,bands")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--check", action="store_true", help="only check the counters on the known programs")
    options = parser.parse_args()

    platforms = options.platforms.split(",")
    work = Path(tempfile.mkdtemp(prefix="dirazozu2-counts-"))
    # The plug-in must not read or write the user's settings and presets.
    home = work / "home"
    environment = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_DATA_HOME=str(home / ".local/share"))
    environment.pop("DISPLAY", None)

    counters = {}
    failed = False
    for platform in platforms:
        counters[platform] = Counter(platform, work)
        for iterations, expected, counted in counters[platform].check():
            verdict = "exact" if counted == expected else "WRONG"
            failed = failed or counted != expected
            say(f"{platform}: known program of {iterations} iterations: {counted} instructions counted, "
                f"{expected} executed: {verdict}")
    if failed:
        sys.exit("count_instructions: a counter is not exact")
    if options.check:
        return

    builds = {"arm64": Path(options.arm64_build), "x86-64": Path(options.x86_64_build)}
    lv2_hosts = {"arm64": "tests/arm64/dirazozu2-lilv-render", "x86-64": "bench/dirazozu2-lilv-render"}

    def command(platform, program, settings, quality, block, source, output, instances=1):
        build = builds[platform]
        if program == "renderer":
            arguments = [str(build / "src/render/dirazozu2-render"), "--block-size", str(block)]
        else:
            arguments = [str(build / lv2_hosts[platform]), "--block", str(block), "--bundle",
                         str(build / "DirazozU2_artefacts/Release/LV2/DirazozU2.lv2"), "--instances", str(instances)]
        for setting in settings:
            arguments += ["--set", setting]
        return arguments + ["--quality", quality, "--float", "--output", str(output), str(source)]

    rates = [int(r) for r in options.rates.split(",")]
    start_up_rates = [int(r) for r in options.start_up_rates.split(",")]
    sources = {}
    for rate in sorted(set(rates + start_up_rates)):
        for seconds in (SHORT, LONG):
            sources[rate, seconds] = work / f"input-{rate}-{seconds:g}s.wav"
            wavfile.write(sources[rate, seconds], rate, test_signal(rate, seconds))

    jobs = {}
    programs = options.programs.split(",")
    cases = options.cases.split(",")
    qualities = options.qualities.split(",")
    blocks = [int(b) for b in options.blocks.split(",")]
    for platform in platforms:
        for program in programs:
            for case in cases:
                for quality in qualities:
                    for rate in rates:
                        for block in blocks:
                            for seconds in (SHORT, LONG):
                                jobs[platform, program, case, quality, rate, block, seconds, 1] = None
            # The first and a further instance, at every rate a host may choose: defaults, blocks of 128 (a pedal
            # host's usual period).
            if program == "lv2":
                for rate in start_up_rates:
                    for seconds, instances in ((SHORT, 1), (LONG, 1), (SHORT, 2)):
                        jobs[platform, program, "defaults", "standard", rate, 128, seconds, instances] = None

    def count(key):
        platform, program, case, quality, rate, block, seconds, instances = key
        name = "-".join(str(part) for part in key)
        arguments = command(platform, program, CASES[case], quality, block, sources[rate, seconds],
                            work / f"{name}.wav", instances)
        return key, counters[platform].count(arguments, name, environment)

    say(f"counting {len(jobs)} runs, {options.jobs} at a time")
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for key, value in pool.map(count, list(jobs)):
            jobs[key] = value

    def per_second(platform, program, case, quality, rate, block):
        long_count = jobs[platform, program, case, quality, rate, block, LONG, 1]
        short_count = jobs[platform, program, case, quality, rate, block, SHORT, 1]
        return (long_count - short_count) / (LONG - SHORT)

    for platform in platforms:
        for program in programs:
            say(f"\n{platform} {program}: instructions per second of audio (M), and start-up (M)")
            say("| case | quality | rate | " + " | ".join(f"blocks of {b}" for b in blocks)
                + " | 64 / 512 | start-up |")
            say("|---|---|---|" + "---|" * len(blocks) + "---|---|")
            for case in cases:
                for quality in qualities:
                    for rate in rates:
                        values = {b: per_second(platform, program, case, quality, rate, b) for b in blocks}
                        ratio = f"{values[64] / values[512]:.2f}" if 64 in values and 512 in values else "-"
                        startup = (jobs[platform, program, case, quality, rate, blocks[-1], SHORT, 1]
                                   - values[blocks[-1]])
                        say(f"| {CASE_NAMES[case]} | {quality} | {rate / 1000:g} kHz | "
                            + " | ".join(f"{values[b] / 1e6:.1f}" for b in blocks)
                            + f" | {ratio} | {startup / 1e6:.0f} |")
            if program == "lv2":
                say(f"\n{platform} lv2: start-up of the first instance and of a further one (M instructions; "
                    "defaults, blocks of 128)")
                say("| rate | first instance | further instance | first / first at 44.1 kHz |")
                say("|---|---|---|---|")
                first_at, further_at = {}, {}
                for rate in start_up_rates:
                    one = jobs[platform, program, "defaults", "standard", rate, 128, SHORT, 1]
                    two = jobs[platform, program, "defaults", "standard", rate, 128, SHORT, 2]
                    eleven = jobs[platform, program, "defaults", "standard", rate, 128, LONG, 1]
                    first_at[rate] = one - (eleven - one) / (LONG - SHORT)
                    further_at[rate] = two - one
                base = first_at.get(44100)
                for rate in start_up_rates:
                    relative = f"{first_at[rate] / base:.2f}" if base else "-"
                    say(f"| {rate / 1000:g} kHz | {first_at[rate] / 1e6:.0f} | {further_at[rate] / 1e6:.0f} | {relative} |")


if __name__ == "__main__":
    main()
