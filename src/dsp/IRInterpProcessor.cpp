// Registration, blend weights by distance to the position, preparation and the summed rendering of a band.
#include "IRInterpProcessor.h"

#include <algorithm>
#include <cmath>

void IRInterpProcessor::setIRForValue (const void* data, int size, float key, float gainDb)
{
    if (convolutions.empty())
    {
        minValue = key;
        maxValue = key;
    }
    else
    {
        minValue = std::min (minValue, key);
        maxValue = std::max (maxValue, key);
    }

    order.push_back ((std::uint64_t) convolutions.size());
    convolutions.emplace_back (*library, data, size, key, gainDb);
    positionOfTargets.reset();
}

void IRInterpProcessor::setParamValue (float position)
{
    if (convolutions.size() == 1)
    {
        auto& only = convolutions.front();
        only.setWeightTarget (only.gain);
        targetsMoved = true;
        return;
    }

    if (convolutions.empty())
        return;

    const auto v = juce::jlimit (minValue, maxValue, position);

    // Hosts send the position with every block; the weights' targets change only with it.
    if (positionOfTargets == v)
        return;
    positionOfTargets = v;
    targetsMoved = true;

    std::sort (order.begin(), order.end(), [this, v] (std::uint64_t a, std::uint64_t b)
    {
        return std::abs (convolutions[a].value - v) < std::abs (convolutions[b].value - v);
    });

    auto& nearest = convolutions[order[0]];

    if (nearest.value == v)
    {
        nearest.setWeightTarget (nearest.gain);

        for (std::size_t i = 1; i < order.size(); ++i)
            convolutions[order[i]].setWeightTarget (0.0f);

        return;
    }

    auto& second = convolutions[order[1]];
    const auto c = 1.0f - std::abs ((nearest.value - v) / (nearest.value - second.value));

    nearest.setWeightTarget (nearest.gain * c);
    second.setWeightTarget (second.gain * (1.0f - c));

    for (std::size_t i = 2; i < order.size(); ++i)
        convolutions[order[i]].setWeightTarget (0.0f);
}

void IRInterpProcessor::prepare (double sampleRate, int blockSize, int numChannels, float)
{
    setParamValue (0.0f);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    // One layout for the band, from its longest response at this rate: every entry reads the same spectra. The
    // responses no instance has rebuilt for this rate yet share one rebuilder, and so its plans.
    MinimumPhaseResponse rebuilder;
    auto longest = 0;
    for (auto& entry : convolutions)
        if (! entry.isPlainGain())
            longest = juce::jmax (longest, (int) entry.getResponseAt (sampleRate, rebuilder).size());

    // The layout depends on the rate (through the responses' length) and on the block size (through the head):
    // its plans and cuts are shared per layout, the responses at the rate whatever the block size.
    input.prepare (library->plans (ConvolutionLayout::forBlocks (longest, blockSize)),
                   numChannels);
    chunk.assign ((size_t) numChannels, nullptr);
    silence.assign ((size_t) input.getLayout().headLength, 0.0f);

    for (auto& entry : convolutions)
        entry.prepare (spec, input);

    blend.prepareBlend (input);
    blendOutput.setSize (numChannels, blockSize);
    blendRenders = false;
    blendRendersAlone = false;
}

bool IRInterpProcessor::updateBlend (bool& restart)
{
    restart = false;

    // No target moved since the blend was made, so nothing ramps and the steady entries are the blend's.
    if (blendRenders && ! targetsMoved)
    {
        // From the second block of a blend on, the entries have nothing left to do: they settled in the first.
        blendRendersAlone = blendHasNoOtherEntry;
        return true;
    }

    const auto ramping = std::any_of (convolutions.begin(), convolutions.end(),
                                      [] (const InterpolatableConvolution& e) { return e.isRamping(); });

    if (ramping)
    {
        // The entries render on their own again, each catching up with what it owes from the band's history.
        restart = blendRenders;
        blendRenders = false;
        return false;
    }

    InterpolatableConvolution* steady[2] {};
    float weights[2] {};
    int count = 0, sounding = 0;
    blendRendersAlone = false;

    for (auto& entry : convolutions)
    {
        if (entry.getWeightTarget() == 0.0f)
            continue;
        ++sounding;
        if (! entry.isPlainGain() && count < 2)
        {
            steady[count] = &entry;
            weights[count++] = entry.getWeightTarget();
        }
    }

    if (count == 0)
    {
        blendRenders = false;
        return false;
    }

    const auto sameBlend = blendRenders && steady[0] == blendedEntries[0] && steady[1] == blendedEntries[1]
                           && weights[0] == blendedWeights[0] && weights[1] == blendedWeights[1];

    targetsMoved = false;

    if (sameBlend)
    {
        blendRendersAlone = blendHasNoOtherEntry;
        return true;
    }

    const auto fromEntries = ! blendRenders;
    blend.makeBlend (steady[0]->getEngine(), weights[0], steady[1] != nullptr ? &steady[1]->getEngine() : nullptr, weights[1]);
    blend.reset();
    input.keepSpectraCurrent();

    // Entries that rendered on their own until now hand their weighted output still owed to the blend; otherwise
    // the blend catches up from the band's history.
    auto tookOver = false;
    for (int i = 0; i < count; ++i)
        if (fromEntries && steady[i]->wasRendering())
        {
            blend.addPendingFrom (input, steady[i]->getEngine(), weights[i]);
            steady[i]->getEngine().reset();
            tookOver = true;
        }

    if (! tookOver)
        blend.catchUp (input);

    blendRenders = true;
    blendHasNoOtherEntry = sounding == count;
    std::copy (steady, steady + 2, blendedEntries);
    std::copy (weights, weights + 2, blendedWeights);
    return true;
}

InterpolatableConvolution* IRInterpProcessor::settledPlainGain() noexcept
{
    InterpolatableConvolution* alone = nullptr;

    for (auto& entry : convolutions)
    {
        if (entry.isSettledSilent())
            continue;
        if (alone != nullptr || ! entry.isPlainGain() || entry.isRamping())
            return nullptr;
        alone = &entry;
    }

    return alone;
}

void IRInterpProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto channels = juce::jmin (buffer.getNumChannels(), input.getNumChannels());

    auto restart = false;
    const auto blended = updateBlend (restart);
    // At the flat setting, once settled, the band is one plain gain: the block is scaled in place, without any
    // entry's scratch, which in blocks of 64 took more than the gain itself.
    auto* const plainGainAlone = blended ? nullptr : settledPlainGain();
    // The blend of the steady entries is all that sounds and the entries settled: they are left out of the block.
    const auto entriesWork = plainGainAlone == nullptr && ! (blended && blendRendersAlone);

    auto anyConvolves = blended;
    if (entriesWork)
        for (auto& entry : convolutions)
        {
            entry.beginBlock (input, channels, numSamples, blended, restart);
            anyConvolves = anyConvolves || entry.convolvesThisBlock();
        }

    if (blended)
        blendOutput.setSize (channels, numSamples, false, false, true);

    // A band at its flat setting transforms nothing; the history still follows the input for when it moves.
    if (! anyConvolves)
        input.leaveSpectraBehind();

    const auto silent = buffer.hasBeenCleared();

    for (int start = 0; start < numSamples;)
    {
        const auto count = juce::jmin (numSamples - start, input.samplesToNextBoundary());

        for (int c = 0; c < input.getNumChannels(); ++c)
            chunk[(size_t) c] = c < channels && ! silent ? buffer.getReadPointer (c, start) : silence.data();

        input.push (chunk.data(), count);

        if (anyConvolves)
        {
            const auto due = input.transformDueLevels();
            input.prepareHead (count);

            if (entriesWork)
                for (auto& entry : convolutions)
                    if (entry.convolvesThisBlock())
                        entry.renderChunk (input, start, count);

            if (blended)
                blend.render (input, blendOutput.getArrayOfWritePointers(), channels, start, count);

            if (due != 0)
            {
                if (entriesWork)
                    for (auto& entry : convolutions)
                        if (entry.convolvesThisBlock())
                            entry.accumulate (input, due);

                if (blended)
                    blend.accumulate (input, due);
            }
        }

        start += count;
    }

    if (plainGainAlone != nullptr)
    {
        plainGainAlone->processAloneInPlace (buffer, channels);
        return;
    }

    if (entriesWork)
        for (auto& entry : convolutions)
            entry.finishBlock (buffer);

    buffer.clear();

    if (entriesWork)
        for (const auto& entry : convolutions)
        {
            const auto& scratch = entry.getScratch();

            if (scratch.hasBeenCleared())
                continue;

            for (int c = 0; c < juce::jmin (scratch.getNumChannels(), buffer.getNumChannels()); ++c)
                buffer.addFrom (c, 0, scratch, c, 0, numSamples);
        }

    if (blended)
        for (int c = 0; c < channels; ++c)
            buffer.addFrom (c, 0, blendOutput, c, 0, numSamples);
}
