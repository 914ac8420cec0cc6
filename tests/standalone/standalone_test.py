"""The Standalone program as a player runs it: through JACK when a JACK server runs, through ALSA when none does.

  jack STANDALONE RENDERER STATE OUTPUT_FOLDER
      On a JACK server of the test's own (the dummy driver), the Standalone, started with a saved state (STATE,
      a preset file) in its settings, chooses JACK by itself and registers exactly its four ports. A test signal
      played by Debian's sndfile-jackplay is patched into it with jack_connect, and jack_rec records the signal
      and the Standalone's output in the same cycles; the output must be what dirazozu2-render makes of the
      recorded signal with the same state. The server then stops, which the Standalone must outlive.
  alsa STANDALONE RENDERER STATE OUTPUT_FOLDER
      With no JACK server, the Standalone opens ALSA's default device, which a private ALSA configuration in the
      test's home makes a file plugin reading the test signal and writing what is played (a container has no
      sound card). Where the test may (root), it runs with the JACK library hidden from it, as on a system
      without JACK. What it played must be the renderer's output for the same signal and state.

Every run has a home folder of its own (settings, ALSA configuration, presets); run under xvfb-run, since the
Standalone opens its window. Run with Debian's Python.
"""
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import scipy.io.wavfile

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from jack_servers import end_server, end_with_this_process, server_name, take_turn  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "render"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "lv2"))
from compare_renders import test_signal  # noqa: E402
from jalv_test import read_channels  # noqa: E402  (jack_rec's recordings)

JACK_RATE = 48000
JACK_BLOCK = 256
CLIENT = "DirazozU2"
PORTS = ["in_left", "in_right", "out_left", "out_right"]
LEAD_SECONDS = 0.5  # silence the recorder takes before the player starts
# jack_rec records 32-bit integers, so the signal and what comes out must stay inside full scale.
SIGNAL_GAIN = 0.5
# The two run the same processor on the same samples; only the block lengths differ (JACK's 256 against the
# renderer's 512), so they agree to float rounding, far below this. JACK's dummy driver keeps time with the
# system's clock, and on a loaded machine a cycle now and then comes late: the recording then misses what the
# Standalone was given for a moment. So JACK's run is compared in windows of 0.1 s, nearly all of which must agree.
NULL_LIMIT_DB = -100.0
WINDOW_SECONDS = 0.1
ALSA_LEAD_SECONDS = 30.0
AGREEING_SHARE = 0.9


def juce_base64(data):
    """JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then 6-bit groups from the lowest bit up."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def private_home(output, state):
    """A home with the Standalone's settings (the state, the input not muted) and ALSA playing into nothing."""
    home = output / "home"
    shutil.rmtree(home, ignore_errors=True)
    (home / ".config").mkdir(parents=True)
    (home / ".config" / "DirazozU2.settings").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
        f'  <VALUE name="filterState" val="{juce_base64(Path(state).read_bytes())}"/>\n'
        '  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n')
    (home / ".asoundrc").write_text('pcm.!default { type null }\n')
    return home, dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                      XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"))


def render(renderer, state, source, output):
    done = subprocess.run([renderer, "--preset", str(state), "--float", "--output", str(output), str(source)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"the renderer failed:\n{done.stdout}{done.stderr}")
    return scipy.io.wavfile.read(output)[1].T.astype(np.float64)


def null_db(residual, reference):
    return 10 * np.log10(np.sum(residual ** 2) / np.sum(reference ** 2) + 1e-30)


def best_lag(played, rendered, lags):
    """The offset of the played signal against the rendered one among lags, and its residual."""
    scored = []
    for lag in lags:
        n = min(played.shape[1] - lag, rendered.shape[1])
        if n > 0 and lag >= 0:
            scored.append((null_db(played[:, lag:lag + n] - rendered[:, :n], rendered[:, :n]), lag))
    return min(scored)[1]


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
    return process.communicate()[0] if process.stdout else ""


class JackServer:
    """jackd with the dummy driver under a name of the tests' own, in its turn, so that parallel tests and a user's
    server never meet."""

    def __init__(self, folder):
        self.turn = take_turn()
        self.name = server_name()
        self.environment = dict(os.environ, JACK_DEFAULT_SERVER=self.name, JACK_NO_AUDIO_RESERVATION="1")
        self.log = open(folder / "jackd.log", "w")
        # Synchronous, with a long client timeout: a cycle that a loaded machine makes late is waited for rather
        # than lost (the dummy driver has no sound card whose clock would not wait).
        self.process = subprocess.Popen(["jackd", "--no-realtime", "--sync", "--timeout", "2000", "-n", self.name,
                                         "-d", "dummy", "-r", str(JACK_RATE), "-p", str(JACK_BLOCK)],
                                        stdout=self.log, stderr=subprocess.STDOUT, env=self.environment,
                                        preexec_fn=end_with_this_process)
        self.wait_for(lambda ports: "system:playback_1" in ports, "server's own ports")

    def run(self, *command, **options):
        # JACK 2 keeps a client's notification socket under its name alone, whatever its server: an example client
        # of the same name on another test's server at the same moment can make one attempt fail.
        for attempt in range(3):
            done = subprocess.run(list(command), env=self.environment, capture_output=True, text=True, **options)
            if done.returncode == 0:
                return done.stdout
            time.sleep(0.3)
        sys.exit(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")

    def ports(self, *options):
        return self.run("jack_lsp", *options)

    def wait_for(self, condition, what, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            listing = subprocess.run(["jack_lsp"], env=self.environment, capture_output=True, text=True).stdout
            if condition(listing.split("\n")):
                return
            if self.process.poll() is not None:
                self.log.flush()
                sys.exit(f"jackd ended ({self.process.returncode}) while the test waited for the {what}:\n"
                         f"{Path(self.log.name).read_text()}")
            time.sleep(0.2)
        sys.exit(f"no {what} on the JACK server within {seconds} s")

    def close(self):
        end_server(self.process)
        self.log.close()
        self.turn.close()
        # A client whose server went first (the Standalone's) is never closed, and leaves its semaphore behind.
        for left in Path("/dev/shm").glob(f"jack_sem.*_{self.name}_*"):
            left.unlink(missing_ok=True)


def jack(standalone, renderer, state, output):
    output.mkdir(parents=True, exist_ok=True)
    home, environment = private_home(output, state)
    signal = SIGNAL_GAIN * test_signal(JACK_RATE)
    scipy.io.wavfile.write(output / "signal.wav", JACK_RATE, signal)
    duration = LEAD_SECONDS + signal.shape[0] / JACK_RATE + 0.5

    server = JackServer(output)
    program = player = None
    try:
        environment["JACK_DEFAULT_SERVER"] = server.name
        program = subprocess.Popen([standalone], env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True)
        server.wait_for(lambda ports: f"{CLIENT}:out_right" in ports, "port of the Standalone")
        ours = sorted(p for p in server.ports().split("\n") if p.startswith(f"{CLIENT}:"))
        print(f"the Standalone's JACK ports: {', '.join(ours)}")
        details = server.ports("-p", "-t", f"{CLIENT}:")
        print(details.strip())
        if ours != sorted(f"{CLIENT}:{port}" for port in PORTS):
            sys.exit(f"the Standalone registered {ours}, not its four ports")
        for port in PORTS:
            flag = "input" if port.startswith("in_") else "output"
            block = details.split(f"{CLIENT}:{port}\n")[1].split(f"{CLIENT}:")[0]
            if flag not in block or "32 bit float mono audio" not in block:
                sys.exit(f"{CLIENT}:{port} is not a 32-bit float audio {flag}:\n{details}")

        player = subprocess.Popen(["sndfile-jackplay", "-w", str(output / "signal.wav")], env=server.environment,
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.wait_for(lambda ports: "jackplay:out_2" in ports, "port of the player")
        for source, destination in (("jackplay:out_1", "in_left"), ("jackplay:out_2", "in_right")):
            server.run("jack_connect", source, f"{CLIENT}:{destination}")
        print(server.ports("-c", f"{CLIENT}:in").strip())

        recorder = subprocess.Popen(["jack_rec", "-f", str(output / "recording.wav"), "-d", f"{duration:.2f}",
                                     "-b", "32", "jackplay:out_1", "jackplay:out_2", f"{CLIENT}:out_left",
                                     f"{CLIENT}:out_right"], env=server.environment, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        time.sleep(LEAD_SECONDS)
        player.stdin.write(b"\n")
        player.stdin.flush()
        recorder.wait(timeout=120)
    finally:
        # The server first, which its clients see go as a player's quitting JACK: a synchronous server would wait
        # out its timeout on a client that vanished before it.
        if player is not None:
            stop(player)
        server.close()
        time.sleep(1.0)
        survived = program is not None and program.poll() is None
        log = stop(program) if program is not None else ""
    (output / "standalone.log").write_text(log)
    if not survived:
        sys.exit(f"the Standalone did not outlive its JACK server (status {program.returncode}):\n{log}")

    recorded = read_channels(output / "recording.wav")
    source, played = recorded[:2], recorded[2:]
    if np.sqrt(np.mean(source ** 2)) < 1e-3:
        sys.exit("the test signal did not reach the recording")
    if np.sqrt(np.mean(played ** 2)) < 1e-3:
        sys.exit(f"nothing came out of the Standalone:\n{log}")
    scipy.io.wavfile.write(output / "recorded-signal.wav", JACK_RATE, source.T.astype(np.float32))
    rendered = render(renderer, state, output / "recorded-signal.wav", output / "rendered.wav")

    # The Standalone runs in the same cycle as the player and the recorder; a later place in JACK's graph would
    # show as a whole cycle's delay.
    lag = best_lag(played, rendered, [0, JACK_BLOCK, 2 * JACK_BLOCK])
    n = min(played.shape[1] - lag, rendered.shape[1])
    played, rendered = played[:, lag:lag + n], rendered[:, :n]
    start = int(LEAD_SECONDS * JACK_RATE * 0.5)
    window = int(WINDOW_SECONDS * JACK_RATE)
    depths = [null_db(played[:, i:i + window] - rendered[:, i:i + window], rendered[:, i:i + window])
              for i in range(start, n - window + 1, window) if np.sqrt(np.mean(rendered[:, i:i + window] ** 2)) > 1e-3]
    agreeing = sum(depth <= NULL_LIMIT_DB for depth in depths)
    print(f"JACK output against dirazozu2-render with the same state: offset {lag} samples, whole run "
          f"{null_db(played - rendered, rendered):.1f} dB, {agreeing} of {len(depths)} windows of "
          f"{WINDOW_SECONDS} s at most {NULL_LIMIT_DB} dB (median {np.median(depths):.1f} dB, "
          f"worst {max(depths):.1f} dB)")
    if agreeing < AGREEING_SHARE * len(depths):
        sys.exit("the Standalone's JACK output is not the renderer's")


def libjack_path():
    listing = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        if line.strip().startswith("libjack.so.0 ") and "x86-64" in line or "AArch64" in line:
            return os.path.realpath(line.split("=>")[1].strip())
    return None


def alsa(standalone, renderer, state, output):
    output.mkdir(parents=True, exist_ok=True)
    home, environment = private_home(output, state)
    rate = 44100  # what JUCE chooses for a device that takes every rate: the lowest from 44.1 kHz up
    signal = SIGNAL_GAIN * test_signal(rate)
    # The renderer is given a second of the same silence first, over which the processor's controls settle from
    # their defaults to the state's values, as the Standalone's do over its lead.
    scipy.io.wavfile.write(output / "signal.wav", rate, np.concatenate([np.zeros((rate, 2), np.float32), signal]))
    captured, played = output / "alsa-in.raw", output / "alsa-out.raw"
    # Neither plug-in keeps time: the device runs as fast as the processor does, reading the signal from one file
    # and writing what is played to another, which is then the whole exchange, sample for sample. Some seconds of
    # sound go by in the first milliseconds, while the processor still makes its responses for the rate and plays
    # silence, as it does for the first milliseconds of any device; the signal comes after a silence long enough
    # to outlast that on a slow machine too.
    lead = np.zeros((int(ALSA_LEAD_SECONDS * rate), 2), dtype=np.float32)
    captured.write_bytes(np.concatenate([lead, signal, lead[:rate]]).astype("<f4").tobytes())
    played.unlink(missing_ok=True)
    (home / ".asoundrc").write_text(f"""
pcm.!default {{ type asym playback.pcm "played" capture.pcm "captured" }}
pcm.played {{ type file slave.pcm "null" file "{played}" format "raw" }}
pcm.captured {{ type file slave.pcm "null" file "/dev/null" infile "{captured}" format "raw" }}
""")
    # No server of that name runs, whatever a user's machine runs.
    environment["JACK_DEFAULT_SERVER"] = f"dirazozu2-no-server-{os.getpid()}"

    command = [standalone]
    hidden = libjack_path() if os.geteuid() == 0 and shutil.which("unshare") else None
    if hidden is not None:
        probe = subprocess.run(["unshare", "-m", "true"], capture_output=True)
        hidden = hidden if probe.returncode == 0 else None
    if hidden is not None:
        # In a mount namespace of its own, the library's file is the null device: dlopen finds no library there.
        command = ["unshare", "-m", "sh", "-c", f'mount --bind /dev/null "{hidden}" && exec "$0"', standalone]
    print(f"JACK library: {'hidden (' + hidden + ')' if hidden else 'left in place (not root)'}")

    program = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    wanted = (lead.size + signal.size) * 4 + rate * 2 * 4
    maps = ""
    try:
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and program.poll() is None:
            if played.exists() and played.stat().st_size >= wanted:
                break
            time.sleep(0.2)
        # The program and whatever it runs under (the namespace's shell replaces itself by it): every process of
        # the tree is read, so that none is taken for another.
        pids, tree = [program.pid], []
        while pids:
            pid = pids.pop()
            tree.append(pid)
            pids += [int(child) for child in subprocess.run(["pgrep", "-P", str(pid)], capture_output=True,
                                                            text=True).stdout.split()]
        for pid in tree:
            try:
                maps += Path(f"/proc/{pid}/maps").read_text()
            except OSError:
                pass
    finally:
        log = stop(program)
    (output / "standalone.log").write_text(log)

    if not played.exists() or played.stat().st_size < wanted:
        sys.exit(f"the Standalone played {played.stat().st_size if played.exists() else 0} bytes through ALSA, "
                 f"not the {wanted} of the signal:\n{log}")
    if hidden is not None and "libjack" in maps:
        sys.exit("the Standalone loaded a JACK library that was hidden")
    if "libasound" not in maps:
        sys.exit("the Standalone's process holds no ALSA library")

    out = np.frombuffer(played.read_bytes(), dtype="<f4").reshape(-1, 2).T.astype(np.float64)
    rendered = render(renderer, state, output / "signal.wav", output / "rendered.wav")[:, rate:]
    # Where the signal is in what was played: the lead, and the device's own silence before its first block.
    size = 1 << int(np.ceil(np.log2(out.shape[1] + rendered.shape[1])))
    correlation = np.fft.irfft(np.fft.rfft(out[0], size) * np.conj(np.fft.rfft(rendered[0], size)), size)
    lag = int(np.argmax(correlation[: out.shape[1]]))
    n = rendered.shape[1]
    if lag + n > out.shape[1]:
        sys.exit(f"the signal is not all in what the Standalone played (it starts at sample {lag})")
    depth = null_db(out[:, lag:lag + n] - rendered, rendered)
    print(f"ALSA output ({played.stat().st_size} bytes at {rate} Hz) against dirazozu2-render with the same "
          f"state: offset {lag} samples, residual {depth:.1f} dB")
    if depth > NULL_LIMIT_DB:
        sys.exit("what the Standalone played through ALSA is not the renderer's output")


def main():
    mode, standalone, renderer, state, output = sys.argv[1:6]
    {"jack": jack, "alsa": alsa}[mode](standalone, renderer, Path(state), Path(output))


if __name__ == "__main__":
    main()
