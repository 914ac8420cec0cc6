// Runs the groups of checks in a fixed order: what a host reads first, then processing, automation, state, the editor.
#include "PluginValidator.h"

#include "AutomationChecks.h"
#include "EditorAndLifecycleChecks.h"
#include "IdentityAndBusChecks.h"
#include "ProcessingChecks.h"
#include "StateChecks.h"

PluginValidator::PluginValidator (HostedPlugin& pluginToCheck, ValidationReport& reportToWrite)
    : plugin (pluginToCheck), report (reportToWrite), judge (reportToWrite)
{
    groups.push_back (std::make_unique<IdentityAndBusChecks> (plugin, report, judge));
    groups.push_back (std::make_unique<ProcessingChecks> (plugin, report, judge));
    groups.push_back (std::make_unique<AutomationChecks> (plugin, report, judge));
    groups.push_back (std::make_unique<StateChecks> (plugin, report, judge));
    groups.push_back (std::make_unique<EditorAndLifecycleChecks> (plugin, report, judge));

    for (auto& group : groups)
        for (auto& check : group->getChecks())
            checks.push_back (std::move (check));
}

juce::StringArray PluginValidator::getCheckNames() const
{
    juce::StringArray names;
    for (const auto& check : checks)
        names.add (check.name);
    return names;
}

bool PluginValidator::run (const juce::StringArray& checkNames)
{
    for (const auto& name : checkNames)
        if (! getCheckNames().contains (name))
            return false;

    if (! RealtimeCallCounter::isAvailable())
    {
        report.note ("NOT AVAILABLE on this platform: the check for heap calls, locks and system calls in the audio "
                     "callback (it works on Linux and Windows); each check that would have used it says so");
    }
    else
    {
        // The plug-in keeps its binary loaded at one address for the whole run, so calls can be attributed to it.
        // Linux counts every call when it cannot tell the plug-in's code from the host's; Windows, which hooks the
        // plug-in's own imports, then counts nothing and each check says so.
        if (! RealtimeCallCounter::observePluginLoadedFrom (plugin.getLoadedBinary().getFullPathName().toRawUTF8()))
            report.note (RealtimeCallCounter::isAvailable()
                             ? "WARNING: the plug-in's code was not found in memory; the host's calls count as its own"
                             : "WARNING: the plug-in's imports could not be hooked; its calls cannot be observed");

        if (! RealtimeCallCounter::observesLocksAndSystemCalls())
            report.note ("this build's sanitizer owns locks and system calls: only heap calls through operator new are counted");
    }

    for (const auto& check : checks)
    {
        if (! checkNames.isEmpty() && ! checkNames.contains (check.name))
            continue;

        report.begin (check.name);
        check.run();
        report.end();
    }

    return true;
}
