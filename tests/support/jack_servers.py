"""Turns for the tests that run a JACK server.

JACK 2 keeps some state for all the servers of a user in one place: the metadata store, which any server deletes
as it ends (taking the pretty names of every other server's ports), and a registry of eight servers. So the tests
that run servers take turns, holding an exclusive lock on one file per user (tests/standalone/JackTestServer.cpp
takes the same lock for the C++ tests) from before their server starts until it has gone.
"""
import fcntl
import os


def take_turn():
    """Waits for the turn and returns the open file that holds it; closing the file gives it up."""
    turn = open(f"/tmp/dirazozu2-jack-servers-{os.getuid()}.lock", "a")
    fcntl.flock(turn, fcntl.LOCK_EX)
    return turn
