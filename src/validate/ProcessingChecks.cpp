// The matrix is cheap per case, so it covers every rate with every block size.
#include "ProcessingChecks.h"

std::vector<CheckGroup::Check> ProcessingChecks::getChecks()
{
    return {
        { "ProcessingMatrix", [this] { checkProcessingMatrix(); } },
    };
}

void ProcessingChecks::checkProcessingMatrix()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    juce::Random random (1);

    for (const auto sampleRate : sampleRates)
    {
        for (const auto blockSize : blockSizes)
        {
            // Loud material, then three times as much silence for tails to die away in; tiny blocks get fewer
            // callbacks' worth, since each callback costs the same checks whatever its length.
            const auto seconds = juce::jmin (0.2, blockSize * callbacksPerCase / sampleRate);
            const auto input = makeInput (sampleRate, seconds / 4.0, seconds * 3.0 / 4.0);

            instance->releaseResources();
            prepare (*instance, sampleRate, blockSize);
            randomiseParameters (*instance, random);

            const auto where = describe (sampleRate, blockSize);

            // First steady blocks of the prepared size, then lengths that change every block, empty ones included.
            auto fixed = render (*instance, input, [blockSize] { return blockSize; });
            juce::Random lengths ((juce::int64) sampleRate + blockSize);
            auto varying = render (*instance, input, [&lengths, blockSize]
            {
                return lengths.nextInt (5) == 0 ? 0 : lengths.nextInt (blockSize + 1);
            });

            for (const auto* rendering : { &fixed, &varying })
            {
                const auto kind = rendering == &fixed ? "fixed blocks" : "varying blocks";
                if (rendering->signalFault.isNotEmpty())
                    report.fail (where + ", " + kind + ": " + rendering->signalFault);
                expectRealtimeSafe (rendering->calls, where + ", " + kind);
            }
        }
    }

    instance->releaseResources();
}
