// A keyed response: decoded once, rebuilt for the processing rate, convolved with zero latency, weighted on a ramp.
#include "InterpolatableConvolution.h"

#include "MinimumPhaseResponse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

InterpolatableConvolution::InterpolatableConvolution (const void* data, int size, float key, float gainDb)
    : value (key),
      gain (juce::Decibels::decibelsToGain (gainDb))
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return;

    const auto length = (int) reader->lengthInSamples;
    responseSampleRate = reader->sampleRate;

    juce::AudioBuffer<float> decoded (1, length);
    reader->read (&decoded, 0, length, 0, true, false);

    const auto* samples = decoded.getReadPointer (0);

    // A one-sample response (the flat position of every band) would otherwise cost a full second-long
    // convolution; as a plain gain it is also exact at every rate.
    if (std::all_of (samples + 1, samples + length, [] (float s) { return s == 0.0f; }))
        plainGain = samples[0];
    else
        response.assign (samples, samples + length);
}

const std::vector<float>& InterpolatableConvolution::getResponseAt (double sampleRate)
{
    if (sampleRate != rateOfResponseAtRate)
    {
        // Resampled in the time domain, a shelf that starts with its largest sample rings before it, and cutting
        // that off to keep zero latency changes its gain by many decibels at high rates; rebuilt from its
        // magnitude it keeps the band's sound.
        responseAtRate = MinimumPhaseResponse::atRate (response, responseSampleRate, sampleRate);
        rateOfResponseAtRate = sampleRate;
        ++responseRebuilds;
    }

    return responseAtRate;
}

void InterpolatableConvolution::prepare (const juce::dsp::ProcessSpec& spec, const ConvolutionInput& input)
{
    if (! isPlainGain())
        engine.prepare (getResponseAt (spec.sampleRate), input);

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
            scratch.clear();
        }
        else
        {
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
    weight.process (juce::dsp::ProcessContextReplacing<float> (block));
}
