// A keyed response: decoded once, rebuilt for the processing rate, convolved with zero latency, weighted on a ramp.
#include "InterpolatableConvolution.h"

#include <algorithm>

// Turns one keyed recording into a weighted share of a band's output, held in scratch until the
// band sums it. After prepare, each block runs beginBlock, then renderChunk and accumulate per
// chunk if the entry convolves for itself, then finishBlock. Two flags steer this: wasActive
// carries over from the previous block and shows when the engine must catch up, while
// rendersOwnOutput holds for the current block only.
InterpolatableConvolution::InterpolatableConvolution (ResponseLibrary& sharedLibrary, const void* data, int size,
                                                      float key, float gainDb)
    : value (key),
      gain (juce::Decibels::decibelsToGain (gainDb)),
      library (sharedLibrary),
      recorded (library.recorded (data, size))
{
    if (recorded != nullptr)
        plainGain = recorded->plainGain;
}

const std::vector<float>& InterpolatableConvolution::getResponseAt (double sampleRate, MinimumPhaseResponse& rebuilder)
{
    static const std::vector<float> none;

    if (recorded == nullptr || isPlainGain())
        return none;

    // The initial rate of 0 forces the first fetch: asking at 44100, 48000 and 48000 again counts
    // two rebuilds.
    if (sampleRate != rateOfResponseAtRate)
    {
        responseAtRate = library.atRate (recorded, sampleRate, rebuilder);
        rateOfResponseAtRate = sampleRate;
        ++responseRebuilds;
    }

    return *responseAtRate;
}

const std::vector<float>& InterpolatableConvolution::getPreparedResponse() const noexcept
{
    static const std::vector<float> none;
    return responseAtRate != nullptr ? *responseAtRate : none;
}

void InterpolatableConvolution::prepare (const juce::dsp::ProcessSpec& spec, const ConvolutionInput& input)
{
    if (! isPlainGain())
    {
        MinimumPhaseResponse rebuilder; // makes nothing when the band asked for the response at this rate already
        const auto& response = getResponseAt (spec.sampleRate, rebuilder);
        // A file that did not decode has no recording to look up in the library, so its partitions
        // are made here from the empty response.
        engine.prepare (recorded != nullptr ? library.partitions (*recorded, spec.sampleRate, response, input.getPlans())
                                            : std::make_shared<const ResponsePartitions> (response, input.getPlans()),
                        input);
    }

    scratch.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    weight.prepare (spec);
    weight.setRampDurationSeconds (weightRampSeconds); // ends any ramp: the weight stands at its target
    wasActive = false;
}

void InterpolatableConvolution::beginBlock (ConvolutionInput& input, int numChannels, int numSamples, bool blended,
                                            bool restart)
{
    // Never grows past what prepare() allocated: hosts send shorter blocks all the time.
    scratch.setSize (numChannels, numSamples, false, false, true);
    rendersOwnOutput = false;

    if (! isActive())
    {
        if (wasActive)
        {
            wasActive = false;
            engine.reset(); // nothing stale is owed when it starts again
        }

        scratch.clear();
        return;
    }

    if (! isPlainGain())
    {
        if (blended)
        {
            // The band's sum skips a cleared scratch, so this entry isn't added on top of the
            // blend that already contains it.
            scratch.clear();
        }
        else
        {
            // An entry inside the blend keeps wasActive true, so only restart reveals that its own
            // engine has fallen behind.
            if (! wasActive || restart)
            {
                input.keepSpectraCurrent();
                engine.reset();
                engine.catchUp (input);
            }

            rendersOwnOutput = true;
        }
    }

    wasActive = true;
}

void InterpolatableConvolution::renderChunk (ConvolutionInput& input, int startSample, int count) noexcept
{
    engine.render (input, scratch.getArrayOfWritePointers(), scratch.getNumChannels(), startSample, count);
}

void InterpolatableConvolution::finishBlock (const juce::AudioBuffer<float>& input)
{
    // Skipping the weight under a blend loses no ramp progress, because the band blends only while
    // no weight is ramping.
    if (! wasActive || scratch.getNumSamples() == 0 || ! (rendersOwnOutput || isPlainGain()))
        return;

    if (isPlainGain())
    {
        if (input.hasBeenCleared())
            scratch.clear();
        else
            for (int c = 0; c < scratch.getNumChannels(); ++c)
                scratch.copyFromWithRamp (c, 0, input.getReadPointer (c), scratch.getNumSamples(), *plainGain, *plainGain);
    }

    juce::dsp::AudioBlock<float> block (scratch);
    // The weight already includes the entry's gain: with keys 0 and 6 at position 2, the targets
    // are 2/3 and 1/3 of the respective gains.
    weight.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void InterpolatableConvolution::processAloneInPlace (juce::AudioBuffer<float>& buffer, int numChannels)
{
    jassert (isPlainGain() && isActive() && ! isRamping());
    wasActive = true;
    rendersOwnOutput = false;

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    // A silent block stays flagged silent, and a gain of 0 leaves the whole block so, as the band's sum would.
    if (buffer.hasBeenCleared() || *plainGain == 0.0f)
    {
        buffer.clear();
        return;
    }

    // The same two roundings as the entry's scratch takes: the plain gain, then the weight, which stands still and
    // so is the same for every sample; a factor of exactly 1 changes nothing.
    for (int c = 0; c < numChannels; ++c)
    {
        buffer.applyGain (c, 0, buffer.getNumSamples(), *plainGain);
        buffer.applyGain (c, 0, buffer.getNumSamples(), weight.getGainLinear());
    }
}
