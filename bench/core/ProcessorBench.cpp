// The processor's cost per block, stage by stage, and the cost of building and preparing an instance.
//
// todaysProcessor is the chain as it ran on JUCE's convolution engine: the processor with its bands flat (plain
// gains, nearly free) followed by two bands on JUCE's engine at the same setting. Compare its realtime_x with
// wholeProcessor's for the same arguments, within one run.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "dsp/JuceEngineBand.h"

#include "BinaryData.h"
#include "support/HeapInUse.h"

#include <benchmark/benchmark.h>

#include <iostream>

namespace
{
    enum Setting { driveOff = 0, driveOn = 1 };

    // The model parser prints a summary of every network it builds; hundreds of instances would bury the results.
    struct QuietStandardOutput
    {
        QuietStandardOutput() : previous (std::cout.rdbuf (nullptr)) {}
        ~QuietStandardOutput() { std::cout.rdbuf (previous); }
        std::streambuf* previous;
    };
    // flat: both bands at 0 dB (plain gains); onKey: +-6 dB, one response each; betweenKeys: +-4.5 dB, two each;
    // moving: a knob that moves every block, so the weights always ramp.
    enum Bands { flat = 0, onKey = 1, betweenKeys = 2, moving = 3 };

    float bandDbFor (int bands, int block)
    {
        switch (bands)
        {
            case onKey: return 6.0f;
            case betweenKeys: return 4.5f;
            case moving: return 3.0f + 0.37f * (float) (block % 17); // 3 to 8.9 dB, a new target every block
            default: return 0.0f;
        }
    }

    std::vector<JuceEngineBand::Response> bandResponses (bool high)
    {
        const std::pair<const char*, int> low[] {
            { BinaryData::lowband_ir_00_wav, BinaryData::lowband_ir_00_wavSize }, { BinaryData::lowband_ir_01_wav, BinaryData::lowband_ir_01_wavSize },
            { BinaryData::lowband_ir_02_wav, BinaryData::lowband_ir_02_wavSize }, { BinaryData::lowband_ir_03_wav, BinaryData::lowband_ir_03_wavSize },
            { BinaryData::lowband_ir_04_wav, BinaryData::lowband_ir_04_wavSize }, { BinaryData::unit_impulse_wav, BinaryData::unit_impulse_wavSize },
            { BinaryData::lowband_ir_06_wav, BinaryData::lowband_ir_06_wavSize }, { BinaryData::lowband_ir_07_wav, BinaryData::lowband_ir_07_wavSize },
            { BinaryData::lowband_ir_08_wav, BinaryData::lowband_ir_08_wavSize }, { BinaryData::lowband_ir_09_wav, BinaryData::lowband_ir_09_wavSize },
            { BinaryData::lowband_ir_10_wav, BinaryData::lowband_ir_10_wavSize },
        };
        const std::pair<const char*, int> highs[] {
            { BinaryData::highband_ir_00_wav, BinaryData::highband_ir_00_wavSize }, { BinaryData::highband_ir_01_wav, BinaryData::highband_ir_01_wavSize },
            { BinaryData::highband_ir_02_wav, BinaryData::highband_ir_02_wavSize }, { BinaryData::highband_ir_03_wav, BinaryData::highband_ir_03_wavSize },
            { BinaryData::highband_ir_04_wav, BinaryData::highband_ir_04_wavSize }, { BinaryData::unit_impulse_wav, BinaryData::unit_impulse_wavSize },
            { BinaryData::highband_ir_06_wav, BinaryData::highband_ir_06_wavSize }, { BinaryData::highband_ir_07_wav, BinaryData::highband_ir_07_wavSize },
            { BinaryData::highband_ir_08_wav, BinaryData::highband_ir_08_wavSize }, { BinaryData::highband_ir_09_wav, BinaryData::highband_ir_09_wavSize },
            { BinaryData::highband_ir_10_wav, BinaryData::highband_ir_10_wavSize },
        };

        std::vector<JuceEngineBand::Response> responses;
        for (int k = 0; k < 11; ++k)
        {
            const auto& r = high ? highs[k] : low[k];
            responses.push_back ({ r.first, r.second, high && k != 5 ? RavazazidAudioProcessor::highBandStorageGainDb : 0.0f });
        }
        return responses;
    }

    void set (RavazazidAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::AudioBuffer<float> noiseBlock (int size)
    {
        juce::AudioBuffer<float> b (2, size);
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                b.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
        return b;
    }

    // Seconds of audio per second of CPU: what "real-time factor" means to a user with a full session.
    void reportRealTime (benchmark::State& state, double sampleRate, int blockSize)
    {
        state.counters["realtime_x"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                           benchmark::Counter::kIsIterationInvariantRate);
        state.counters["ns_per_frame"] = benchmark::Counter ((double) blockSize,
                                                             benchmark::Counter::kIsIterationInvariantRate
                                                                 | benchmark::Counter::kInvert);
    }

    // Arguments: sample rate, block size, drive, bands, and optionally the drive quality (0 Standard, 1 High).
    void wholeProcessor (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);
        const auto bands = (int) state.range (3);

        auto processor = [] { QuietStandardOutput quiet; return std::make_unique<RavazazidAudioProcessor>(); }();
        auto& p = *processor;
        set (p, ParameterIds::power, state.range (2) == driveOn ? 0.0f : 1.0f);
        if (state.range (4) != 0)
            p.setDriveQuality (RavazazidAudioProcessor::DriveQuality::high);
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);

        const auto source = noiseBlock (blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int blockCount = 0;

        const auto runOnce = [&]
        {
            const auto bandDb = bandDbFor (bands, blockCount++);
            set (p, ParameterIds::highBand, bandDb);
            set (p, ParameterIds::lowBand, -bandDb);
            block.makeCopyOf (source, true);
            p.processBlock (block, midi);
        };

        for (int i = 0; i < (int) (0.1 * sampleRate) / blockSize + 1; ++i) // past the ramps
            runOnce();

        for (auto _ : state)
        {
            runOnce();
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTime (state, sampleRate, blockSize);
    }

    // The same arguments, with the bands on JUCE's engine.
    void todaysProcessor (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);
        const auto bands = (int) state.range (3);

        auto processor = [] { QuietStandardOutput quiet; return std::make_unique<RavazazidAudioProcessor>(); }();
        auto& p = *processor;
        set (p, ParameterIds::power, state.range (2) == driveOn ? 0.0f : 1.0f);
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);

        JuceEngineBand high (bandResponses (true)), low (bandResponses (false));
        high.prepare (sampleRate, blockSize, 2);
        low.prepare (sampleRate, blockSize, 2);

        const auto source = noiseBlock (blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int blockCount = 0;

        const auto runOnce = [&]
        {
            const auto bandDb = bandDbFor (bands, blockCount++);
            block.makeCopyOf (source, true);
            p.processBlock (block, midi);
            high.setParamValue ((bandDb + 15.0f) / 30.0f);
            high.process (block);
            low.setParamValue ((-bandDb + 15.0f) / 30.0f);
            low.process (block);
        };

        for (int i = 0; i < (int) (0.1 * sampleRate) / blockSize + 1; ++i)
            runOnce();

        for (auto _ : state)
        {
            runOnce();
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTime (state, sampleRate, blockSize);
    }

    // One stage alone: 0 high band, 1 low band, 2 drive network (medium).
    void singleStage (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);
        const auto stage = state.range (2);
        const auto position = state.range (3) == onKey ? 0.7f : 0.65f;

        auto processor = [] { QuietStandardOutput quiet; return std::make_unique<RavazazidAudioProcessor>(); }();
        auto& p = *processor;
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);

        const auto source = noiseBlock (blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        auto& band = stage == 0 ? p.getHighBand() : p.getLowBand();

        const auto runOnce = [&]
        {
            block.makeCopyOf (source, true);
            if (stage == 2)
                p.getDriveStage().processBlock (block, midi, 5);
            else
            {
                band.setParamValue (position);
                band.process (block);
            }
        };

        for (int i = 0; i < 50; ++i)
            runOnce();

        for (auto _ : state)
        {
            runOnce();
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTime (state, sampleRate, blockSize);
    }


    std::unique_ptr<RavazazidAudioProcessor> preparedProcessor (double sampleRate, int blockSize)
    {
        auto p = std::make_unique<RavazazidAudioProcessor>();
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        return p;
    }

    // Argument: the sample rate, which decides whether and how long the responses are rebuilt. The first instance
    // of a process builds what every later one shares; a further one, made while another lives at the same rate,
    // builds nothing of that. Both are made, prepared and measured alike in each iteration, then destroyed
    // untimed; heap_MiB is what the instance adds to the heap.
    void constructAndPrepare (benchmark::State& state, bool further)
    {
        QuietStandardOutput quiet;
        const auto sampleRate = (double) state.range (0);
        const auto other = further ? preparedProcessor (sampleRate, 512) : nullptr;
        double heapBytes = 0.0;

        for (auto _ : state)
        {
            const auto before = heapInUse();
            auto p = preparedProcessor (sampleRate, 512);
            heapBytes = (double) heapInUse() - (double) before;
            benchmark::DoNotOptimize (p.get());

            state.PauseTiming();
            p.reset();
            state.ResumeTiming();
        }
        state.counters["heap_MiB"] = heapBytes / (1024.0 * 1024.0);
    }

    // An instance made while another lives, not prepared: the part of an instance's heap no rate decides.
    void construct (benchmark::State& state)
    {
        QuietStandardOutput quiet;
        const auto other = std::make_unique<RavazazidAudioProcessor>();
        double heapBytes = 0.0;
        for (auto _ : state)
        {
            const auto before = heapInUse();
            RavazazidAudioProcessor p;
            heapBytes = (double) heapInUse() - (double) before;
            benchmark::DoNotOptimize (&p);
        }
        state.counters["heap_MiB"] = heapBytes / (1024.0 * 1024.0);
    }

    void firstInstance (benchmark::State& state) { constructAndPrepare (state, false); }
    void furtherInstance (benchmark::State& state) { constructAndPrepare (state, true); }

    // Arguments: how many instances a session holds (one against 32). Every instance processes one block in turn,
    // as a host runs a track after another, with the drive on and both bands between keys; per_instance is the
    // time one instance's block takes (in seconds), and realtime_x is per instance too.
    void session (benchmark::State& state)
    {
        QuietStandardOutput quiet;
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;
        const auto count = (int) state.range (0);

        std::vector<std::unique_ptr<RavazazidAudioProcessor>> instances;
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (preparedProcessor (sampleRate, blockSize));
            set (*instances.back(), ParameterIds::power, 0.0f);
            set (*instances.back(), ParameterIds::highBand, bandDbFor (betweenKeys, 0));
            set (*instances.back(), ParameterIds::lowBand, -bandDbFor (betweenKeys, 0));
            blocks.emplace_back (2, blockSize);
        }

        const auto source = noiseBlock (blockSize);
        juce::MidiBuffer midi;

        const auto runOnce = [&]
        {
            for (int i = 0; i < count; ++i)
            {
                blocks[(size_t) i].makeCopyOf (source, true);
                instances[(size_t) i]->processBlock (blocks[(size_t) i], midi);
            }
        };

        for (int i = 0; i < (int) (0.1 * sampleRate) / blockSize + 1; ++i) // past the ramps
            runOnce();

        for (auto _ : state)
        {
            runOnce();
            benchmark::DoNotOptimize (blocks.back().getReadPointer (0));
        }

        state.counters["per_instance"] = benchmark::Counter ((double) count, benchmark::Counter::kIsIterationInvariantRate
                                                                                | benchmark::Counter::kInvert);
        state.counters["realtime_x"] = benchmark::Counter ((double) blockSize / sampleRate * count,
                                                           benchmark::Counter::kIsIterationInvariantRate);
    }

    void chainArguments (benchmark::internal::Benchmark* b)
    {
        for (const auto rate : { 44100, 48000, 96000 })
            for (const auto size : { 64, 512 })
                for (const auto drive : { driveOff, driveOn })
                    for (const auto bands : { flat, onKey, betweenKeys, moving })
                        b->Args ({ rate, size, drive, bands, 0 });
        b->ArgNames ({ "rate", "block", "drive", "bands", "high" });
    }

    // High against Standard, next to each other, and small blocks against large: the drive on, the bands between
    // keys, at 48 kHz.
    void qualityArguments (benchmark::internal::Benchmark* b)
    {
        for (const auto size : { 64, 128, 512 })
            for (const auto high : { 0, 1 })
                b->Args ({ 48000, size, driveOn, betweenKeys, high });
        b->ArgNames ({ "rate", "block", "drive", "bands", "high" });
    }

    void stageArguments (benchmark::internal::Benchmark* b)
    {
        for (const auto size : { 64, 512 })
        {
            for (const auto stage : { 0, 1 })
                for (const auto bands : { onKey, betweenKeys })
                    b->Args ({ 44100, size, stage, bands });
            b->Args ({ 44100, size, 2, onKey });
        }
        b->ArgNames ({ "rate", "block", "stage", "between" });
    }
}

BENCHMARK (wholeProcessor)->Apply (qualityArguments)->Unit (benchmark::kMicrosecond)->Name ("driveQuality");
BENCHMARK (wholeProcessor)->Apply (chainArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (todaysProcessor)->Apply (chainArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (singleStage)->Apply (stageArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (construct)->Unit (benchmark::kMillisecond);
BENCHMARK (firstInstance)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->ArgName ("rate")->Unit (benchmark::kMillisecond);
BENCHMARK (furtherInstance)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->ArgName ("rate")->Unit (benchmark::kMillisecond);
BENCHMARK (session)->Arg (1)->Arg (32)->ArgName ("instances")->Unit (benchmark::kMicrosecond);
