// What rebuilding one band response for a rate costs, and its parts, so that preparation spends its time knowingly.
//
// Arguments: the target rate. rebuild rebuilds the longest band response (7427 frames at 44.1 kHz) with a
// rebuilder kept from one response to the next, as a band does, rebuildAlone with a new one each time; the other
// rows each time one of its steps alone on the same sizes: a double-precision transform planned, run and freed
// (with FFTW's tables freed too, or kept by another plan), and the logarithms and exponentials of its spectra.
#include "dsp/FftwPlanner.h"
#include "dsp/MinimumPhaseResponse.h"
#include "dsp/RealTransform.h"

#include "BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <complex>

namespace
{
    std::vector<float> longestLowBandResponse()
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
            new juce::MemoryInputStream (BinaryData::lowband_ir_10_wav, (size_t) BinaryData::lowband_ir_10_wavSize, false), true));
        juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }

    // The size of the rebuild's cepstrum transforms at a rate: four times the rebuilt length's power of two.
    int cepstrumSize (int length, double rate)
    {
        auto size = 1;
        while (size < (int) std::lround (length * rate / 44100.0))
            size <<= 1;
        return 4 * size;
    }

    // One rebuilder for every response, as a band uses it: its plans are made once.
    void rebuild (benchmark::State& state)
    {
        const auto response = longestLowBandResponse();
        MinimumPhaseResponse rebuilder;
        for (auto _ : state)
            benchmark::DoNotOptimize (rebuilder.rebuild (response, 44100.0, (double) state.range (0)).data());
    }

    // A rebuilder for each response, planning every transform anew.
    void rebuildAlone (benchmark::State& state)
    {
        const auto response = longestLowBandResponse();
        for (auto _ : state)
            benchmark::DoNotOptimize (MinimumPhaseResponse::atRate (response, 44100.0, (double) state.range (0)).data());
    }

    void transform (benchmark::State& state)
    {
        const auto size = cepstrumSize ((int) longestLowBandResponse().size(), (double) state.range (0));
        const std::vector<double> signal ((size_t) size, 0.5);
        for (auto _ : state)
            benchmark::DoNotOptimize (FftwPlanner::forward (signal).data());
    }

    // The same while another plan lives, so that FFTW keeps its planner's tables between transforms.
    void transformKeepingTables (benchmark::State& state)
    {
        const RealTransform other (64);
        transform (state);
    }

    void logarithms (benchmark::State& state)
    {
        const auto size = cepstrumSize ((int) longestLowBandResponse().size(), (double) state.range (0));
        std::vector<std::complex<double>> bins ((size_t) size / 2 + 1, { 0.3, 0.4 });
        std::vector<double> out (bins.size());
        for (auto _ : state)
        {
            for (size_t i = 0; i < bins.size(); ++i)
                out[i] = 0.5 * std::log (std::norm (bins[i])); // as the rebuild takes them
            benchmark::DoNotOptimize (out.data());
        }
    }

    void exponentials (benchmark::State& state)
    {
        const auto size = cepstrumSize ((int) longestLowBandResponse().size(), (double) state.range (0));
        std::vector<std::complex<double>> bins ((size_t) size / 2 + 1, { -0.3, 0.4 });
        for (auto _ : state)
        {
            for (auto& bin : bins)
                bin = std::exp (bin);
            benchmark::DoNotOptimize (bins.data());
        }
    }

    void rates (benchmark::internal::Benchmark* b)
    {
        for (const auto rate : { 48000, 96000, 192000 })
            b->Arg (rate);
        b->ArgName ("rate")->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (rebuild)->Apply (rates);
BENCHMARK (rebuildAlone)->Apply (rates);
BENCHMARK (transform)->Apply (rates);
BENCHMARK (transformKeepingTables)->Apply (rates);
BENCHMARK (logarithms)->Apply (rates);
BENCHMARK (exponentials)->Apply (rates);
