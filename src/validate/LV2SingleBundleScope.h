// While one exists, JUCE's LV2 hosting reads a single bundle, so the plug-in it finds is that bundle's and no other.
#pragma once

#include <juce_core/juce_core.h>

/** JUCE 7.0.5 reads ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 whenever an LV2PluginFormat is made, before any
    folder it is asked to search, and lilv keeps the first of two bundles that declare the same URI: a copy of the
    plug-in installed for the user or the system would be loaded in place of the bundle under test. Executables
    linked with dirazozu2_hosting have lilv's load-everything call routed here; inside a scope it loads only the
    scope's bundle (JUCE adds the LV2 vocabularies it needs itself), outside one it does what lilv does.
    Create and search the format inside the scope; instances made later keep the world it built. */
class LV2SingleBundleScope
{
public:
    explicit LV2SingleBundleScope (const juce::File& bundle);
    ~LV2SingleBundleScope();

    LV2SingleBundleScope (const LV2SingleBundleScope&) = delete;
    LV2SingleBundleScope& operator= (const LV2SingleBundleScope&) = delete;

    /** The bundle lilv may read now; empty outside any scope. */
    static juce::String getBundlePath();
};
