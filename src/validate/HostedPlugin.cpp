// LV2 plug-ins are found by URI in a lilv world holding only the bundle, VST3 plug-ins by their bundle file.
#include "HostedPlugin.h"
#include "console/QuietStandardOutput.h"
#include "dsp/DriveOversampler.h"

#if JUCE_PLUGINHOST_LV2
 #include "LV2SingleBundleScope.h"
#endif

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <psapi.h>
#else
 #include <dlfcn.h>
 #include <link.h>
#endif

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    bool isLV2 (const juce::File& bundle) { return bundle.hasFileExtension ("lv2"); }

    // The function each format's host calls first; only a plug-in binary of that format exports it.
    const char* entryPointOf (const juce::File& bundle) { return isLV2 (bundle) ? "lv2_descriptor" : "GetPluginFactory"; }

    // JUCE 7.0.5 takes a VST3 bundle's folder on Linux and macOS but loads the given path as a DLL on Windows, so
    // there the bundle is turned into the module inside it; the command line stays the same on every platform.
    juce::String vst3ModuleIn (const juce::File& bundle)
    {
       #if JUCE_WINDOWS
        return bundle.getChildFile ("Contents")
                     .getChildFile (sizeof (void*) == 8 ? "x86_64-win" : "x86-win")
                     .getChildFile (bundle.getFileName())
                     .getFullPathName();
       #else
        return bundle.getFullPathName();
       #endif
    }

   #if JUCE_WINDOWS
    juce::File canonical (const juce::File& file)
    {
        // Backup semantics let a folder be opened as well as a file; the final path has links and short names resolved.
        const auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return file;

        wchar_t resolved[32768];
        const auto length = ::GetFinalPathNameByHandleW (handle, resolved, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        ::CloseHandle (handle);
        if (length == 0 || length >= 32768)
            return file;

        const juce::String path (resolved, (size_t) length);
        return juce::File (path.startsWith ("\\\\?\\") ? path.substring (4) : path);
    }
   #else
    juce::File canonical (const juce::File& file)
    {
        char resolved[PATH_MAX];
        return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::File (resolved) : file;
    }
   #endif
}

HostedPlugin::HostedPlugin (const juce::File& bundleToUse, Quality qualityToUse) : bundle (bundleToUse), quality (qualityToUse) {}

HostedPlugin::~HostedPlugin()
{
    residentInstance.reset();
    format.reset();
}

juce::String HostedPlugin::findDescription()
{
    if (! isLV2 (bundle) && ! bundle.hasFileExtension ("vst3"))
        return "not a .vst3 or .lv2 bundle: " + bundle.getFullPathName();

    if (! bundle.isDirectory())
        return "no such bundle: " + bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> found;
    // Both formats make an instance to describe the plug-in.
    const QuietStandardOutput quiet (! pluginOutputShown);

    if (isLV2 (bundle))
    {
       #if JUCE_PLUGINHOST_LV2
        // Inside the scope lilv knows this bundle alone, so every URI listed is one its manifest declares.
        const LV2SingleBundleScope onlyThisBundle (bundle);
        format = std::make_unique<juce::LV2PluginFormat>();
        for (const auto& uri : format->searchPathsForPlugins (juce::FileSearchPath (bundle.getFullPathName()), false))
            format->findAllTypesForFile (found, uri);
       #else
        return "this build hosts no LV2 plug-ins: " + bundle.getFullPathName();
       #endif
    }
    else
    {
        const auto module = vst3ModuleIn (bundle);
        if (! juce::File (module).exists())
            return "no module for this platform in the bundle: " + module;

        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (found, module);
    }

    if (found.size() != 1)
        return "expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (found.size());

    description = *found[0];
    return {};
}

juce::String HostedPlugin::load()
{
    if (const auto error = findDescription(); error.isNotEmpty())
        return error;

    juce::String error;
    residentInstance = createInstance (48000.0, 512, error);
    if (residentInstance == nullptr)
        return "could not create an instance of " + description.name + ": " + error;

    const auto binaries = findLoadedPluginBinaries();
    if (binaries.size() != 1)
    {
        juce::StringArray paths;
        for (const auto& binary : binaries)
            paths.add (binary.getFullPathName());
        return "expected one " + getFormatName() + " binary in memory, found " + juce::String (binaries.size()) + ": "
               + paths.joinIntoString (", ");
    }

    if (! canonical (binaries.getFirst()).isAChildOf (canonical (bundle)))
        return "loaded " + binaries.getFirst().getFullPathName() + ", which is not inside " + bundle.getFullPathName();

    loadedBinary = binaries.getFirst();
    return checkLatency (*residentInstance);
}

int HostedPlugin::getExpectedLatencySamples() const noexcept
{
    return quality == Quality::high ? DriveOversampler::latencySamples : 0;
}

juce::String HostedPlugin::checkLatency (juce::AudioPluginInstance& instance) const
{
    // The latency is the one sign of the quality a host sees without reading the state, so a switch that did
    // nothing cannot pass for one that worked. JUCE's LV2 hosting reads it from the plug-in's latency port, which
    // the plug-in writes in each run, so one block is processed before asking.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    prepare (instance, sampleRate, blockSize);
    juce::AudioBuffer<float> silence (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                      blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
    const auto latency = instance.getLatencySamples();
    instance.releaseResources();

    if (latency != getExpectedLatencySamples())
        return "in " + HostedStateQuality::getName (quality) + " quality an instance reports a latency of "
               + juce::String (latency) + " samples instead of " + juce::String (getExpectedLatencySamples());

    return {};
}

void HostedPlugin::prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize) const
{
    const QuietStandardOutput quiet (! pluginOutputShown);
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance (double sampleRate, int blockSize,
                                                                           juce::String& error)
{
    if (format == nullptr)
    {
        error = "the bundle was not loaded";
        return {};
    }

    const QuietStandardOutput quiet (! pluginOutputShown);
    auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

    // Standard is every new instance's own quality; only High needs the state handed back.
    if (instance != nullptr && quality != Quality::standard)
    {
        if (const auto switchError = HostedStateQuality::apply (*instance, quality); switchError.isNotEmpty())
        {
            error = "could not switch it to " + HostedStateQuality::getName (quality) + " quality: " + switchError;
            return {};
        }
    }

    return instance;
}

#if JUCE_WINDOWS

juce::Array<juce::File> HostedPlugin::findLoadedPluginBinaries() const
{
    const auto process = ::GetCurrentProcess();
    std::vector<HMODULE> modules (1024);
    DWORD bytesNeeded = 0;

    // Modules may load between two calls, so the list is asked for again until it fits.
    for (;;)
    {
        if (! ::EnumProcessModules (process, modules.data(), (DWORD) (modules.size() * sizeof (HMODULE)), &bytesNeeded))
            return {};

        if (bytesNeeded <= modules.size() * sizeof (HMODULE))
            break;

        modules.resize (bytesNeeded / sizeof (HMODULE) + 16);
    }

    modules.resize (bytesNeeded / sizeof (HMODULE));
    juce::Array<juce::File> binaries;

    for (auto* module : modules)
    {
        // Unlike dlsym, GetProcAddress reads only the module's own exports, so a hit is that module's entry point.
        if (::GetProcAddress (module, entryPointOf (bundle)) == nullptr)
            continue;

        wchar_t path[32768];
        const auto length = ::GetModuleFileNameW (module, path, 32768);
        if (length > 0 && length < 32768)
            binaries.add (juce::File (juce::String (path, (size_t) length)));
    }

    return binaries;
}

#else

juce::Array<juce::File> HostedPlugin::findLoadedPluginBinaries() const
{
    std::vector<std::string> loaded;
    ::dl_iterate_phdr ([] (dl_phdr_info* info, std::size_t, void* names)
    {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
            static_cast<std::vector<std::string>*> (names)->push_back (info->dlpi_name);
        return 0;
    }, &loaded);

    juce::Array<juce::File> binaries;

    for (const auto& name : loaded)
    {
        auto* handle = ::dlopen (name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            continue;

        // dlsym also searches the object's dependencies, so the symbol must be defined in the object itself.
        Dl_info where {};
        if (auto* symbol = ::dlsym (handle, entryPointOf (bundle)))
            if (::dladdr (symbol, &where) != 0 && where.dli_fname != nullptr && name == where.dli_fname)
                binaries.add (juce::File (name));

        ::dlclose (handle);
    }

    return binaries;
}

#endif
