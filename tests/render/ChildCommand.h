// Runs a program (or a shell command line) as a child process in a given folder and keeps what it printed.
#pragma once

#include <juce_core/juce_core.h>

struct ChildCommand
{
    /** The exit status, 128 + the signal number when it was killed (a crash), or -1 when it could not start. */
    int exitStatus = -1;
    /** Standard output and standard error together, in the order they were written. */
    juce::String output;

    /** Runs program with arguments in workingFolder, as a shell would (no quoting needed). */
    static ChildCommand run (const juce::String& program, const juce::StringArray& arguments,
                             const juce::File& workingFolder, int timeoutMs = 120000);

    /** Runs one command line through /bin/sh in workingFolder, with extraPath in front of PATH. */
    static ChildCommand runShell (const juce::String& commandLine, const juce::File& workingFolder,
                                  const juce::String& extraPath = {}, int timeoutMs = 120000);
};
