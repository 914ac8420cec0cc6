// A JACK server of a test's own: jackd with its dummy driver, under a name of the tests' own, in its turn.
#pragma once

#include <juce_core/juce_core.h>

#include <map>

#include <sys/types.h>

/** Starts jackd with the dummy driver (no sound card, time kept by the system clock) and points this process's
    JACK clients at it through JACK_DEFAULT_SERVER, which libjack reads whenever a client opens. CTest runs each
    case in a process of its own, so the variable reaches no other test. */
class JackTestServer
{
public:
    static constexpr int sampleRate = 48000;
    static constexpr int blockLength = 256;

    /** Waits until no other test of this user runs a JACK server (see serverTurnLock), then starts one. */
    JackTestServer();
    ~JackTestServer();

    /** JACK 2 keeps some state for all the servers of a user in one place: the metadata store, which any server
        deletes as it ends (taking the pretty names of every other server's ports), and a registry of eight
        servers. So the tests that run servers take turns, holding an exclusive lock on this file (per user, as
        that state is) from before their server starts until it has gone; tests/support/jack_servers.py takes the
        same lock for the Python tests, and gives every test's server its name. */
    static juce::String serverTurnLock();

    /** False when jackd did not start or answer within 20 s; say() tells why, with what jackd said. */
    bool isRunning() const noexcept { return running; }
    const juce::String& say() const noexcept { return problem; }

    /** The ports of a client, each with the ports it is connected to, asked through a client of the test's own
        in this process. JACK's example clients (jack_lsp, jack_bufsize) are not used: JACK 2 keeps a client's
        notification socket under its name alone, so one of them would meet another test's of the same name on
        another server. */
    std::map<juce::String, juce::StringArray> portsOf (const juce::String& client) const;

    /** The pretty name JACK's metadata holds for a port, or an empty string. */
    juce::String prettyNameOf (const juce::String& port) const;

    /** Asks the server for another block length, as jack_bufsize does. */
    bool setBlockLength (int samples) const;

    /** Ends the server as a player who quits it does, and waits until it has gone. */
    void stop();

private:
    juce::String name;
    int turn = -1;
    int log = -1;
    pid_t server = -1;
    bool running = false;
    juce::String problem;
};
