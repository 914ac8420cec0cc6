"""Turns, names and room for the tests that run a JACK server.

JACK 2 keeps some state for all the servers of a user in one place: the metadata store, which any server deletes
as it ends (taking the pretty names of every other server's ports), and a registry of eight servers. So the tests
that run servers take turns, holding an exclusive lock on one file per user (tests/standalone/JackTestServer.cpp
takes the same lock for the C++ tests) from before their server starts until it has gone.

A server that does not end as a server should (killed, or its machine's test run cut short) keeps its entry in
that registry, and JACK frees such an entry only for a new server of the same name: entries of servers named for
their test's process would fill the registry in time, and then no JACK server of that user starts at all ("Too
many servers already active"). So a turn's server takes one of a few fixed names, whose entry the next server of
that name takes over, and entries of this project's test servers that ended without leaving are freed first.

  jack_servers.py name    frees those entries and prints the name for a server; run it while holding the turn
"""
import fcntl
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

# Debian's JACK 2 keeps the registry in POSIX shared memory. Its layout (shm.h): a magic number, the protocol, the
# type, the segment's size, the header's length and an entry's, then the servers, each a pid and a name.
REGISTRY = Path("/dev/shm/jack-shm-registry")
REGISTRY_MAGIC = b"KCAJ"
SERVERS_OFFSET = 24
MAX_SERVERS = 8

OUR_SERVERS = "dirazozu2-"
# More than one only for an entry still held by a live process: a server that outlived its turn, or a process
# that was given the pid of one that ended without leaving.
SERVER_NAMES = [f"{OUR_SERVERS}tests-{index}" for index in range(4)]
ANSWER_SECONDS = 20


def take_turn():
    """Waits for the turn and returns the open file that holds it; closing the file gives it up."""
    turn = open(f"/tmp/dirazozu2-jack-servers-{os.getuid()}.lock", "a")
    fcntl.flock(turn, fcntl.LOCK_EX)
    return turn


def end_with_this_process():
    """In a child before it runs: it is sent SIGTERM when the test ends, even by a crash or a timeout, so that no
    JACK server outlives the test."""
    import ctypes
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def registered_servers():
    """(name, pid) of this user's servers in JACK's registry, as JACK sees them; none when there is no registry
    or it is not laid out as expected."""
    try:
        data = REGISTRY.read_bytes()
    except OSError:
        return []
    if len(data) < SERVERS_OFFSET or data[:4] != REGISTRY_MAGIC:
        return []
    entry_stride = (int.from_bytes(data[16:20], "little") - SERVERS_OFFSET) // MAX_SERVERS
    if entry_stride < 8 or SERVERS_OFFSET + MAX_SERVERS * entry_stride > len(data):
        return []
    prefix = f"jack-{os.getuid()}:".encode()
    servers = []
    for index in range(MAX_SERVERS):
        start = SERVERS_OFFSET + index * entry_stride
        pid = int.from_bytes(data[start:start + 4], "little", signed=True)
        name = data[start + 4:start + entry_stride].split(b"\0")[0]
        if pid > 0 and name.startswith(prefix) and name.endswith(b":"):
            servers.append((name[len(prefix):-1].decode(errors="replace"), pid))
    return servers


def holds_entry(pid):
    """Whether JACK counts the entry's server as running: it asks with kill(pid, 0), as here."""
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def free_ended_servers():
    """Frees the entries of this project's test servers that ended without leaving the registry: a server started
    under such a name takes the entry over and, ended as a server should be, leaves it."""
    for name, pid in registered_servers():
        if not name.startswith(OUR_SERVERS) or holds_entry(pid):
            continue
        environment = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
        freeing = subprocess.Popen(["jackd", "--no-realtime", "-n", name, "-d", "dummy"], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   preexec_fn=end_with_this_process)
        deadline = time.monotonic() + ANSWER_SECONDS
        while (freeing.poll() is None and time.monotonic() < deadline
               and (name, freeing.pid) not in registered_servers()):
            time.sleep(0.05)
        end_server(freeing, free_if_killed=False)


def server_name():
    """Frees what can be freed and returns the name for this turn's server: the first of ours whose entry no live
    process holds. Called while holding the turn, so that no other test of this user starts a server meanwhile."""
    free_ended_servers()
    held = {name for name, pid in registered_servers() if holds_entry(pid)}
    for name in SERVER_NAMES:
        if name not in held:
            return name
    sys.exit(f"every JACK server name of the tests is held by a running process: {sorted(held)}")


def end_server(process, free_if_killed=True):
    """Ends a server as a player who quits it does; one that does not end in time is killed and its entry freed."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=15)
        if free_if_killed:
            free_ended_servers()


if __name__ == "__main__":
    if sys.argv[1:] != ["name"]:
        sys.exit(__doc__)
    print(server_name())
