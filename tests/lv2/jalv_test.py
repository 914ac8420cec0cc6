"""The LV2 in jalv, Debian's LV2 host for JACK, on a JACK server of the test's own with the dummy driver.

  controls BUNDLE_FOLDER URI OUTPUT_FOLDER
      The console jalv runs the plug-in with controls set on its command line (High quality, PostGain -12 dB, the
      high band up) on a sine from JACK's example client, recorded beside the plug-in's output. The output must be
      what lv2apply makes of the recorded sine with the same controls: delayed by High's latency, 12 dB down.
  editor BUNDLE_FOLDER URI REFERENCE_PNG OUTPUT_FOLDER
      jalv's GTK front end shows the plug-in's own editor, which must draw as the Linux editor's picture does.
  presets BUNDLE_FOLDER URI PRESET_FILE SCRIPT OUTPUT_FOLDER
      A preset file of the plug-in's own, made into an LV2 preset bundle by SCRIPT (scripts/lv2-presets.py), is
      listed by jalv under the file's name, and loading it (as jalv starts) sets every control to the file's
      values; the preset file taken back out of the bundle is the same file.

Only the built bundle is on LV2_PATH, so no installed copy can stand in for it. Run with Debian's Python.
"""
import os
import re
import subprocess
import sys
import time
import wave
from pathlib import Path

import numpy as np
import scipy.io.wavfile

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from jack_servers import end_server, end_with_this_process, server_name, take_turn  # noqa: E402

RATE = 48000
CONTROLS = {"quality": 1, "postgain": -12, "highband": 6}
# jalv had been running the plug-in before the recording began, lv2apply starts afresh on the recording: the two
# agree once the start has died away (the high-pass and the high band's response). Quantised to 32 bits by
# jack_rec, they then agree to some 130 dB; a control jalv ignored leaves them 20 dB or less apart. JACK's dummy
# driver keeps time with the system's clock, and on a loaded machine a cycle now and then comes late and the sine
# client skips: the recording then no longer holds what the plug-in was given, for a moment. So the two are
# compared in windows of 0.1 s, nearly all of which must agree.
SETTLED_SECONDS = 0.5
NULL_LIMIT_DB = -80.0
WINDOW_SECONDS = 0.1
AGREEING_SHARE = 0.8
CLIENT = "dirazozu2"


class JackServer:
    """jackd with the dummy driver under a name of the tests' own, in its turn, so that parallel tests and a user's
    server never meet."""

    def __init__(self, folder):
        self.turn = take_turn()
        self.name = server_name()
        self.environment = dict(os.environ, JACK_DEFAULT_SERVER=self.name, JACK_NO_AUDIO_RESERVATION="1")
        self.log = open(folder / "jackd.log", "w")
        # Synchronous: each cycle waits for every client, so that a client running late on a loaded machine delays
        # the cycle rather than leave the next client a buffer from the cycle before.
        self.process = subprocess.Popen(["jackd", "--no-realtime", "--sync", "-n", self.name, "-d", "dummy", "-r",
                                         str(RATE), "-p", "256"], stdout=self.log, stderr=subprocess.STDOUT,
                                        env=self.environment, preexec_fn=end_with_this_process)
        if subprocess.run(["jack_wait", "-w", "-t", "20"], env=self.environment, capture_output=True).returncode:
            self.log.flush()
            sys.exit(f"the JACK server did not answer within 20 s:\n{Path(self.log.name).read_text()}")

    def run(self, *command, **options):
        return subprocess.run(list(command), env=self.environment, check=True, capture_output=True, text=True,
                              **options)

    def wait_for_port(self, port, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if port in self.run("jack_lsp").stdout.split("\n"):
                return
            time.sleep(0.2)
        sys.exit(f"no JACK port {port}")

    def close(self):
        end_server(self.process)
        self.log.close()
        self.turn.close()


def only_our_bundle(bundle, environment):
    return dict(environment, LV2_PATH=str(Path(bundle).resolve().parent))


def read_channels(path):
    with wave.open(str(path)) as recording:
        frames = recording.readframes(recording.getnframes())
        width, channels = recording.getsampwidth(), recording.getnchannels()
    kind = {2: np.int16, 4: np.int32}[width]
    return np.frombuffer(frames, dtype=kind).reshape(-1, channels).T.astype(np.float64) / 2.0 ** (8 * width - 1)


def write_float_wav(path, channels):
    """32-bit float WAV, which wave cannot write: the header by hand."""
    data = np.ascontiguousarray(np.asarray(channels, dtype="<f4").T).tobytes()
    count = len(channels)
    header = (b"RIFF" + (36 + len(data)).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
              + (3).to_bytes(2, "little") + count.to_bytes(2, "little") + RATE.to_bytes(4, "little")
              + (RATE * 4 * count).to_bytes(4, "little") + (4 * count).to_bytes(2, "little")
              + (32).to_bytes(2, "little") + b"data" + len(data).to_bytes(4, "little"))
    Path(path).write_bytes(header + data)


def controls(bundle, uri, output):
    output.mkdir(parents=True, exist_ok=True)
    server = JackServer(output)
    jalv = None
    settings = [argument for symbol, value in CONTROLS.items() for argument in ("-c", f"{symbol}={value}")]
    try:
        environment = only_our_bundle(bundle, server.environment)
        jalv = subprocess.Popen(["jalv", "-x", "-n", CLIENT, *settings, uri], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment)
        server.wait_for_port(f"{CLIENT}:audio_in_1")
        sine = subprocess.Popen(["jack_simple_client"], env=server.environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            server.wait_for_port("jack_simple_client:output1")
            for channel in (1, 2):
                server.run("jack_connect", f"jack_simple_client:output{channel}", f"{CLIENT}:audio_in_{channel}")
            time.sleep(0.5)
            recording = output / "jalv.wav"
            server.run("jack_rec", "-f", str(recording), "-d", "2", "-b", "32", "jack_simple_client:output1",
                       "jack_simple_client:output2", f"{CLIENT}:audio_out_1", f"{CLIENT}:audio_out_2", timeout=60)
        finally:
            sine.terminate()
        jalv.terminate()
        log, _ = jalv.communicate(timeout=30)
    finally:
        if jalv is not None and jalv.poll() is None:
            jalv.kill()
        server.close()
    (output / "jalv.log").write_text(log)

    recorded = read_channels(recording)
    source, through_jalv = recorded[:2], recorded[2:]
    if np.sqrt(np.mean(source ** 2)) < 1e-3:
        sys.exit("the sine did not reach the recording")

    write_float_wav(output / "source.wav", source)
    lv2apply = ["lv2apply", "-i", str(output / "source.wav"), "-o", str(output / "lv2apply.wav")]
    for symbol, value in CONTROLS.items():
        lv2apply += ["-c", symbol, str(value)]
    subprocess.run(lv2apply + [uri], env=only_our_bundle(bundle, os.environ), check=True, capture_output=True)
    _, applied = scipy.io.wavfile.read(output / "lv2apply.wav")
    applied = applied.T.astype(np.float64)

    window = int(RATE * WINDOW_SECONDS)
    depths = []
    for start in range(int(RATE * SETTLED_SECONDS), source.shape[1] - window + 1, window):
        part = slice(start, start + window)
        residual = through_jalv[:, part] - applied[:, part]
        depths.append(10 * np.log10(np.sum(residual ** 2) / np.sum(applied[:, part] ** 2) + 1e-30))
    agreeing = sum(depth <= NULL_LIMIT_DB for depth in depths)
    level = 20 * np.log10(np.sqrt(np.mean(through_jalv ** 2)) / np.sqrt(np.mean(source ** 2)))
    print(f"jalv's output against lv2apply's with {CONTROLS}: {agreeing} of {len(depths)} windows at most "
          f"{NULL_LIMIT_DB} dB apart (median {np.median(depths):.1f} dB); output {level:.2f} dB against the sine")
    if agreeing < AGREEING_SHARE * len(depths):
        sys.exit(f"jalv's output is not lv2apply's with the same controls:\n{log}")


def editor(bundle, uri, reference, output):
    from editor_on_screen import judge_editor_of

    output.mkdir(parents=True, exist_ok=True)
    server = JackServer(output)
    try:
        environment = only_our_bundle(bundle, server.environment)
        judge_editor_of(Path(reference), output, ["jalv.gtk3", "-x", "-n", CLIENT, uri], environment=environment)
    finally:
        server.close()


def console_commands(bundle_path, uri, commands, output, options=()):
    """Runs the console jalv, feeds it commands one at a time, and gives back what it printed."""
    server = JackServer(output)
    try:
        jalv = subprocess.Popen(["jalv", "-x", "-n", CLIENT, *options, uri], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True,
                                env=dict(server.environment, LV2_PATH=bundle_path))
        server.wait_for_port(f"{CLIENT}:audio_in_1")
        for command in commands:
            jalv.stdin.write(command + "\n")
            jalv.stdin.flush()
            time.sleep(1)
        jalv.terminate()
        log, _ = jalv.communicate(timeout=30)
    finally:
        server.close()
    return log


def presets(bundle, uri, preset_file, script, output):
    output.mkdir(parents=True, exist_ok=True)
    converted = output / "lv2" / "DirazozU2-presets.lv2"
    subprocess.run([sys.executable, script, "to-lv2", preset_file, "--into", str(converted)], check=True)
    subprocess.run([sys.executable, script, "to-rcp", str(next(converted.glob("[!m]*.ttl"))),
                    str(output / "back.rcp")], check=True)
    if Path(preset_file).read_bytes() != (output / "back.rcp").read_bytes():
        sys.exit("the preset file taken back out of the LV2 preset is not the same file")

    # LV2's own checker, on the preset bundle with the plug-in's description it refers to.
    vocabularies = Path(__file__).resolve().parent / "external-vocabularies.ttl"
    checked = subprocess.run(["lv2_validate", str(vocabularies), *map(str, Path(bundle).glob("*.ttl")),
                              *map(str, converted.glob("*.ttl"))], capture_output=True, text=True)
    if "Found 0 errors" not in checked.stdout + checked.stderr:
        sys.exit(f"the preset bundle does not meet LV2's schemas:\n{checked.stdout}{checked.stderr}")

    name = Path(preset_file).stem
    preset_uri = next(converted.glob("[!m]*.ttl")).resolve().as_uri()
    bundles = f"{Path(bundle).resolve().parent}:{converted.parent}"
    listing = console_commands(bundles, uri, ["presets"], output)
    (output / "jalv-presets.log").write_text(listing)
    if f"{preset_uri} ({name})" not in listing:
        sys.exit(f"jalv does not list the preset {name}:\n{listing}")
    # Loaded as jalv starts. Its preset command would load it too, but jalv 1.6 hands the port values of a plug-in
    # that restores beside run() (state:threadSafeRestore) to the running plug-in through the ring buffer it reads
    # only when it shows a plug-in UI: the console jalv, which shows none, then keeps its old values on show while
    # the plug-in holds the preset.
    preset_path = next(converted.glob("[!m]*.ttl"))
    log = console_commands(bundles, uri, ["controls"], output, ["-l", str(preset_path)])
    (output / "jalv.log").write_text(log)
    # The controls as the last command printed them, after the prompt that came before it.
    shown = dict(re.findall(r"^(?:> )?(\w+) = ([-0-9.]+)$", log.split("> ")[-2], re.MULTILINE))
    expected = {"drivetype": 6.0, "highband": -4.5, "lowband": 7.25, "postgain": -3.2, "power": 0.0,
                "predrive": -12.125, "quality": 0.0}
    wrong = {symbol: shown.get(symbol) for symbol, value in expected.items()
             if symbol not in shown or abs(float(shown[symbol]) - value) > 1e-4}
    if wrong:
        sys.exit(f"after loading the preset jalv shows {wrong}, expected {expected}:\n{log}")
    print(f"jalv loaded {name}: {shown}")


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "controls" and len(sys.argv) == 5:
        controls(sys.argv[2], sys.argv[3], Path(sys.argv[4]))
    elif mode == "editor" and len(sys.argv) == 6:
        editor(sys.argv[2], sys.argv[3], sys.argv[4], Path(sys.argv[5]))
    elif mode == "presets" and len(sys.argv) == 7:
        presets(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], Path(sys.argv[6]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
