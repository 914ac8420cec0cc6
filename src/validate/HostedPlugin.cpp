// LV2 plug-ins are found by URI through a search path, VST3 plug-ins by their bundle file.
#include "HostedPlugin.h"

HostedPlugin::HostedPlugin (const juce::File& bundleToUse) : bundle (bundleToUse)
{
    if (bundle.hasFileExtension ("lv2"))
        format = std::make_unique<juce::LV2PluginFormat>();
    else if (bundle.hasFileExtension ("vst3"))
        format = std::make_unique<juce::VST3PluginFormat>();
}

juce::String HostedPlugin::scan()
{
    if (format == nullptr)
        return "not a .vst3 or .lv2 bundle: " + bundle.getFullPathName();

    if (! bundle.exists())
        return "no such bundle: " + bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> found;

    if (getFormatName() == "LV2")
    {
        // Every bundle in the parent folder is visible this way; keep the one whose binary lives in ours.
        const juce::FileSearchPath folder (bundle.getParentDirectory().getFullPathName());
        for (const auto& uri : format->searchPathsForPlugins (folder, true))
        {
            juce::OwnedArray<juce::PluginDescription> candidates;
            format->findAllTypesForFile (candidates, uri);
            for (auto* candidate : candidates)
                if (juce::File (candidate->fileOrIdentifier).isAChildOf (bundle) || bundle.getFileNameWithoutExtension() == candidate->name)
                    found.add (new juce::PluginDescription (*candidate));
        }
    }
    else
    {
        format->findAllTypesForFile (found, bundle.getFullPathName());
    }

    if (found.size() != 1)
        return "expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (found.size());

    description = *found[0];
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance (double sampleRate, int blockSize,
                                                                           juce::String& error)
{
    return format->createInstanceFromDescription (description, sampleRate, blockSize, error);
}
