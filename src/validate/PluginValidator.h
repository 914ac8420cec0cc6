// The checks a strict host applies to a built plug-in, each one runnable alone by name.
#pragma once

#include "CheckGroup.h"

#include <memory>
#include <vector>

class PluginValidator
{
public:
    PluginValidator (HostedPlugin& pluginToCheck, ValidationReport& reportToWrite);

    /** The names of every check, in the order run() runs them. */
    juce::StringArray getCheckNames() const;

    /** Runs the named checks (all when empty) on a plug-in already loaded; call on the message thread. Returns false
        for an unknown name. */
    bool run (const juce::StringArray& checkNames);

private:
    HostedPlugin& plugin;
    ValidationReport& report;
    RealtimeCallJudge judge;
    std::vector<std::unique_ptr<CheckGroup>> groups;
    std::vector<CheckGroup::Check> checks;
};
