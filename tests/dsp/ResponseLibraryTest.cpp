// Band responses built once per process and shared: by instances on one thread, by threads preparing at once, and
// across block sizes; freed with the last instance; told apart by content.
#include "dsp/FftwPlanner.h"
#include "dsp/IRInterpProcessor.h"

#include "BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

namespace
{
    struct Response { const char* data; int size; };

    const Response lowResponses[] {
        { BinaryData::lowband_ir_00_wav, BinaryData::lowband_ir_00_wavSize }, { BinaryData::lowband_ir_01_wav, BinaryData::lowband_ir_01_wavSize },
        { BinaryData::lowband_ir_02_wav, BinaryData::lowband_ir_02_wavSize }, { BinaryData::lowband_ir_03_wav, BinaryData::lowband_ir_03_wavSize },
        { BinaryData::lowband_ir_04_wav, BinaryData::lowband_ir_04_wavSize }, { BinaryData::unit_impulse_wav, BinaryData::unit_impulse_wavSize },
        { BinaryData::lowband_ir_06_wav, BinaryData::lowband_ir_06_wavSize }, { BinaryData::lowband_ir_07_wav, BinaryData::lowband_ir_07_wavSize },
        { BinaryData::lowband_ir_08_wav, BinaryData::lowband_ir_08_wavSize }, { BinaryData::lowband_ir_09_wav, BinaryData::lowband_ir_09_wavSize },
        { BinaryData::lowband_ir_10_wav, BinaryData::lowband_ir_10_wavSize },
    };
    constexpr int responsesThatConvolve = 10; // all but the unit impulse, a plain gain

    std::unique_ptr<IRInterpProcessor> makeLowBand()
    {
        auto band = std::make_unique<IRInterpProcessor>();
        for (int k = 0; k < 11; ++k)
            band->setIRForValue (lowResponses[k].data, lowResponses[k].size, (float) k / 10.0f, 0.0f);
        return band;
    }

    // The band's output for a noise burst, between two keys so that two responses convolve, in blocks of blockSize.
    std::vector<float> render (IRInterpProcessor& band, int blockSize)
    {
        constexpr int length = 6000;
        juce::AudioBuffer<float> audio (2, length);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, random.nextFloat() - 0.5f);

        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
            band.setParamValue (0.37f);
            band.process (view);
        }

        return { audio.getReadPointer (1), audio.getReadPointer (1) + length };
    }

    struct Preparation { double rate; int blockSize; };

    ResponseLibrary::Builds since (const ResponseLibrary::Builds& now, const ResponseLibrary::Builds& before)
    {
        return { now.decoded - before.decoded, now.rebuilt - before.rebuilt, now.planned - before.planned, now.cut - before.cut,
                 now.embedded - before.embedded };
    }
}

TEST (ResponseLibraryTest, ThreadsPreparingAtMixedRatesConcurrentlyBuildEachPieceOnceAndSoundAsAlone)
{
    // Two threads for every preparation, so that each piece is wanted by two threads at once; rates the build
    // prepared (48 and 96 kHz), one it did not (64 kHz), which rebuilds while preparing, and the files' own, and
    // two block sizes with one head length (256 and 300) and one with another.
    const Preparation preparations[] { { 48000.0, 256 }, { 96000.0, 300 }, { 44100.0, 64 }, { 48000.0, 300 }, { 96000.0, 64 },
                                       { 64000.0, 300 } };
    constexpr int threadsPerPreparation = 2;

    const auto library = ResponseLibrary::getShared();
    const auto before = library->getBuilds();

    std::vector<std::unique_ptr<IRInterpProcessor>> bands;
    for (size_t i = 0; i < std::size (preparations) * threadsPerPreparation; ++i)
        bands.push_back (makeLowBand());

    const auto afterConstruction = library->getBuilds();
    EXPECT_EQ (since (afterConstruction, before).decoded, 11) << "the files are decoded once for every instance";

    std::atomic<int> waiting { (int) bands.size() };
    std::vector<std::vector<float>> outputs (bands.size());
    std::vector<std::thread> threads;

    for (size_t i = 0; i < bands.size(); ++i)
        threads.emplace_back ([&, i]
        {
            const auto& preparation = preparations[i / threadsPerPreparation];
            for (--waiting; waiting.load() > 0;)
                std::this_thread::yield(); // all start preparing together
            bands[i]->prepare (preparation.rate, preparation.blockSize, 2);
            outputs[i] = render (*bands[i], preparation.blockSize);
        });

    for (auto& thread : threads)
        thread.join();

    // What the preparations ask for: responses per rate other than the files', plans per layout, cuts per layout
    // (a rate and a head length; the layout follows from those two).
    std::set<double> rebuiltRates;
    std::set<std::pair<double, int>> layouts;
    for (const auto& preparation : preparations)
    {
        if (preparation.rate != 44100.0)
            rebuiltRates.insert (preparation.rate);
        layouts.insert ({ preparation.rate, ConvolutionLayout::headLengthFor (preparation.blockSize) });
    }

    const auto built = since (library->getBuilds(), afterConstruction);
    EXPECT_EQ (built.decoded, 0);
    EXPECT_EQ (built.rebuilt, responsesThatConvolve * (int) rebuiltRates.size());
    EXPECT_EQ (built.embedded, responsesThatConvolve * 2) << "48 and 96 kHz are read from the build's table";
    EXPECT_EQ (built.planned, (int) layouts.size());
    EXPECT_EQ (built.cut, responsesThatConvolve * (int) layouts.size());

    // Each sounds exactly as a band prepared alone, after all the others are gone.
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i].reset();

    for (size_t i = 0; i < bands.size(); i += threadsPerPreparation)
    {
        const auto& preparation = preparations[i / threadsPerPreparation];
        auto alone = makeLowBand();
        alone->prepare (preparation.rate, preparation.blockSize, 2);
        const auto expected = render (*alone, preparation.blockSize);

        for (size_t t = 0; t < threadsPerPreparation; ++t)
            EXPECT_EQ (outputs[i + t], expected) << preparation.rate << " Hz, blocks of " << preparation.blockSize;
    }
}

TEST (ResponseLibraryTest, AFurtherInstanceBuildsNothingAndTheLastToGoFreesEverything)
{
    ASSERT_EQ (FftwPlanner::getNumLivePlans(), 0);

    for (const auto rate : { 44100.0, 48000.0, 192000.0 })
    {
        auto first = makeLowBand();
        first->prepare (rate, 512, 2);
        const auto& library = first->getLibrary();
        const auto afterFirst = library.getBuilds();
        const auto livePieces = library.getNumLivePieces();
        EXPECT_GT (livePieces, 0);

        auto second = makeLowBand();
        second->prepare (rate, 512, 2);
        const auto built = since (library.getBuilds(), afterFirst);
        EXPECT_EQ (built.decoded + built.rebuilt + built.planned + built.cut, 0) << rate << " Hz";
        EXPECT_EQ (library.getNumLivePieces(), livePieces) << rate << " Hz";

        // Not copies: the very same samples.
        for (std::size_t e = 0; e < first->getNumEntries(); ++e)
            if (! first->getEntry (e).isPlainGain())
                EXPECT_EQ (first->getEntry (e).getPreparedResponse().data(), second->getEntry (e).getPreparedResponse().data());

        first.reset();
        EXPECT_GT (second->getLibrary().getNumLivePieces(), 0) << "freed while an instance still plays them";
        EXPECT_EQ (render (*second, 512).size(), 6000u);

        const std::weak_ptr<const ResponseLibrary> watch = ResponseLibrary::getShared();
        second.reset();
        EXPECT_TRUE (watch.expired()) << rate << " Hz";
        EXPECT_EQ (FftwPlanner::getNumLivePlans(), 0) << rate << " Hz";
    }
}

TEST (ResponseLibraryTest, PreparingAgainWithAnotherBlockSizeRebuildsNothingTheRateAloneDecides)
{
    constexpr double rate = 96000.0;
    struct Case { int blockSize; bool sameHead; };
    // 512 then: 1024 and 4096 keep the longest head (512), 64 and 100 take the shortest, 300 one between.
    const Case cases[] { { 1024, true }, { 4096, true }, { 64, false }, { 100, true }, { 300, false }, { 512, false } };

    auto band = makeLowBand();
    band->prepare (rate, 512, 2);
    const auto& library = band->getLibrary();

    for (const auto& c : cases)
    {
        const auto before = library.getBuilds();
        band->prepare (rate, c.blockSize, 2);
        const auto built = since (library.getBuilds(), before);

        EXPECT_EQ (built.rebuilt, 0) << "blocks of " << c.blockSize;
        EXPECT_EQ (built.planned, c.sameHead ? 0 : 1) << "blocks of " << c.blockSize;
        EXPECT_EQ (built.cut, c.sameHead ? 0 : responsesThatConvolve) << "blocks of " << c.blockSize;
    }
}

TEST (ResponseLibraryTest, ResponsesAreKnownByTheirContentNotByWhereTheyLie)
{
    // Two files of one size, different only in their samples.
    const auto waveFile = [] (float decay)
    {
        juce::AudioBuffer<float> response (1, 256);
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (0, i, std::pow (decay, (float) i));

        juce::MemoryBlock file;
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (file, false), 44100.0, 1, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
        }
        return file;
    };

    const auto a = waveFile (0.9f), b = waveFile (0.8f);
    ASSERT_EQ (a.getSize(), b.getSize());
    const auto library = ResponseLibrary::getShared();

    // One block of memory holds one file, then the other: a library that knew responses by where they lie would
    // give the first back for the second.
    juce::MemoryBlock memory (a);
    const auto first = library->recorded (memory.getData(), (int) memory.getSize());
    memory.copyFrom (b.getData(), 0, b.getSize());
    const auto second = library->recorded (memory.getData(), (int) memory.getSize());
    const auto elsewhere = library->recorded (b.getData(), (int) b.getSize());

    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);
    EXPECT_NE (first->samples, second->samples);
    EXPECT_EQ (second, elsewhere) << "the same file in two places is one response";

    const char notAWaveFile[] = "RIFF....WAVE";
    EXPECT_EQ (library->recorded (notAWaveFile, (int) sizeof (notAWaveFile)), nullptr);
}
