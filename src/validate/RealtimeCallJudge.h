// Turns the forbidden calls counted in audio callbacks into verdicts, naming each call site in the plug-in's code.
#pragma once

#include "RealtimeCallCounter.h"
#include "ValidationReport.h"

#include <map>

class RealtimeCallJudge
{
public:
    explicit RealtimeCallJudge (ValidationReport& reportToWrite) : report (reportToWrite) {}

    /** Fails the current check for every call made from the plug-in's own code; JUCE's wrapper sites are noted. */
    void judge (const RealtimeCalls& calls, const juce::String& where);

private:
    juce::String describeSite (const RealtimeCallSite& site);

    ValidationReport& report;
    // addr2line is slow and the same sites recur in every check, so their names are kept for the run.
    std::map<std::uintptr_t, juce::String> siteNames;
    juce::StringArray reportedDependencySites;
};
