// A JACK server of a test's own: jackd with its dummy driver, under a name no other test or user server has.
#pragma once

#include <juce_core/juce_core.h>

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

    /** Runs one of JACK's example clients (jack_lsp, jack_bufsize...) against this server; its output. */
    juce::String run (const juce::StringArray& command) const;

    /** Ends the server as a player who quits it does, and waits until it has gone. */
    void stop();

private:
    const juce::String name;
    pid_t server = -1;
    bool running = false;
    juce::String problem;
};
