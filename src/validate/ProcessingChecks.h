// Checks processing at every supported sample rate and block size, steady and varying.
#pragma once

#include "CheckGroup.h"

class ProcessingChecks : public CheckGroup
{
public:
    using CheckGroup::CheckGroup;

    std::vector<Check> getChecks() override;

private:
    static constexpr double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    static constexpr int blockSizes[] { 1, 16, 64, 512, 1024, 4096 };
    static constexpr double callbacksPerCase = 600.0;

    void checkProcessingMatrix();
};
