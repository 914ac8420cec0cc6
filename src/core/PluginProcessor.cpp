// The processor's construction, preparation, block sequence and host-facing answers.
#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "StateReader.h"
#include "presets/ProcessorPresetManager.h"

namespace
{
    float decibelsToGain (double decibels) noexcept
    {
        return juce::Decibels::decibelsToGain ((float) decibels); // 0 at or below -100 dB
    }
}

RavazazidAudioProcessor::RavazazidAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "Dirazozu2",
                                                                           createParameterLayout());

    highBandValue = valueTreeState->getRawParameterValue (ParameterIds::highBand);
    lowBandValue = valueTreeState->getRawParameterValue (ParameterIds::lowBand);
    preDriveValue = valueTreeState->getRawParameterValue (ParameterIds::preDrive);
    postGainValue = valueTreeState->getRawParameterValue (ParameterIds::postGain);
    driveTypeValue = valueTreeState->getRawParameterValue (ParameterIds::driveType);
    powerValue = valueTreeState->getRawParameterValue (ParameterIds::power);

    server.hostProcessor = this;

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState);
}

RavazazidAudioProcessor::~RavazazidAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout RavazazidAudioProcessor::createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Range = juce::NormalisableRange<float>;

    const auto floatParameter = [] (const juce::String& id, const juce::String& name, const juce::String& label,
                                    Range range, float defaultValue)
    {
        return std::make_unique<Float> (juce::ParameterID { id, 0 }, name, range, defaultValue,
                                        juce::AudioParameterFloatAttributes().withLabel (label));
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter (ParameterIds::highBand, "HiBand", "HighBand", Range (-15.0f, 15.0f, 0.001f, 1.0f), 0.0f),
                floatParameter (ParameterIds::lowBand, "LoBand", "LowBand", Range (-15.0f, 15.0f, 0.001f, 1.0f), 0.0f),
                floatParameter (ParameterIds::preDrive, "PreAmp", "PreDrive", Range (-48.0f, 15.0f, 0.001f, 1.0f), -36.0f),
                floatParameter (ParameterIds::postGain, "Post Gain", "PostGain", Range (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f),
                floatParameter (ParameterIds::driveType, "Drive Switch", "DriveType", Range (4.0f, 6.0f, 1.0f, 1.0f), 4.0f),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::power, 0 }, "Main Power", true,
                                                            juce::AudioParameterBoolAttributes().withLabel ("poweR Power")));
    return layout;
}

double RavazazidAudioProcessor::driveTrimDb (int driveType) noexcept
{
    // The dirtiest network is the loudest; the others need no correction.
    return driveType == 6 ? -6.0 : 0.0;
}

void RavazazidAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    server.prepareAll (spec);

    highPassLeft.reset();
    highPassRight.reset();
    updateHighPassCoefficients (sampleRate);

    for (auto* gain : { &preGain, &outputGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (levelRampSeconds); // also ends any ramp: the value jumps to its target
    }
}

void RavazazidAudioProcessor::releaseResources()
{
    highPassLeft.reset();
    highPassRight.reset();
}

bool RavazazidAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The tone stage's convolution engines handle one or two channels and the chain treats channels 0 and 1 as a
    // pair, so only mono, stereo and mono-to-stereo are offered to hosts.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (out != mono && out != stereo)
        return false;

    return in == out || (in == mono && out == stereo);
}

void RavazazidAudioProcessor::updateHighPassCoefficients (double sampleRate)
{
    if (sampleRate <= 0.0 || sampleRate == highPassSampleRate)
        return;

    // Written into the filters' existing coefficient objects: making new ones would allocate on the audio thread.
    const auto coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeFirstOrderHighPass (sampleRate, highPassHz);
    *highPassLeft.coefficients = coefficients;
    *highPassRight.coefficients = coefficients;
    highPassSampleRate = sampleRate;
}

void RavazazidAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = getTotalNumOutputChannels();

    for (auto channel = totalIn; channel < totalOut && channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    updateHighPassCoefficients (getSampleRate());

    const auto power = powerValue->load();
    const auto preDriveDb = preDriveValue->load();
    const auto postGainDb = postGainValue->load();
    const auto driveType = (int) driveTypeValue->load();

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    preGain.setGainLinear (decibelsToGain (preDriveDb));

    if (power != 0.0f)
    {
        outputGain.setGainLinear (decibelsToGain (postGainDb));
    }
    else
    {
        preGain.process (context);
        server.dispatchMessages();
        server.processAll (buffer, midi, driveType);
        outputGain.setGainLinear (decibelsToGain ((double) postGainDb - (double) preDriveDb / predriveCompensationDivisor
                                                  + driveTrimDb (driveType) + driveMakeupDb));
    }

    if (numSamples > 0)
    {
        auto left = block.getSingleChannelBlock (0);
        highPassLeft.process (juce::dsp::ProcessContextReplacing<float> (left));

        if (totalOut > 1 && buffer.getNumChannels() > 1)
        {
            auto right = block.getSingleChannelBlock (1);
            highPassRight.process (juce::dsp::ProcessContextReplacing<float> (right));
        }
    }

    outputGain.process (context);
}

juce::AudioProcessorEditor* RavazazidAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

const juce::String RavazazidAudioProcessor::getProgramName (int)
{
    // VST3 hosts and validators reject a program without a name; elsewhere the single program stays unnamed.
    return wrapperType == wrapperType_VST3 ? "Default" : juce::String();
}

void RavazazidAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Written as the tree holds it: flushing the latest parameter moves into it here would change the tree, and
    // so call its listeners (the preset selector), on whatever thread the host saves from.
    destData.reset();
    juce::MemoryOutputStream stream (destData, false);
    valueTreeState->state.writeToStream (stream);
}

void RavazazidAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A damaged project or preset must leave the plug-in exactly as it was, not half-restored.
    auto tree = StateReader::read (data, (size_t) juce::jmax (0, sizeInBytes));

    if (! tree.isValid())
        return;

    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        auto hasChild = false;

        for (const auto& child : tree)
        {
            if (child["id"].toString() != id)
                continue;

            hasChild = true;

            // A value that is not a number (a double NaN, or the text "nan") passes untouched through JUCE's
            // clamping to the range and would reach the audio path; no state this plug-in wrote holds one.
            if (child.hasProperty ("value") && std::isnan ((float) child["value"]))
                return;
        }

        // A parameter the tree holds no child for keeps its value. JUCE would add an empty child for it and so
        // reset it to its default; giving it a child with its current value first keeps it where it is.
        if (! hasChild)
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                          { "value", valueTreeState->getRawParameterValue (id)->load() } }),
                              nullptr);
    }

    valueTreeState->replaceState (tree);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RavazazidAudioProcessor();
}
