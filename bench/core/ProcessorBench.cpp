// The processor's cost per block, stage by stage, and the cost of building and preparing an instance.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <malloc.h>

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
    enum Bands { onKey = 0, betweenKeys = 1 };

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

    // Arguments: sample rate, block size, drive, bands.
    void wholeProcessor (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);

        auto processor = [] { QuietStandardOutput quiet; return std::make_unique<RavazazidAudioProcessor>(); }();
        auto& p = *processor;
        set (p, ParameterIds::power, state.range (2) == driveOn ? 0.0f : 1.0f);
        const auto bandDb = state.range (3) == onKey ? 0.0f : 4.5f; // 4.5 dB lies between the 3 and 6 dB keys
        set (p, ParameterIds::highBand, bandDb);
        set (p, ParameterIds::lowBand, -bandDb);
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);

        const auto source = noiseBlock (blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < 50; ++i) // past the ramps
        {
            block.makeCopyOf (source, true);
            p.processBlock (block, midi);
        }

        for (auto _ : state)
        {
            block.makeCopyOf (source, true);
            p.processBlock (block, midi);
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
        const auto position = state.range (3) == onKey ? 0.5f : 0.65f;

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

    void construct (benchmark::State& state)
    {
        QuietStandardOutput quiet;
        for (auto _ : state)
        {
            RavazazidAudioProcessor p;
            benchmark::DoNotOptimize (&p);
        }
    }

    void constructAndPrepare (benchmark::State& state)
    {
        QuietStandardOutput quiet;
        std::size_t heapInUse = 0;
        for (auto _ : state)
        {
            const auto before = mallinfo2().uordblks;
            auto p = std::make_unique<RavazazidAudioProcessor>();
            p->setRateAndBufferSizeDetails (48000.0, 512);
            p->prepareToPlay (48000.0, 512);
            heapInUse = mallinfo2().uordblks - before;
            benchmark::DoNotOptimize (p.get());
        }
        state.counters["heap_MiB"] = (double) heapInUse / (1024.0 * 1024.0);
    }

    void chainArguments (benchmark::internal::Benchmark* b)
    {
        for (const auto rate : { 44100, 48000 })
            for (const auto size : { 64, 512 })
                for (const auto drive : { driveOff, driveOn })
                    for (const auto bands : { onKey, betweenKeys })
                        b->Args ({ rate, size, drive, bands });
        b->ArgNames ({ "rate", "block", "drive", "between" });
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

BENCHMARK (wholeProcessor)->Apply (chainArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (singleStage)->Apply (stageArguments)->Unit (benchmark::kMicrosecond);
BENCHMARK (construct)->Unit (benchmark::kMillisecond);
BENCHMARK (constructAndPrepare)->Unit (benchmark::kMillisecond);
