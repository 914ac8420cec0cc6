"""The x86-64 build run inside a real Debian 11 userland (glibc 2.31, GCC 10's C++ runtime), made from Debian's
archive by scripts/debian11-root.sh and entered through scripts/debian11-run.sh, as a user of Debian 11, Ubuntu
20.04 or their kin would run it.

  validator ROOT_FOLDER VALIDATOR BUNDLE... WORK_FOLDER
      The validator runs every check on each bundle there, with Debian 11's X server for the editor's checks.
  standalone ROOT_FOLDER STANDALONE REFERENCE_PNG WORK_FOLDER
      The Standalone starts there on Debian 11's X server and draws its editor as the Linux editor's picture.
  package ROOT_FOLDER PACKAGE_FOLDER URI WORK_FOLDER
      The Debian package (the one the package tests made from what was built) installs there with dpkg alone, its
      dependencies met by Debian 11's own packages; the Standalone it installs starts, its LV2 is found in
      /usr/lib/lv2 and renders through Debian 11's lv2apply, and the package removes cleanly.
  foreign-runtime ROOT_FOLDER HOST_SOURCE BUNDLE PROBE URI WORK_FOLDER
      A host compiled there with Debian 11's g++ runs the plug-in and has the probe linked as the plug-in is throw
      and catch inside itself (tests/debian11/foreign_runtime_host.cpp); none of the plug-in's or the probe's
      symbols binds to that host's C++ runtime or libgcc, and the host binds to their entry points alone
      (LD_DEBUG=bindings).

Run as root, with Debian's Python.
"""
import os
import subprocess
import sys
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
RUN = REPOSITORY / "scripts" / "debian11-run.sh"
sys.path.insert(0, str(REPOSITORY / "tests" / "support"))


def in_root(folder, command, binds=(), environment=(), **options):
    """The command as debian11-run.sh runs it, with the given folders bound in."""
    words = ["/bin/bash", str(RUN), str(folder)]
    for bind in binds:
        words += ["--bind", str(bind)]
    for setting in environment:
        words += ["--env", setting]
    return words + ["--", *map(str, command)]


def run(words, **options):
    completed = subprocess.run(words, capture_output=True, text=True, **options)
    return completed.returncode, completed.stdout + completed.stderr


class Debian11Display:
    """Debian 11's own Xvfb, in a run of the userland of its own; this machine reaches it by its abstract socket."""

    def __init__(self, folder, work):
        self.number = 90 + os.getpid() % 400
        self.name = f":{self.number}"
        self.log = open(work / "xvfb.log", "w")
        self.process = subprocess.Popen(in_root(folder, ["Xvfb", self.name, "-screen", "0", "1280x1024x24",
                                                         "-nolisten", "tcp"]),
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True).returncode == 0:
                return
            time.sleep(0.2)
        self.close()
        sys.exit(f"Debian 11's Xvfb did not start on {self.name} (see {work / 'xvfb.log'})")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


def validator(folder, program, bundles, work):
    work.mkdir(parents=True, exist_ok=True)
    display = Debian11Display(folder, work)
    failed = []
    try:
        for bundle in bundles:
            status, output = run(in_root(folder, [program, bundle], binds=[Path(program).parents[3], work],
                                         environment=[f"DISPLAY={display.name}", "HOME=/tmp/home"]), timeout=900)
            print(output)
            if status != 0 or "0 failed" not in output:
                failed.append(bundle)
    finally:
        display.close()
    if failed:
        sys.exit(f"the validator failed inside Debian 11 on {', '.join(map(str, failed))}")


def standalone(folder, program, reference, work):
    from editor_on_screen import judge_editor_of

    work.mkdir(parents=True, exist_ok=True)
    display = Debian11Display(folder, work)
    try:
        os.environ["DISPLAY"] = display.name
        judge_editor_of(Path(reference), work, in_root(folder, [program], binds=[Path(program).parent],
                                                       environment=[f"DISPLAY={display.name}", "HOME=/tmp/home"]))
    finally:
        display.close()


def package(folder, packages, uri, work):
    work.mkdir(parents=True, exist_ok=True)
    work = work.resolve()
    debs = sorted(Path(packages).resolve().glob("*.deb"))
    if len(debs) != 1:
        sys.exit(f"no single Debian package in {packages}")
    deb = debs[0]
    import numpy as np
    from scipy.io import wavfile
    t = np.arange(24000) / 48000.0
    wavfile.write(work / "in.wav", 48000, np.stack([0.5 * np.sin(2 * np.pi * 220 * t)] * 2, axis=1).astype(np.float32))
    script = f"""set -e
dpkg -i {deb}
dpkg -s dirazozu2 | grep -E '^(Status|Depends):'
test -f /usr/lib/lv2/DirazozU2.lv2/libDirazozU2.so
dirazozu2 --version
lv2ls | grep -Fx '{uri}'
unset LV2_PATH
lv2apply -i {work}/in.wav -o {work}/out.wav -c postgain -6 '{uri}'
dpkg -r dirazozu2
test ! -e /usr/lib/lv2/DirazozU2.lv2
test ! -e /usr/bin/dirazozu2-render
echo removed
"""
    status, output = run(in_root(folder, ["/bin/sh", "-c", script], binds=[Path(deb).parent, work]), timeout=600)
    print(output)
    if status != 0 or not output.rstrip().endswith("removed"):
        sys.exit("the package did not install, load and remove inside Debian 11")
    _, applied = wavfile.read(work / "out.wav")
    # Past the first quarter second, where the high-pass filter settles; it takes 0.04 dB off a 220 Hz tone.
    steady = applied[len(applied) // 2:].astype(np.float64)
    level = 20 * np.log10(np.sqrt(np.mean(steady ** 2)) / (0.5 / np.sqrt(2)))
    print(f"the installed LV2 through lv2apply: output {level:.2f} dB against the input")
    if abs(level + 6.0) > 0.1:
        sys.exit("the installed LV2 did not apply its output level")


def foreign_runtime(folder, source, bundle, probe, uri, work):
    work.mkdir(parents=True, exist_ok=True)
    source = Path(source).resolve()
    host = work.resolve() / "foreign_runtime_host"
    status, output = run(in_root(folder, ["g++", "-O2", "-std=c++17", "-I/usr/include/lilv-0", "-o", host, source,
                                          "-llilv-0", "-ldl"], binds=[source.parent, work]), timeout=300)
    if status != 0:
        sys.exit(f"Debian 11's g++ could not build the host:\n{output}")
    print(run(in_root(folder, ["g++", "--version"]))[1].splitlines()[0])

    bundle, probe = Path(bundle).resolve(), Path(probe).resolve()
    status, output = run(in_root(folder, [host, uri, probe], binds=[bundle.parent, probe.parent, work],
                                 environment=[f"LV2_PATH={bundle.parent}", "LD_DEBUG=bindings",
                                              f"LD_DEBUG_OUTPUT={work.resolve()}/bindings"]), timeout=300)
    print("\n".join(line for line in output.splitlines() if not line.startswith(("Layer", "  ", "# "))))
    if status != 0 or not output.rstrip().endswith("done"):
        sys.exit("the host built with Debian 11's C++ runtime could not run the plug-in and the probe")

    bindings = "".join(path.read_text() for path in work.glob("bindings.*")).splitlines()
    failures = []
    for binary, entry_points in ((bundle / "libDirazozU2.so", {"lv2_descriptor"}), (probe, {"dirazozu2_probe_exceptions"})):
        own = [line for line in bindings if f"binding file {binary} " in line]
        to_runtime = [line.strip() for line in own if "libstdc++" in line or "libgcc_s" in line]
        into = {line.rsplit("`", 1)[-1].rstrip("'") for line in bindings
                if f" to {binary} " in line and f"binding file {binary} " not in line}
        print(f"{binary.name}: {len(own)} bindings of its own, {len(to_runtime)} to the host's C++ runtime or libgcc; "
              f"the host bound to {sorted(into)}")
        if not own:
            failures.append(f"LD_DEBUG recorded no bindings of {binary.name}")
        failures += [f"{binary.name} binds to the host's runtime: {line}" for line in to_runtime[:20]]
        if into - entry_points:
            failures.append(f"the host bound to {sorted(into - entry_points)} of {binary.name}")
    if failures:
        sys.exit("\n".join(failures))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "validator":
        validator(Path(arguments[0]), arguments[1], arguments[2:-1], Path(arguments[-1]))
    elif command == "standalone":
        standalone(Path(arguments[0]), arguments[1], arguments[2], Path(arguments[3]))
    elif command == "package":
        package(Path(arguments[0]), arguments[1], arguments[2], Path(arguments[3]))
    elif command == "foreign-runtime":
        foreign_runtime(Path(arguments[0]), arguments[1], arguments[2], arguments[3], arguments[4], Path(arguments[5]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
