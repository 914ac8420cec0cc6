// A keyed response: loaded through the process-wide loader, convolved with zero latency, weighted on a ramp.
#include "InterpolatableConvolution.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

InterpolatableConvolution::InterpolatableConvolution (const void* data, int size, float key, float gainDb)
    : value (key),
      gain (juce::Decibels::decibelsToGain (gainDb)),
      convolution (juce::dsp::Convolution::Latency { 0 }, *loader)
{
    // Read the response once here to know its length and rate, and whether it is just a gain: a one-sample
    // response (the flat position of every band) would otherwise cost a full second-long convolution, and at
    // other rates the engine's linear resampling would turn it into a low-pass that is no longer flat.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));

    if (reader != nullptr && reader->lengthInSamples > 0)
    {
        responseLength = (int) reader->lengthInSamples;
        responseSampleRate = reader->sampleRate;

        juce::AudioBuffer<float> response (1, responseLength);
        reader->read (&response, 0, responseLength, 0, true, false);

        const auto* samples = response.getReadPointer (0);
        const auto onlyFirst = std::all_of (samples + 1, samples + responseLength, [] (float s) { return s == 0.0f; });

        if (onlyFirst)
        {
            plainGain = samples[0];
            return;
        }
    }

    // Queued to the shared background loader; prepare() finishes whatever is still waiting.
    convolution.loadImpulseResponse (data, (size_t) size,
                                     juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no,
                                     0,
                                     juce::dsp::Convolution::Normalise::no);
}

void InterpolatableConvolution::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (! isPlainGain())
    {
        convolution.prepare (spec);
        waitForResponse (spec);
    }

    scratch.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    weight.prepare (spec);
    weight.setRampDurationSeconds (weightRampSeconds); // ends any ramp: the weight stands at its target
    wasActive = false;
}

void InterpolatableConvolution::waitForResponse (const juce::dsp::ProcessSpec& spec)
{
    // prepare() runs the loads still queued, but the loader thread may have taken ours a moment earlier and still
    // be building the engine; the response must be in place before the first block, so wait for it to arrive.
    const auto expectedLength = responseSampleRate == spec.sampleRate
                                  ? responseLength
                                  : juce::roundToInt (juce::jmax (1.0, responseLength * spec.sampleRate / responseSampleRate));

    for (int attempt = 0; attempt < 2000 && convolution.getCurrentIRSize() != expectedLength; ++attempt)
    {
        juce::Thread::sleep (1);
        convolution.prepare (spec);
    }
}

void InterpolatableConvolution::render (const juce::AudioBuffer<float>& input)
{
    const auto numSamples = input.getNumSamples();
    const auto channels = juce::jmin (input.getNumChannels(), scratch.getNumChannels());

    // Never grows past what prepare() allocated: hosts send shorter blocks all the time.
    scratch.setSize (channels, numSamples, false, false, true);

    if (! isActive())
    {
        if (wasActive)
        {
            wasActive = false;
            convolution.reset(); // a later return starts from silence, not from a stale tail
        }

        scratch.clear();
        return;
    }

    wasActive = true;

    if (numSamples == 0)
        return;

    if (input.hasBeenCleared())
        scratch.clear();
    else
        for (int c = 0; c < channels; ++c)
            scratch.copyFrom (c, 0, input, c, 0, numSamples);

    juce::dsp::AudioBlock<float> block (scratch);
    juce::dsp::ProcessContextReplacing<float> context (block);

    if (isPlainGain())
        block.multiplyBy (*plainGain);
    else
        convolution.process (context);

    weight.process (context);
}
