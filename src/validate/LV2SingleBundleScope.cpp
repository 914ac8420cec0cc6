// The replacement for lilv_world_load_all, reached through the linker's --wrap (see CMakeLists.txt).
#include "LV2SingleBundleScope.h"

#include <mutex>
#include <utility>

// JUCE compiles lilv into its audio processors module with C linkage; these are the few functions used here.
extern "C"
{
    struct LilvWorldImpl;
    struct LilvNodeImpl;

    void __real_lilv_world_load_all (LilvWorldImpl* world);
    LilvNodeImpl* lilv_new_file_uri (LilvWorldImpl* world, const char* host, const char* path);
    void lilv_world_load_bundle (LilvWorldImpl* world, const LilvNodeImpl* bundleUri);
    void lilv_world_load_specifications (LilvWorldImpl* world);
    void lilv_world_load_plugin_classes (LilvWorldImpl* world);
    void lilv_node_free (LilvNodeImpl* node);

    void __wrap_lilv_world_load_all (LilvWorldImpl* world);
}

namespace
{
    std::mutex scopeLock;
    juce::String scopedBundle;
    // JUCE reads everything once when the format is made and again for each search; lilv warns when a bundle it
    // holds is read again, so the bundle is read into each world once per scope.
    LilvWorldImpl* worldHoldingTheBundle = nullptr;

    bool firstLoadInto (LilvWorldImpl* world)
    {
        const std::lock_guard<std::mutex> lock (scopeLock);
        return std::exchange (worldHoldingTheBundle, world) != world;
    }
}

LV2SingleBundleScope::LV2SingleBundleScope (const juce::File& bundle)
{
    const std::lock_guard<std::mutex> lock (scopeLock);
    jassert (scopedBundle.isEmpty()); // one bundle at a time: the scope is process-wide, as lilv's search is
    // lilv takes a bundle as a folder URI, which must end with a separator.
    scopedBundle = juce::File::addTrailingSeparator (bundle.getFullPathName());
}

LV2SingleBundleScope::~LV2SingleBundleScope()
{
    const std::lock_guard<std::mutex> lock (scopeLock);
    scopedBundle.clear();
    worldHoldingTheBundle = nullptr;
}

juce::String LV2SingleBundleScope::getBundlePath()
{
    const std::lock_guard<std::mutex> lock (scopeLock);
    return scopedBundle;
}

void __wrap_lilv_world_load_all (LilvWorldImpl* world)
{
    const auto bundle = LV2SingleBundleScope::getBundlePath();

    if (bundle.isEmpty())
        return __real_lilv_world_load_all (world);

    // What lilv_world_load_all does after reading each bundle on its path, for this one bundle.
    if (firstLoadInto (world))
    {
        auto* uri = lilv_new_file_uri (world, nullptr, bundle.toRawUTF8());
        lilv_world_load_bundle (world, uri);
        lilv_node_free (uri);
    }

    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);
}
