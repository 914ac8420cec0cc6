// Collects the verdicts of the checks and says, for each failure, how to run that check alone.
#pragma once

#include <juce_core/juce_core.h>

class ValidationReport
{
public:
    explicit ValidationReport (juce::String reproduceCommandPrefix);

    /** Starts a named check; later failures belong to it. */
    void begin (const juce::String& checkName);

    /** Records a failure of the current check; only the first few of one check are printed in full. */
    void fail (const juce::String& what);

    /** Prints the current check's verdict. */
    void end();

    void note (const juce::String& text);

    /** Records that the current check could not look at something on this platform, so that its verdict and the
        run's summary say so instead of letting a pass stand for what was never seen. */
    void notObserved (const juce::String& what);

    /** What the checks run so far could not look at, and how many checks that touched. */
    const juce::StringArray& getNotObserved() const noexcept { return notObservedInRun; }
    int getChecksMissingObservations() const noexcept { return checksMissingObservations; }

    int getFailedChecks() const noexcept { return failedChecks; }
    int getPassedChecks() const noexcept { return passedChecks; }

private:
    static constexpr int printedFailuresPerCheck = 8;

    juce::String reproducePrefix;
    juce::String currentCheck;
    double checkStartedMs = 0.0;
    int failuresInCheck = 0;
    juce::StringArray notObservedInCheck, notObservedInRun;
    int checksMissingObservations = 0;
    int failedChecks = 0;
    int passedChecks = 0;
};
