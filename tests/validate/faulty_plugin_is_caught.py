"""The validator must fail a plug-in that allocates, locks and writes a file in its audio callback.

The faulty test plug-in (tests/validate/faulty-plugin) makes one call of each forbidden class in every callback,
from its own process function. The validator's processing check must fail, with a line for each class that names
that function as the site, and say how to repeat the check alone; nothing may be reported as not observed. The
plug-in's log file proves its callback really ran its faults while the validator watched. The bundle is loaded
from a folder named in German and Japanese, where the validator must still name the sites.

Usage: faulty_plugin_is_caught.py --work FOLDER VALIDATOR BUNDLE -- [RUNNER ...]
(the runner, when given, starts the validator: scripts/wine-run.sh for the Windows build)
"""
import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

CHECK = "ProcessingMatrix"
CLASSES = ("heap calls", "mutex locks", "read/write system calls")
SITE = "FaultyEffect::process"
LOG = "faulty-plugin.log"
BUNDLE_FOLDER = "Übung-ギター"


def check_block(output, check):
    """The lines between a check's start and its verdict, the verdict line, and what follows it."""
    match = re.search(rf"^\[ RUN  \] {check}\n(.*?)^(\[ (?:OK|FAIL) +\] {check}[^\n]*)\n(.*)", output, re.S | re.M)
    return (match.group(1), match.group(2), match.group(3)) if match else (None, None, None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("validator")
    parser.add_argument("bundle")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()

    # The plug-in writes its log into the folder it is started from. The bundle is copied into a folder named in
    # German and Japanese, so that its call sites are named from a binary there.
    shutil.rmtree(options.work, ignore_errors=True)
    bundle = options.work / BUNDLE_FOLDER / Path(options.bundle).name
    shutil.copytree(options.bundle, bundle)
    command = options.runner + [options.validator, "--check", CHECK, str(bundle)]
    completed = subprocess.run(command, cwd=options.work, capture_output=True, text=True, timeout=500)
    output = completed.stdout + completed.stderr
    print(output)

    failures = []
    if completed.returncode != 1:
        failures.append(f"the validator exited with {completed.returncode}, not 1 (a failed check)")

    body, verdict, after = check_block(completed.stdout, CHECK)
    if body is None:
        failures.append(f"no verdict of {CHECK} in the report")
    else:
        if not verdict.startswith(f"[ FAIL ] {CHECK}"):
            failures.append(f"{CHECK} did not fail: {verdict}")
        for kind in CLASSES:
            pattern = rf"FAILED: \d+ {re.escape(kind)} inside the audio callback from [^\n]*{re.escape(SITE)}"
            if not re.search(pattern, body):
                failures.append(f"{CHECK} reports no {kind} made by {SITE}")
        if not re.match(rf"  reproduce: .*--check {CHECK}$", after.split("\n", 1)[0]):
            failures.append(f"{CHECK} failed without the command that repeats it")

    for unseen in ("NOT OBSERVED", "NOT AVAILABLE", "could not observe"):
        if unseen in output:
            failures.append(f"the report says {unseen!r}")

    log = options.work / LOG
    if not log.exists() or log.stat().st_size == 0:
        failures.append(f"the plug-in wrote no {LOG}: its callback never ran its faults")

    if failures:
        sys.exit("FAILED:\n  " + "\n  ".join(failures) + "\ncommand: " + " ".join(command))
    print(f"the validator caught every class of call in {CHECK}")


if __name__ == "__main__":
    main()
