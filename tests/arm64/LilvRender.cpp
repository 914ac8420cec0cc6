// A small LV2 host on lilv: renders a float WAV file through one plug-in bundle with its controls set, as the
// renderer does (same options, latency taken out), so that the two can be compared sample by sample.
//
//   dirazozu2-lilv-render --bundle DIR [--set ID=VALUE]... [--quality standard|high] [--block N]
//                         [--instances N] --float --output OUT.wav IN.wav
//
// --instances N makes and activates N - 1 instances before the one that renders, and keeps them until it ends, as
// a host with several in a session does (bench/counts counts what a further instance costs this way).
// --set takes the renderer's parameter IDs; each becomes the control port the plug-in's description gives it.
// The host offers what a pedal host offers (URID map and unmap, options with the block lengths and sample rate,
// bounded block lengths) and refuses a plug-in that requires anything else, as those hosts do.
#include "FloatWaveFile.h"
#include "UridTable.h"

#include "lv2/PortLayout.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int defaultBlockLength = 512;

int fail (const std::string& message)
{
    std::fprintf (stderr, "dirazozu2-lilv-render: %s\n", message.c_str());
    return 1;
}

/** The port symbol a renderer parameter ID stands for, or the ID itself when it is a symbol already. */
std::string symbolFor (const std::string& id)
{
    for (const auto& port : PortLayout::ports)
        if (port.role == PortLayout::Role::parameter
            && id == ParameterTable::parameters[(size_t) port.parameterIndex].id)
            return port.symbol;
    return id;
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle, output, input, quality = "standard";
    std::vector<std::pair<std::string, float>> settings;
    int blockLength = defaultBlockLength;
    int instanceCount = 1;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string(); };

        if (argument == "--bundle")
            bundle = next();
        else if (argument == "--output")
            output = next();
        else if (argument == "--quality")
            quality = next();
        else if (argument == "--block")
            blockLength = std::atoi (next().c_str());
        else if (argument == "--instances")
            instanceCount = std::atoi (next().c_str());
        else if (argument == "--float")
            continue; // the only output format
        else if (argument == "--set")
        {
            const auto setting = next();
            const auto equals = setting.find ('=');
            if (equals == std::string::npos)
                return fail ("--set wants ID=VALUE, not '" + setting + "'");
            settings.emplace_back (symbolFor (setting.substr (0, equals)), std::strtof (setting.c_str() + equals + 1, nullptr));
        }
        else if (! argument.empty() && argument[0] != '-')
            input = argument;
        else
            return fail ("unknown option " + argument);
    }

    if (bundle.empty() || output.empty() || input.empty() || blockLength < 1 || instanceCount < 1)
        return fail ("usage: --bundle DIR [--set ID=VALUE]... [--quality standard|high] [--block N] [--instances N] "
                     "--output OUT IN");

    if (quality != "standard" && quality != "high")
        return fail ("--quality is standard or high");
    settings.emplace_back ("quality", quality == "high" ? 1.0f : 0.0f);

    FloatWaveFile source;
    std::string error;
    if (! FloatWaveFile::read (input, source, error))
        return fail (error);
    if (source.channels != 2)
        return fail (input + ": the plug-in is stereo; the file has " + std::to_string (source.channels) + " channels");

    // The bundle given and nothing else, whatever is installed where LV2_PATH or the system folders point.
    auto* world = lilv_world_new();
    if (bundle.back() != '/')
        bundle += '/';
    auto* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);

    auto* pluginUri = lilv_new_uri (world, PortLayout::pluginUri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    lilv_node_free (pluginUri);
    if (plugin == nullptr)
        return fail (bundle + " describes no plug-in " + PortLayout::pluginUri);

    UridTable urids;
    LV2_URID_Map map { &urids, UridTable::map };
    LV2_URID_Unmap unmap { &urids, UridTable::unmap };
    const int32_t maxBlock = blockLength, nominalBlock = blockLength;
    const float rate = (float) source.sampleRate;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          map.map (&urids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t),
          map.map (&urids, LV2_ATOM__Int), &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_PARAMETERS__sampleRate), sizeof (float),
          map.map (&urids, LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) },
        boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // A plug-in that needs more than a pedal host gives does not load there.
    auto* required = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, it, required)
    {
        const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, it));
        bool offered = false;
        for (const auto* f : features)
            offered = offered || (f != nullptr && feature == f->URI);
        if (! offered)
            return fail ("the plug-in requires " + feature + ", which this host does not offer");
    }
    lilv_nodes_free (required);

    std::vector<LilvInstance*> others;
    for (int i = 1; i < instanceCount; ++i)
    {
        others.push_back (lilv_plugin_instantiate (plugin, source.sampleRate, features));
        if (others.back() == nullptr)
            return fail ("a further instance did not instantiate");
        lilv_instance_activate (others.back());
    }

    auto* instance = lilv_plugin_instantiate (plugin, source.sampleRate, features);
    if (instance == nullptr)
        return fail ("the plug-in did not instantiate");

    // Every control input at its default, then the settings; audio in planar buffers of one block.
    const auto portCount = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimum (portCount), maximum (portCount), controls (portCount);
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), controls.data());

    for (const auto& [symbol, value] : settings)
    {
        auto* symbolNode = lilv_new_string (world, symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode);
        lilv_node_free (symbolNode);
        if (port == nullptr)
            return fail ("the plug-in has no port '" + symbol + "'");
        controls[lilv_port_get_index (plugin, port)] = value;
    }

    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    std::vector<std::vector<float>> inputs, outputs;
    uint32_t latencyPort = portCount;

    for (uint32_t index = 0; index < portCount; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = lilv_port_is_a (plugin, port, inputClass) ? inputs : outputs;
            buffers.emplace_back ((size_t) blockLength, 0.0f);
            lilv_instance_connect_port (instance, index, buffers.back().data());
        }
        else
        {
            lilv_instance_connect_port (instance, index, &controls[index]);
        }
    }
    latencyPort = lilv_plugin_get_latency_port_index (plugin);
    lilv_node_free (audioClass);
    lilv_node_free (inputClass);

    if (inputs.size() != 2 || outputs.size() != 2)
        return fail ("the plug-in does not have two audio inputs and two outputs");

    // The renderer's output has the plug-in's latency taken out, as a host compensates it: the first samples out
    // are dropped and as many silent ones are run in after the file.
    lilv_instance_activate (instance);
    const auto frames = source.getNumFrames();
    FloatWaveFile rendered;
    rendered.sampleRate = source.sampleRate;
    rendered.channels = 2;
    rendered.samples.resize ((size_t) frames * 2);
    long long skip = -1, written = 0;

    // The copies in and out stay plain loops over what the block holds: the instruction counts (bench/counts)
    // take this host's own work in with the plug-in's, where a board's host hands its buffers over as they are.
    for (long long start = 0; written < frames; start += blockLength)
    {
        const auto fromFile = (int) std::clamp (frames - start, 0LL, (long long) blockLength);

        for (int c = 0; c < 2; ++c)
        {
            auto* in = inputs[(size_t) c].data();
            const auto* interleaved = source.samples.data() + 2 * start + c;
            for (int i = 0; i < fromFile; ++i)
                in[i] = interleaved[2 * i];
            std::fill (in + fromFile, in + blockLength, 0.0f);
        }

        lilv_instance_run (instance, (uint32_t) blockLength);

        if (skip < 0)
            skip = latencyPort < portCount ? (long long) controls[latencyPort] : 0;

        // The first skip samples out are the latency's; the rest go after what was written, up to the file's end.
        const auto first = (int) std::clamp (skip - start, 0LL, (long long) blockLength);
        const auto count = (int) std::min ((long long) (blockLength - first), frames - written);
        auto* out = rendered.samples.data() + 2 * written;
        for (int i = 0; i < count; ++i)
        {
            out[2 * i] = outputs[0][(size_t) (first + i)];
            out[2 * i + 1] = outputs[1][(size_t) (first + i)];
        }
        written += count;

        if (start > frames + skip + blockLength)
            return fail ("the plug-in's latency did not settle");
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* other : others)
    {
        lilv_instance_deactivate (other);
        lilv_instance_free (other);
    }
    lilv_world_free (world);

    if (! rendered.write (output))
        return fail ("could not write " + output);

    std::printf ("dirazozu2-lilv-render: %d frames at %g Hz through %s, latency %lld samples\n", frames,
                 source.sampleRate, bundle.c_str(), skip);
    return 0;
}
