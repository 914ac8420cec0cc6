// Whether silence after a loud passage costs more than silence from the start, which decaying subnormal tails would.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double loudSeconds = 2.0;
    // Long enough for every tail (20 Hz high-pass, convolution, ramps) to fall past the subnormal range.
    constexpr double silenceBeforeTimingSeconds = 10.0;

    enum Start { fromSilence = 0, afterLoud = 1 };

    void process (RavazazidAudioProcessor& processor, juce::AudioBuffer<float>& block, int blocks, bool loud)
    {
        juce::MidiBuffer midi;
        juce::Random random (5);
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, loud ? 0.9f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
            processor.processBlock (block, midi);
        }
    }

    // Drive on at its hottest network and both bands lifted, so every stage holds energy when the loud part stops.
    void silenceCost (benchmark::State& state)
    {
        RavazazidAudioProcessor processor;
        auto& parameters = processor.getValueTreeState();
        const std::pair<juce::String, float> settings[] {
            { ParameterIds::power, 0.0f }, { ParameterIds::driveType, 6.0f }, { ParameterIds::preDrive, 0.0f },
            { ParameterIds::highBand, 12.0f }, { ParameterIds::lowBand, 12.0f }, { ParameterIds::postGain, 12.0f },
        };
        for (const auto& [id, value] : settings)
            parameters.getParameter (id)->setValueNotifyingHost (parameters.getParameter (id)->convertTo0to1 (value));

        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> block (2, blockSize);

        const auto blocksOf = [] (double seconds) { return (int) (seconds * sampleRate / blockSize); };
        if (state.range (0) == afterLoud)
            process (processor, block, blocksOf (loudSeconds), true);
        process (processor, block, blocksOf (silenceBeforeTimingSeconds), false);

        for (auto _ : state)
        {
            process (processor, block, 1, false);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        // What silence after the loud part has decayed to: 0 is exact silence, anything else must stay finite.
        state.counters["peak_after_silence"] = block.getMagnitude (0, blockSize);
        state.counters["subnormal_samples"] = (double) [&]
        {
            int count = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    count += std::fpclassify (block.getSample (c, i)) == FP_SUBNORMAL ? 1 : 0;
            return count;
        }();
    }
}

// Compare the two lines' times in one run: after_loud must not cost more than from_silence.
BENCHMARK (silenceCost)->ArgName ("after_loud")->Arg (fromSilence)->Arg (afterLoud)->Unit (benchmark::kMicrosecond);
