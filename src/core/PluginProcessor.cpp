// The processor's construction, preparation, block sequence and host-facing answers.
#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "StateReader.h"
#include "editor/PluginEditor.h"
#include "presets/ProcessorPresetManager.h"

#include "BinaryData.h"

namespace
{
    float decibelsToGain (double decibels) noexcept
    {
        return juce::Decibels::decibelsToGain ((float) decibels); // 0 at or below -100 dB
    }

    /** LV2 hosts create and destroy the plug-in on threads of their own, while JUCE's message thread inside the
        plug-in runs the parameter tree's timer, which writes the tree and walks its listeners. Holding that thread
        between two of its messages keeps the timer out while the tree and its listeners come and go. On the
        message thread itself this costs nothing. */
    std::unique_ptr<juce::MessageManagerLock> holdMessageThread()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return {};

        return std::make_unique<juce::MessageManagerLock>();
    }
}

RavazazidAudioProcessor::RavazazidAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    const auto messageThreadHeld = holdMessageThread();

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "Dirazozu2",
                                                                           createParameterLayout());
    savedState = std::make_unique<StateSnapshot> (valueTreeState->state);

    const auto floatParameter = [this] (const juce::String& id)
    {
        return dynamic_cast<juce::AudioParameterFloat*> (valueTreeState->getParameter (id));
    };
    highBandParameter = floatParameter (ParameterIds::highBand);
    lowBandParameter = floatParameter (ParameterIds::lowBand);
    preDriveParameter = floatParameter (ParameterIds::preDrive);
    postGainParameter = floatParameter (ParameterIds::postGain);
    driveTypeParameter = floatParameter (ParameterIds::driveType);
    powerParameter = dynamic_cast<juce::AudioParameterBool*> (valueTreeState->getParameter (ParameterIds::power));
    jassert (highBandParameter != nullptr && lowBandParameter != nullptr && preDriveParameter != nullptr
             && postGainParameter != nullptr && driveTypeParameter != nullptr && powerParameter != nullptr);

    server.hostProcessor = this;
    server.registerProcessor ("dsp", dspUnit);

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState);

    registerBandResponses();
}

RavazazidAudioProcessor::~RavazazidAudioProcessor()
{
    const auto messageThreadHeld = holdMessageThread();
    presetManager.reset();
    savedState.reset();
    valueTreeState.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout RavazazidAudioProcessor::createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Range = juce::NormalisableRange<float>;

    // JUCE would snap to the interval counted from the range's start in single precision, which turns the 0 dB
    // default of a band into 9.5e-7 dB: the band then blends a second response into its flat one at every block.
    // Snapping to whole multiples of the interval in double precision lands on the exact decimal values instead.
    const auto linearRange = [] (float start, float end, double interval)
    {
        Range range (start, end, {}, {}, [interval] (float low, float high, float value)
        {
            return (float) juce::jlimit ((double) low, (double) high, std::round ((double) value / interval) * interval);
        });
        range.interval = (float) interval; // what hosts see as the step size
        return range;
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& definition : ParameterTable::parameters)
    {
        const juce::ParameterID id { definition.id, 0 };

        if (definition.kind == ParameterTable::Kind::toggle)
            layout.add (std::make_unique<juce::AudioParameterBool> (id, definition.name, definition.defaultValue >= 0.5f,
                                                                    juce::AudioParameterBoolAttributes().withLabel (definition.label)));
        else
            layout.add (std::make_unique<Float> (id, definition.name,
                                                 linearRange (definition.minimum, definition.maximum, definition.interval),
                                                 definition.defaultValue,
                                                 juce::AudioParameterFloatAttributes().withLabel (definition.label)));
    }

    return layout;
}

void RavazazidAudioProcessor::registerBandResponses()
{
    struct Response { const char* data; int size; };

    // Key k/10 stands for a band setting of -15 + 3k dB; key 0.5 (0 dB) is the same unit impulse in both bands.
    const Response lowBand[] {
        { BinaryData::lowband_ir_00_wav, BinaryData::lowband_ir_00_wavSize },
        { BinaryData::lowband_ir_01_wav, BinaryData::lowband_ir_01_wavSize },
        { BinaryData::lowband_ir_02_wav, BinaryData::lowband_ir_02_wavSize },
        { BinaryData::lowband_ir_03_wav, BinaryData::lowband_ir_03_wavSize },
        { BinaryData::lowband_ir_04_wav, BinaryData::lowband_ir_04_wavSize },
        { BinaryData::unit_impulse_wav, BinaryData::unit_impulse_wavSize },
        { BinaryData::lowband_ir_06_wav, BinaryData::lowband_ir_06_wavSize },
        { BinaryData::lowband_ir_07_wav, BinaryData::lowband_ir_07_wavSize },
        { BinaryData::lowband_ir_08_wav, BinaryData::lowband_ir_08_wavSize },
        { BinaryData::lowband_ir_09_wav, BinaryData::lowband_ir_09_wavSize },
        { BinaryData::lowband_ir_10_wav, BinaryData::lowband_ir_10_wavSize },
    };

    const Response highBand[] {
        { BinaryData::highband_ir_00_wav, BinaryData::highband_ir_00_wavSize },
        { BinaryData::highband_ir_01_wav, BinaryData::highband_ir_01_wavSize },
        { BinaryData::highband_ir_02_wav, BinaryData::highband_ir_02_wavSize },
        { BinaryData::highband_ir_03_wav, BinaryData::highband_ir_03_wavSize },
        { BinaryData::highband_ir_04_wav, BinaryData::highband_ir_04_wavSize },
        { BinaryData::unit_impulse_wav, BinaryData::unit_impulse_wavSize },
        { BinaryData::highband_ir_06_wav, BinaryData::highband_ir_06_wavSize },
        { BinaryData::highband_ir_07_wav, BinaryData::highband_ir_07_wavSize },
        { BinaryData::highband_ir_08_wav, BinaryData::highband_ir_08_wavSize },
        { BinaryData::highband_ir_09_wav, BinaryData::highband_ir_09_wavSize },
        { BinaryData::highband_ir_10_wav, BinaryData::highband_ir_10_wavSize },
    };

    constexpr int unitImpulseIndex = 5;

    for (int k = 0; k < 11; ++k)
        lowBandIR.setIRForValue (lowBand[k].data, lowBand[k].size, (float) k / 10.0f, 0.0f);

    // The high-band files are stored quieter so that none clips in 24 bits; the gain brings them back.
    for (int k = 0; k < 11; ++k)
        highBandIR.setIRForValue (highBand[k].data, highBand[k].size, (float) k / 10.0f,
                                  k == unitImpulseIndex ? 0.0f : highBandStorageGainDb);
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

    lowBandIR.prepare (sampleRate, samplesPerBlock, numChannels);
    highBandIR.prepare (sampleRate, samplesPerBlock, numChannels);
    server.prepareAll (spec);

    highPassLeft.reset();
    highPassRight.reset();
    updateHighPassCoefficients (sampleRate);

    for (auto* gain : { &preGain, &outputGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (levelRampSeconds); // also ends any ramp: the value jumps to its target
    }

    // While the host is not processing, a change of quality needs no fade.
    dspUnit.setHighQuality (requestedHighQuality.load());
    qualityFadeInRemaining = 0;
    processedSincePrepare = false;
    qualityFadeSamples = juce::jmax (1, (int) std::lround (qualityFadeSeconds * sampleRate));
}

void RavazazidAudioProcessor::setDriveQuality (DriveQuality quality)
{
    requestDriveQuality (quality);
    publishDriveQuality();
}

void RavazazidAudioProcessor::publishDriveQuality()
{
    const auto high = requestedHighQuality.load();
    auto& state = valueTreeState->state;

    if (high)
        state.setProperty (driveQualityProperty, driveQualityHigh, nullptr);
    else
        state.removeProperty (driveQualityProperty, nullptr);

    setLatencySamples (high ? DriveOversampler::latencySamples : 0);
}

int RavazazidAudioProcessor::getProcessingLatencySamples() const noexcept
{
    return dspUnit.isHighQuality() ? DriveOversampler::latencySamples : 0;
}

void RavazazidAudioProcessor::applyDriveQuality (bool high)
{
    requestedHighQuality.store (high);
    setLatencySamples (high ? DriveOversampler::latencySamples : 0);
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

    const auto power = powerParameter->get() ? 1.0f : 0.0f;
    const auto preDriveDb = preDriveParameter->get();
    const auto postGainDb = postGainParameter->get();
    const auto driveType = (int) driveTypeParameter->get();

    lowBandIR.setParamValue ((float) (((double) lowBandParameter->get() + 15.0) / 30.0));
    highBandIR.setParamValue ((float) (((double) highBandParameter->get() + 15.0) / 30.0));

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    preGain.setGainLinear (decibelsToGain (preDriveDb));

    // A change of quality fades this block out and the next one in, so that the jump in delay makes no click;
    // before anything has been heard it is simply made.
    const auto highQuality = requestedHighQuality.load();

    if (! processedSincePrepare && numSamples > 0)
    {
        dspUnit.setHighQuality (highQuality);
        processedSincePrepare = true;
    }

    const auto switchingQuality = highQuality != dspUnit.isHighQuality();

    if (power != 0.0f)
    {
        outputGain.setGainLinear (decibelsToGain (postGainDb));

        // High's delay and filtering stay, so that the host's latency compensation holds with the drive off.
        if (dspUnit.isHighQuality())
            dspUnit.processWithoutDrive (buffer);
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

    highBandIR.process (buffer);
    lowBandIR.process (buffer);

    outputGain.process (context);

    // The bands transform their channels in pairs, whose rounding reaches from one channel into the other: an
    // output without an input ends the block as silent as it began.
    for (auto channel = totalIn; channel < totalOut && channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto fadeChannels = juce::jmin (buffer.getNumChannels(), totalOut);

    if (qualityFadeInRemaining > 0 && numSamples > 0)
    {
        const auto length = juce::jmin (numSamples, qualityFadeInRemaining);
        const auto done = (float) (qualityFadeSamples - qualityFadeInRemaining);
        for (int c = 0; c < fadeChannels; ++c)
            buffer.applyGainRamp (c, 0, length, done / (float) qualityFadeSamples,
                                  (done + (float) length) / (float) qualityFadeSamples);
        qualityFadeInRemaining -= length;
    }

    if (switchingQuality && numSamples > 0)
    {
        const auto length = juce::jmin (numSamples, qualityFadeSamples);
        for (int c = 0; c < fadeChannels; ++c)
        {
            buffer.applyGainRamp (c, 0, length, 1.0f, 0.0f);
            buffer.clear (c, length, numSamples - length);
        }

        dspUnit.setHighQuality (highQuality);
        qualityFadeInRemaining = qualityFadeSamples;
    }
}

juce::AudioProcessorEditor* RavazazidAudioProcessor::createEditor()
{
    return new RavazazidAudioProcessorEditor (*this);
}

const juce::String RavazazidAudioProcessor::getProgramName (int)
{
    // VST3 hosts and validators reject a program without a name; elsewhere the single program stays unnamed.
    return wrapperType == wrapperType_VST3 ? "Default" : juce::String();
}

void RavazazidAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The live tree learns of parameter moves only on the message thread's next timer tick, so a host saving just
    // after automation would get stale values. Flushing into the live tree would call its listeners (the preset
    // selector) on whatever thread the host saves from, so the current values go into a copy instead, taken from
    // the snapshot: the message thread may be writing the live tree at this very moment.
    auto tree = savedState->copy();

    // The quality may have been asked for on the audio thread (requestDriveQuality), which leaves the tree alone.
    if (requestedHighQuality.load())
        tree.setProperty (driveQualityProperty, driveQualityHigh, nullptr);
    else
        tree.removeProperty (driveQualityProperty, nullptr);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto child = tree.getChildWithProperty ("id", ranged->paramID);
            if (child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        }

    destData.reset();
    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

void RavazazidAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, (size_t) juce::jmax (0, sizeInBytes));
}

bool RavazazidAudioProcessor::restoreState (const void* data, size_t sizeInBytes)
{
    // A damaged project or preset must leave the plug-in exactly as it was, not half-restored.
    auto tree = StateReader::read (data, sizeInBytes);

    if (! tree.isValid())
        return false;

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
                return false;
        }

        // A parameter the tree holds no child for keeps its value. JUCE would add an empty child for it and so
        // reset it to its default; giving it a child with its current value first keeps it where it is.
        if (! hasChild)
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                          { "value", valueTreeState->getRawParameterValue (id)->load() } }),
                              nullptr);
    }

    valueTreeState->replaceState (tree);

    // Only the exact text High writes means High; anything else there is dropped, so the state stays one that
    // this plug-in could have written.
    auto& state = valueTreeState->state;
    const auto high = state[driveQualityProperty].toString() == driveQualityHigh
                      && state[driveQualityProperty].isString();

    if (! high && state.hasProperty (driveQualityProperty))
        state.removeProperty (driveQualityProperty, nullptr);

    applyDriveQuality (high);
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RavazazidAudioProcessor();
}
