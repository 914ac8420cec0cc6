// A JACK server of a test's own: jackd with its dummy driver, under a name no other test or user server has.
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

    JackTestServer();
    ~JackTestServer();

    /** False when jackd did not start or answer within 20 s; say() tells why. */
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
    const juce::String name;
    pid_t server = -1;
    bool running = false;
    juce::String problem;
};
