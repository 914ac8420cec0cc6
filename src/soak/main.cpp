// dirazozu2-soak: an hour (by default) of demo material through two processors under identical random automation.
#include "console/QuietStandardOutput.h"
#include "console/UnicodeCommandLine.h"
#include "core/PluginProcessor.h"
#include "soak/SoakRun.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>

namespace
{
    // Runs two SoakRun objects with the same seed side by side until enough audio is rendered, and
    // checks the output sample by sample. Both advance exactly one block per round of the loop, so
    // their automation, block lengths and material position stay in step and a difference comes
    // from the processors. The first fault or difference ends the run with exit status 1 and a
    // command that repeats it; otherwise the output bits are folded into a digest by which
    // separate runs can be compared.
    constexpr double defaultMinutes = 60.0;
    constexpr double defaultSampleRate = 48000.0;
    constexpr int defaultBlockSize = 512;
    constexpr juce::int64 defaultSeed = 20261213;

    // The demo material peaks near -6 dBFS and the largest gain the parameters allow in series is 54 dB (post
    // gain 24 dB plus both bands at 15 dB), so an output above +60 dBFS can only come from a runaway state.
    constexpr float outputBound = 1000.0f;

    void printUsage()
    {
        std::cout <<
            "Usage: dirazozu2-soak [--minutes M | --seconds S] [--seed N] [--rate HZ] [--block-size N] [--verbose]\n"
            "\n"
            "Loops the built-in demo material through two DirazozU2 processors for M minutes of audio (default 60),\n"
            "setting every parameter to a random value before every block and varying the block length from 0 to\n"
            "the block size (default 512) at random, both from the same seed. Fails (exit status 1) at the first\n"
            "sample that is not finite, is subnormal or exceeds +60 dBFS, and at the first sample in which the two\n"
            "processors differ. Prints a digest of the whole output, equal across runs with the same options.\n"
            "--verbose also shows the summary of each network the processors print as they are made.\n";
    }

    struct Options
    {
        double seconds = defaultMinutes * 60.0;
        double sampleRate = defaultSampleRate;
        int blockSize = defaultBlockSize;
        juce::int64 seed = defaultSeed;
        bool verbose = false;
    };

    // Returns false when the usage should be shown: help was asked for, an option is unknown or
    // lacks its value, or a number is out of range.
    bool parse (const juce::StringArray& arguments, Options& options)
    {
        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& option = arguments[i];
            if (option == "--verbose")
            {
                options.verbose = true;
                continue;
            }

            // --verbose is dealt with above because it takes no value; an option standing last
            // here has none to read.
            if (option == "-h" || option == "--help" || i + 1 >= arguments.size())
                return false;

            const auto& value = arguments[++i];
            if (option == "--minutes")          options.seconds = value.getDoubleValue() * 60.0;
            else if (option == "--seconds")     options.seconds = value.getDoubleValue();
            else if (option == "--seed")        options.seed = value.getLargeIntValue();
            else if (option == "--rate")        options.sampleRate = value.getDoubleValue();
            else if (option == "--block-size")  options.blockSize = value.getIntValue();
            else                                return false;
        }
        // JUCE reads text that is not a number as 0, so --seconds abc is refused here.
        return options.seconds > 0.0 && options.sampleRate >= 8000.0 && options.blockSize > 0;
    }

    // An empty result means a usable sample. Finiteness comes first because NaN fails the bound
    // comparison and would pass as good.
    juce::String describeFault (float sample)
    {
        if (! std::isfinite (sample))
            return "a sample that is not finite (" + juce::String (sample) + ")";
        // Subnormal floats lie below about 1.2e-38, so it takes this many decimals to print one as
        // anything but zero.
        if (std::fpclassify (sample) == FP_SUBNORMAL)
            return "a subnormal sample (" + juce::String (sample, 50) + ")";
        if (std::abs (sample) > outputBound)
            return "a sample beyond +60 dBFS (" + juce::String (sample) + ")";
        return {};
    }
}

int main (int argc, char** argv)
{
    const UnicodeCommandLine commandLine (argc, argv);
    Options options;
    if (! parse (commandLine.getArguments(), options))
    {
        printUsage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    // Each processor prints a summary of every network it builds; the soak's own lines are what its user reads.
    std::optional<QuietStandardOutput> quietWhileMade;
    // Held in an optional so that it can end as soon as both processors exist, while first and
    // second stay in scope for the rest of main.
    quietWhileMade.emplace (! options.verbose);
    SoakRun first (std::make_unique<RavazazidAudioProcessor>(), options.seed);
    SoakRun second (std::make_unique<RavazazidAudioProcessor>(), options.seed);
    quietWhileMade.reset();
    first.prepare (options.sampleRate, options.blockSize);
    second.prepare (options.sampleRate, options.blockSize);

    // The loop works in whole blocks, so the last one may pass this total by up to one sample less
    // than the block size, 511 by default.
    const auto totalSamples = (juce::int64) std::ceil (options.seconds * options.sampleRate);
    const auto reproduce = juce::String ("dirazozu2-soak --seconds ") + juce::String (options.seconds)
                         + " --seed " + juce::String (options.seed) + " --rate " + juce::String (options.sampleRate)
                         + " --block-size " + juce::String (options.blockSize);
    const auto progressEvery = (juce::int64) (60.0 * options.sampleRate);
    auto nextProgress = progressEvery;
    juce::uint64 digest = 14695981039346656037ull; // FNV-1a over the output's bits
    float peak = 0.0f;

    while (first.getSamplesRendered() < totalSamples)
    {
        const auto& a = first.processNextBlock();
        const auto& b = second.processNextBlock();
        // The count already includes this block: 700 rendered after a block of 200 puts its start
        // at 500.
        const auto blockStart = first.getSamplesRendered() - a.getNumSamples();

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* x = a.getReadPointer (channel);
            const auto* y = b.getReadPointer (channel);

            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                // Only the first run's sample is examined; the comparison below holds the second
                // to the same bits.
                const auto fault = describeFault (x[i]);
                const auto where = " at sample " + juce::String (blockStart + i) + " of channel " + juce::String (channel);

                if (fault.isNotEmpty())
                {
                    std::cerr << "dirazozu2-soak: FAILED: " << fault << where << "\n  reproduce: " << reproduce << std::endl;
                    return 1;
                }

                // Bits are compared rather than values, so 0.0 and -0.0 count as different.
                if (std::memcmp (x + i, y + i, sizeof (float)) != 0)
                {
                    std::cerr << "dirazozu2-soak: FAILED: two processors under the same automation differ" << where
                              << " (" << x[i] << " against " << y[i] << ")\n  reproduce: " << reproduce << std::endl;
                    return 1;
                }

                juce::uint32 bits;
                std::memcpy (&bits, x + i, sizeof bits);
                // Takes 32 bits per step, with the product wrapping at 64 bits. Samples enter
                // channel by channel within each block, so the digest depends on block boundaries
                // as well as on the audio; the seed repeats both.
                digest = (digest ^ bits) * 1099511628211ull;
                peak = juce::jmax (peak, std::abs (x[i]));
            }
        }

        // progressEvery is one minute of audio, 2880000 samples at 48000 Hz, so the division gives
        // whole minutes.
        if (first.getSamplesRendered() >= nextProgress)
        {
            std::cout << "dirazozu2-soak: " << (first.getSamplesRendered() / progressEvery) << " min rendered, peak "
                      << juce::Decibels::gainToDecibels (peak) << " dBFS" << std::endl;
            nextProgress += progressEvery;
        }
    }

    std::cout << "dirazozu2-soak: passed " << first.getSamplesRendered() << " samples per channel ("
              << options.seconds << " s at " << options.sampleRate << " Hz), peak "
              << juce::Decibels::gainToDecibels (peak) << " dBFS, digest " << juce::String::toHexString ((juce::int64) digest)
              << std::endl;
    return 0;
}
