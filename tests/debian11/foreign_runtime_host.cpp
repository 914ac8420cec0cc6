// A small LV2 host built inside the Debian 11 userland with its own compiler (GCC 10, and so GCC 10's shared C++
// runtime), as a DAW built there would be: it loads the plug-in through lilv and runs it with the drive on, throws
// and catches exceptions of its own while the plug-in is loaded, and has a shared object linked as the plug-in
// binaries are (tests/debian11/UnwindProbe.cpp) throw and catch inside itself: the plug-in has no exception a host
// can make it throw, and its C++ runtime and unwinder, with the C library's entry points they need from beyond
// glibc 2.31, are the probe's. Prints what it saw; exits 1 on any fault.
//
// Usage: foreign_runtime_host URI PROBE (with LV2_PATH naming the bundle's folder)
#include <lilv/lilv.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr unsigned blockLength = 256;
    constexpr int blocks = 40;

    int fail (const std::string& what)
    {
        std::printf ("FAILED: %s\n", what.c_str());
        return 1;
    }

    // An exception thrown and caught in this program's own runtime, beside the plug-in's.
    bool hostCatchesItsOwn (const char* when)
    {
        try
        {
            throw std::runtime_error (when);
        }
        catch (const std::exception& caught)
        {
            std::printf ("host caught its own exception %s\n", caught.what());
            return std::string (caught.what()) == when;
        }
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: foreign_runtime_host URI PROBE");

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
        return fail ("no plug-in of that URI on LV2_PATH");

    if (! hostCatchesItsOwn ("before the plug-in was loaded"))
        return fail ("the host's own exception was not caught");

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, nullptr);
    if (instance == nullptr)
        return fail ("no instance at 48 kHz");

    const auto ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> controls (ports, 0.0f);
    std::vector<std::vector<float>> audio (ports, std::vector<float> (blockLength, 0.0f));
    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    std::vector<unsigned> inputs, outputs;
    for (unsigned i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            (lilv_port_is_a (plugin, port, inputClass) ? inputs : outputs).push_back (i);
            lilv_instance_connect_port (instance, i, audio[i].data());
            continue;
        }
        LilvNode* defaultValue = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
        controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        lilv_node_free (defaultValue);
        // The drive on with the loudest network, driven hard.
        if (symbol == "power")
            controls[i] = 0.0f;
        else if (symbol == "drivetype")
            controls[i] = 6.0f;
        else if (symbol == "predrive")
            controls[i] = 0.0f;
        lilv_instance_connect_port (instance, i, &controls[i]);
    }
    if (inputs.size() != 2 || outputs.size() != 2)
        return fail ("not two audio inputs and two audio outputs");

    lilv_instance_activate (instance);
    double energy = 0.0;
    bool finite = true;
    for (int block = 0; block < blocks; ++block)
    {
        for (unsigned i = 0; i < blockLength; ++i)
            for (const auto input : inputs)
                audio[input][i] = 0.5f * (float) std::sin (2.0 * M_PI * 220.0 * (block * blockLength + i) / sampleRate);
        lilv_instance_run (instance, blockLength);
        for (const auto output : outputs)
            for (const auto sample : audio[output])
            {
                finite = finite && std::isfinite (sample);
                energy += (double) sample * sample;
            }
    }
    lilv_instance_deactivate (instance);
    const auto rms = std::sqrt (energy / (2.0 * blocks * blockLength));
    std::printf ("ran %d blocks of %u at 48 kHz: output RMS %.4f\n", blocks, blockLength, rms);
    if (! finite || ! (rms > 0.01))
        return fail ("the output is not the driven sine");

    if (! hostCatchesItsOwn ("while the plug-in is loaded"))
        return fail ("the host's own exception was not caught");

    void* probe = dlopen (argv[2], RTLD_NOW | RTLD_LOCAL);
    using Probe = int (*) (int);
    auto* throwAndCatch = probe != nullptr ? reinterpret_cast<Probe> (dlsym (probe, "dirazozu2_probe_exceptions")) : nullptr;
    if (throwAndCatch == nullptr)
        return fail (std::string ("the probe did not load: ") + dlerror());
    const auto caught = throwAndCatch (8);
    std::printf ("the probe threw through 8 frames of its own and caught %d\n", caught);
    if (caught != 8)
        return fail ("the probe's exception was not caught where it should be");

    lilv_instance_free (instance);
    lilv_node_free (inputClass);
    lilv_node_free (audioClass);
    lilv_node_free (uri);
    lilv_world_free (world);
    std::printf ("done\n");
    return 0;
}
