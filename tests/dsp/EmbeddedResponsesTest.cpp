// The responses the build rebuilt for the common rates are, bit for bit, what preparing would rebuild, and preparing
// at those rates reads them; any other rate is rebuilt as before.
#include "dsp/EmbeddedResponses.h"
#include "dsp/MinimumPhaseResponse.h"
#include "dsp/ResponseLibrary.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
    struct Response { const char* name; const char* data; int size; };

    // The shortest and longest of each band; every one of the twenty is in the table.
    const Response responses[] {
        { "highband_ir_00", BinaryData::highband_ir_00_wav, BinaryData::highband_ir_00_wavSize },
        { "highband_ir_10", BinaryData::highband_ir_10_wav, BinaryData::highband_ir_10_wavSize },
        { "lowband_ir_01", BinaryData::lowband_ir_01_wav, BinaryData::lowband_ir_01_wavSize },
        { "lowband_ir_10", BinaryData::lowband_ir_10_wav, BinaryData::lowband_ir_10_wavSize },
    };
    constexpr int bandResponses = 20;
}

TEST (EmbeddedResponsesTest, HoldsEveryBandResponseAtEveryCommonRateAsPreparingWouldRebuildIt)
{
    EXPECT_EQ (EmbeddedResponses::getNumEntries(), (std::size_t) bandResponses * EmbeddedResponses::rates.size());

    const auto library = ResponseLibrary::getShared();
    // A rebuild at 192 kHz costs most (the longest transforms): one response there, the others at 22.05 and 48 kHz.
    for (const auto& r : responses)
        for (const auto rate : { 22050.0, 48000.0, 192000.0 })
        {
            if (rate == 192000.0 && r.data != BinaryData::lowband_ir_10_wav)
                continue;
            const auto recorded = library->recorded (r.data, r.size);
            ASSERT_NE (recorded, nullptr) << r.name;
            const auto embedded = EmbeddedResponses::find (recorded->identity.bytes, recorded->identity.hash, rate);
            ASSERT_NE (embedded.data, nullptr) << r.name << " at " << rate << " Hz";
            const std::vector<float> fromTable (embedded.data, embedded.data + embedded.length);
            EXPECT_EQ (fromTable, MinimumPhaseResponse::atRate (recorded->samples, recorded->sampleRate, rate))
                << r.name << " at " << rate << " Hz";
        }
}

TEST (EmbeddedResponsesTest, PreparingReadsTheTableAtCommonRatesAndRebuildsAtOthers)
{
    const auto library = ResponseLibrary::getShared();
    const auto recorded = library->recorded (responses[2].data, responses[2].size);
    ASSERT_NE (recorded, nullptr);

    for (const auto rate : EmbeddedResponses::rates)
    {
        MinimumPhaseResponse rebuilder;
        const auto before = library->getBuilds();
        const auto atRate = library->atRate (recorded, rate, rebuilder);
        const auto after = library->getBuilds();
        EXPECT_EQ (after.embedded - before.embedded, 1) << rate << " Hz";
        EXPECT_EQ ((double) atRate->size(), std::round ((double) recorded->samples.size() * rate / recorded->sampleRate));
    }

    // Neither a rate between the common ones nor the file's own is in the table.
    for (const auto rate : { 50000.0, 44100.0 })
        EXPECT_EQ (EmbeddedResponses::find (recorded->identity.bytes, recorded->identity.hash, rate).data, nullptr) << rate;
    MinimumPhaseResponse rebuilder;
    const auto before = library->getBuilds();
    const auto at50k = library->atRate (recorded, 50000.0, rebuilder);
    EXPECT_EQ (library->getBuilds().embedded, before.embedded);
    EXPECT_EQ (library->getBuilds().rebuilt, before.rebuilt + 1);
    EXPECT_EQ (*at50k, MinimumPhaseResponse::atRate (recorded->samples, recorded->sampleRate, 50000.0));

    // Another file of the same size is not mistaken for it.
    EXPECT_EQ (EmbeddedResponses::find (recorded->identity.bytes, recorded->identity.hash ^ 1u, 48000.0).data, nullptr);
}
