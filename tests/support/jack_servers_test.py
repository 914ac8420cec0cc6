"""Servers of the tests that end without leaving JACK's registry of servers never use its room up.

JACK keeps a killed server's entry until a server of the same name starts; the registry has room for eight. Here
a server under a name of the kind the tests once took (one per test process) is killed and must be freed by the
next server_name(), and then more servers than the registry has room for are killed one after another, each
started under the name server_name() gives, and one more must still start.
"""
import os
import signal
import subprocess
import sys
import time

import jack_servers
from jack_servers import MAX_SERVERS, end_server, end_with_this_process, registered_servers, server_name, take_turn


def start(name):
    """A server under the name, once it holds its entry in the registry."""
    process = subprocess.Popen(["jackd", "--no-realtime", "-n", name, "-d", "dummy"],
                               env=dict(os.environ, JACK_NO_AUDIO_RESERVATION="1"), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, preexec_fn=end_with_this_process)
    deadline = time.monotonic() + jack_servers.ANSWER_SECONDS
    while (name, process.pid) not in registered_servers():
        if process.poll() is not None or time.monotonic() > deadline:
            end_server(process)
            sys.exit(f"jackd -n {name} did not take an entry in the registry:\n{process.stdout.read().decode()}")
        time.sleep(0.05)
    return process


def kill(process):
    process.send_signal(signal.SIGKILL)
    process.wait()


def main():
    turn = take_turn()
    try:
        # Room for the first server, on a machine whose registry test servers have filled before.
        jack_servers.free_ended_servers()
        ended = f"{jack_servers.OUR_SERVERS}test-{os.getpid()}"
        server = start(ended)
        kill(server)
        if (ended, server.pid) not in registered_servers():
            sys.exit("a killed server left JACK's registry of servers by itself: the test proves nothing here")

        name = server_name()
        if name not in jack_servers.SERVER_NAMES:
            sys.exit(f"server_name() gave {name}")
        if any(entry == ended for entry, _ in registered_servers()):
            sys.exit(f"the entry of the killed {ended} was not freed: {registered_servers()}")

        for _ in range(MAX_SERVERS + 1):
            kill(start(server_name()))
        end_server(start(server_name()))

        jack_servers.free_ended_servers()
        stayed = [(entry, pid) for entry, pid in registered_servers()
                  if entry.startswith(jack_servers.OUR_SERVERS) and not jack_servers.holds_entry(pid)]
        if stayed:
            sys.exit(f"entries of the tests' ended servers stayed in the registry: {stayed}")
    finally:
        turn.close()
    print("killed servers left no lasting entry in JACK's registry of servers")


if __name__ == "__main__":
    main()
