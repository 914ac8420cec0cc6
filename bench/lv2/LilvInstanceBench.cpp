// What making an instance of the built LV2 costs a host on Debian's lilv, as a pedal board's host makes it: the
// instance made and activated at a rate, with the options such a host gives (maximum and nominal block length, the
// rate), and what it adds to the heap.
//
// firstInstance is made while no other lives, as when a host adds the plug-in to an empty board: lilv loads the
// library (and unloads it with the instance), and the instance builds what every later one of the process shares.
// furtherInstance is made while another lives at the same rate. Argument: the rate.
#include "support/HeapInUse.h"
#include "UridTable.h"
#include "console/QuietStandardOutput.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    /** The built bundle loaded into a lilv world of its own, and a pedal host's features for one rate. */
    class Host
    {
    public:
        explicit Host (double sampleRate) : rate ((float) sampleRate)
        {
            world = lilv_world_new();
            auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (DIRAZOZU2_LV2_BUNDLE) + "/").c_str());
            lilv_world_load_bundle (world, bundle);
            lilv_node_free (bundle);
            auto* uri = lilv_new_uri (world, DIRAZOZU2_LV2URI);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            lilv_node_free (uri);

            const auto atomInt = map.map (&urids, LV2_ATOM__Int);
            options = {
                { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockLength },
                { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &blockLength },
                { LV2_OPTIONS_INSTANCE, 0, map.map (&urids, LV2_PARAMETERS__sampleRate), sizeof (float),
                  map.map (&urids, LV2_ATOM__Float), &rate },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            mapFeature = { LV2_URID__map, &map };
            unmapFeature = { LV2_URID__unmap, &unmap };
            optionsFeature = { LV2_OPTIONS__options, options.data() };
            boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
        }

        ~Host() { lilv_world_free (world); }

        bool loaded() const noexcept { return plugin != nullptr; }

        LilvInstance* instantiate()
        {
            auto* instance = lilv_plugin_instantiate (plugin, rate, features.data());
            if (instance != nullptr)
                lilv_instance_activate (instance);
            return instance;
        }

        static void release (LilvInstance* instance)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

    private:
        float rate;
        int32_t blockLength = 128; // a pedal host's usual period
        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;
        UridTable urids;
        LV2_URID_Map map { &urids, UridTable::map };
        LV2_URID_Unmap unmap { &urids, UridTable::unmap };
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
        std::vector<const LV2_Feature*> features;
    };


    void makeInstance (benchmark::State& state, bool further)
    {
        QuietStandardOutput quiet;
        Host host ((double) state.range (0));
        if (! host.loaded())
        {
            state.SkipWithError ("the built LV2 bundle describes no plug-in");
            return;
        }

        auto* other = further ? host.instantiate() : nullptr;
        double heapBytes = 0.0;

        for (auto _ : state)
        {
            const auto before = heapInUse();
            auto* instance = host.instantiate();
            heapBytes = (double) heapInUse() - (double) before;
            benchmark::DoNotOptimize (instance);

            state.PauseTiming();
            if (instance != nullptr)
                Host::release (instance);
            state.ResumeTiming();
        }

        if (other != nullptr)
            Host::release (other);
        state.counters["heap_MiB"] = heapBytes / (1024.0 * 1024.0);
    }

    void lilvFirstInstance (benchmark::State& state) { makeInstance (state, false); }
    void lilvFurtherInstance (benchmark::State& state) { makeInstance (state, true); }

    void rates (benchmark::internal::Benchmark* b)
    {
        for (const auto rate : { 22050, 44100, 48000, 88200, 96000, 176400, 192000 })
            b->Arg (rate);
        b->ArgName ("rate")->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (lilvFirstInstance)->Apply (rates);
BENCHMARK (lilvFurtherInstance)->Apply (rates);
