// A virtual X display of the test's own, for a test that drives windows with the real mouse.
#pragma once

#include <juce_core/juce_core.h>

/** Starts Xvfb on a free display number and points DISPLAY at it for this process and the programs it starts, so
    that no window another test opens on the shared display can lie where this test clicks. One for the process,
    started before anything in it has talked to an X display and kept until the process ends: the connections
    made to it (two copies of JUCE, the test's and the plug-in's) cannot be moved to another. */
class PrivateDisplay
{
public:
    static const PrivateDisplay& forThisProcess();
    ~PrivateDisplay();

    /** Empty when the display runs, otherwise why not. */
    const juce::String& getError() const noexcept { return error; }

private:
    PrivateDisplay();

    pid_t server = -1;
    juce::String error;
};
