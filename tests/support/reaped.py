"""Runs a command and, once it has ended, ends whatever it left running.

  reaped.py COMMAND [ARG ...]

The command runs in a session of its own with its output in a file, which is printed when it ends; its exit status
is this script's. A process the command started and left behind (in its session) is killed then, and cannot keep
CTest waiting for the end of the test's output. Under the thread sanitizer that happens: JUCE's X11 windowing forks
/usr/bin/gsettings to read the desktop's scale, and GCC 12's sanitizer does not take every lock of its own across
a fork, so a child forked while another thread held one never gets to run gsettings.
"""
import os
import signal
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            status = process.wait()
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        output.seek(0)
        sys.stdout.buffer.write(output.read())
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
