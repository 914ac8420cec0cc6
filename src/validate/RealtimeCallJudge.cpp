// Each call site is named once, from the plug-in binary's own symbol table (which needs no addr2line, and so works
// on a system without one); JUCE's own wrapper sites are listed, not failed.
#include "RealtimeCallJudge.h"

#include "ModuleSymbols.h"

#include <algorithm>

juce::String RealtimeCallJudge::describeSite (const RealtimeCallSite& site)
{
    const auto found = siteNames.find (site.offsetInPlugin);
    if (found != siteNames.end())
        return found->second;

    // The return address lies just past the call; one byte back is inside it. The binary's path is UTF-8, which
    // a folder named in another script needs.
    static const ModuleSymbols symbols { juce::File (juce::String::fromUTF8 (RealtimeCallCounter::getPluginBinaryPath())) };
    juce::String name ("?");
    if (const auto* function = symbols.find (site.offsetInPlugin - 1))
        name = juce::String::fromUTF8 (function->name.c_str());

    siteNames[site.offsetInPlugin] = name;
    return name;
}

void RealtimeCallJudge::judge (const RealtimeCalls& calls, const juce::String& where)
{
    // Zero counts from a counter that cannot count are no evidence either way.
    if (! RealtimeCallCounter::isAvailable())
        return report.notObserved ("heap calls, locks and system calls in the audio callback");

    // JUCE's own code, compiled into the plug-in, makes these calls whatever the plug-in does (JUCE 7.0.5), and
    // each site is the innermost frame, so the call is JUCE's, not made through our code: the VST3 wrapper takes
    // the processor's callback lock around every block and allocates and frees while remapping buffers; a parameter
    // change arriving with the block takes the listener locks of JUCE's parameter and of its value-tree adapter.
    // Listed once and not failed. The LV2 is the project's own front end and has no such exemption.
    static const juce::StringArray dependencySites {
        "juce::JuceVST3Component::processAudio",
        "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
        "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged",
    };

    static const char* kindNames[] { "heap calls", "mutex locks", "read/write system calls" };
    int attributed = 0;

    for (int i = 0; i < calls.numSites; ++i)
    {
        const auto& site = calls.sites[i];
        const auto name = describeSite (site);
        const auto kind = kindNames[(int) site.kind];
        attributed += site.calls;

        if (std::any_of (dependencySites.begin(), dependencySites.end(), [&] (const auto& d) { return name.contains (d); }))
        {
            if (! reportedDependencySites.contains (name + kind))
            {
                reportedDependencySites.add (name + kind);
                report.note ("dependency, not failed: " + juce::String (kind) + " in " + name + " (JUCE's format wrapper)");
            }
            continue;
        }

        report.fail (juce::String (site.calls) + " " + kind + " inside the audio callback from " + name + ", " + where);
    }

    const auto total = calls.heapCalls + calls.mutexLocks + calls.systemCalls;
    if (total > attributed)
        report.fail (juce::String (total - attributed) + " heap calls, locks or system calls at unrecorded places, " + where);
}
