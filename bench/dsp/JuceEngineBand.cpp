// Each active response convolved by its own JUCE engine, weighted and summed.
#include "JuceEngineBand.h"

// Entry i here is paired with entry i of weights, in this loop and again in setParamValue, so both
// lists have to keep the same order.
JuceEngineBand::JuceEngineBand (const std::vector<Response>& responses)
{
    for (const auto& response : responses)
    {
        // entries.size() is still the index of the response being added: the third one gets 2 / 10
        // = 0.2, and the eleventh 1.0.
        weights.setIRForValue (response.data, response.size, (float) entries.size() / 10.0f, response.gainDb);

        Entry entry;
        entry.plainGain = weights.getEntry (entries.size()).isPlainGain();
        // Created for a plain gain too, because process resets the convolution of any entry that
        // falls silent.
        entry.convolution = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 0 });
        if (! entry.plainGain)
            entry.convolution->loadImpulseResponse (response.data, (size_t) response.size, juce::dsp::Convolution::Stereo::no,
                                                    juce::dsp::Convolution::Trim::no, 0, juce::dsp::Convolution::Normalise::no);
        entries.push_back (std::move (entry));
    }
}

void JuceEngineBand::prepare (double sampleRate, int blockSize, int numChannels)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    for (auto& entry : entries)
    {
        if (! entry.plainGain)
        {
            entry.convolution->prepare (spec);
            // The engine is built on JUCE's loader thread; wait until it has arrived.
            for (int attempt = 0; attempt < 2000 && entry.convolution->getCurrentIRSize() == 0; ++attempt)
            {
                juce::Thread::sleep (1);
                // Preparing again lets the convolution take up an engine finished meanwhile. After
                // 2000 sleeps of 1 ms the loop gives up and preparation goes on regardless.
                entry.convolution->prepare (spec);
            }
        }

        entry.scratch.setSize (numChannels, blockSize);
        entry.weight.prepare (spec);
        entry.weight.setRampDurationSeconds (InterpolatableConvolution::weightRampSeconds);
    }
}

// Sets targets only; the weights move towards them while process runs.
void JuceEngineBand::setParamValue (float position)
{
    weights.setParamValue (position);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].weight.setGainLinear (weights.getEntry (i).getWeightTarget());
}

void JuceEngineBand::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    for (auto& entry : entries)
    {
        entry.scratch.setSize (buffer.getNumChannels(), numSamples, false, false, true);

        // A weight fading to zero is still convolved until its ramp ends; only then is the entry
        // skipped.
        if (! entry.weight.isSmoothing() && entry.weight.getGainLinear() == 0.0f)
        {
            if (entry.wasActive)
            {
                entry.wasActive = false;
                // Reset once on falling silent, so that no old tail sounds when the entry becomes
                // active again.
                entry.convolution->reset();
            }
            entry.scratch.clear();
            continue;
        }

        entry.wasActive = true;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            entry.scratch.copyFrom (c, 0, buffer, c, 0, numSamples);

        juce::dsp::AudioBlock<float> block (entry.scratch);
        juce::dsp::ProcessContextReplacing<float> context (block);
        if (! entry.plainGain)
            entry.convolution->process (context);
        entry.weight.process (context);
    }

    // The buffer is the input of every entry, so it can be overwritten only after the loop above
    // has finished with it.
    buffer.clear();
    for (auto& entry : entries)
        if (! entry.scratch.hasBeenCleared())
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.addFrom (c, 0, entry.scratch, c, 0, numSamples);
}
