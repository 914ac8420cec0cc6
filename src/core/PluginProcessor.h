// The processor the host talks to: parameters, state and the per-block signal chain.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "graph/ProcessorServer.h"
#include "StateSnapshot.h"
#include "dsp/IRInterpProcessor.h"
#include "dsp/RevazUrezadozezDSP.h"

class ProcessorPresetManager;

class RavazazidAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr float highPassHz = 20.0f;
    static constexpr double levelRampSeconds = 0.05;
    // The drive stage's level correction: output = postgain - predrive / predriveCompensationDivisor + trim + 5 dB.
    static constexpr double predriveCompensationDivisor = 1.2;
    static constexpr double driveMakeupDb = 5.0;
    static constexpr float highBandStorageGainDb = 14.0f;

    /** Standard applies the drive's curve at the host's rate, as always; High runs it oversampled with
        antiderivative anti-aliasing, for less folded-back harmonics at the cost of DriveOversampler::latencySamples. */
    enum class DriveQuality { standard, high };

    /** The state tree's root property that holds the quality; present, holding driveQualityHigh, only in High, so
        a state in Standard is byte for byte what it was before the setting existed. */
    static constexpr const char* driveQualityProperty = "driveQuality";
    static constexpr const char* driveQualityHigh = "High";

    /** The length of the fade out and in around a quality change, since the two qualities differ in delay. */
    static constexpr double qualityFadeSeconds = 0.01;

    RavazazidAudioProcessor();
    ~RavazazidAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The fixed output trim of each drive type, in dB. */
    static double driveTrimDb (int driveType) noexcept;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "DirazozU2"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation, telling whether the bytes were taken: false when they were refused and nothing
        changed (an empty or unreadable block, a value that is not a number). */
    bool restoreState (const void* data, size_t sizeInBytes);

    /** Chooses the drive quality and reports the latency it brings; call on the message thread (or any thread
        that may write the state), never on the audio thread. The audio thread takes the change at its next block,
        fading out and back in. */
    void setDriveQuality (DriveQuality quality);
    DriveQuality getDriveQuality() const noexcept { return requestedHighQuality.load() ? DriveQuality::high : DriveQuality::standard; }

    /** Asks for a quality from any thread, the audio thread included, for a host whose quality control arrives
        with the audio: only the request is stored, so nothing here allocates, locks or tells the host anything.
        The audio thread takes it at its next block, and a saved state holds it at once; the latency reported
        through getLatencySamples() and the state tree follow with publishDriveQuality(). */
    void requestDriveQuality (DriveQuality quality) noexcept { requestedHighQuality.store (quality == DriveQuality::high); }

    /** Brings the state tree and the latency reported to the host in line with the quality last asked for by
        requestDriveQuality; on the message thread, as setDriveQuality. */
    void publishDriveQuality();

    /** The latency of the quality the audio thread is running now, in samples: what a host should compensate
        for the blocks it is processing. */
    int getProcessingLatencySamples() const noexcept;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *valueTreeState; }
    ProcessorPresetManager& getPresetManager() noexcept { return *presetManager; }

    // Read by tests and the benchmarks to look at the gain staging; the audio thread owns them.
    const juce::dsp::Gain<float>& getPreGain() const noexcept { return preGain; }
    const juce::dsp::Gain<float>& getOutputGain() const noexcept { return outputGain; }

    ProcessorServer server;

    // The units, for tests and measurements; the audio thread owns them while it runs.
    IRInterpProcessor& getLowBand() noexcept { return lowBandIR; }
    IRInterpProcessor& getHighBand() noexcept { return highBandIR; }
    RevazUrezadozezDSP& getDriveStage() noexcept { return dspUnit; }

private:
    void registerBandResponses();
    void applyDriveQuality (bool high);
    void updateHighPassCoefficients (double sampleRate);

    juce::dsp::IIR::Filter<float> highPassLeft, highPassRight;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<StateSnapshot> savedState; // what getStateInformation writes, whichever thread asks
    IRInterpProcessor lowBandIR;
    IRInterpProcessor highBandIR;
    std::unique_ptr<ProcessorPresetManager> presetManager;
    RevazUrezadozezDSP dspUnit;
    juce::dsp::Gain<float> preGain, outputGain;

    // The parameters as the audio thread reads them, fetched once so no block looks anything up by name. Their
    // own values, not the value tree's copies: a host that sets them on the audio thread (the LV2 front end) can
    // then do so without the listener locks that bring the copies up to date.
    juce::AudioParameterFloat* highBandParameter = nullptr;
    juce::AudioParameterFloat* lowBandParameter = nullptr;
    juce::AudioParameterFloat* preDriveParameter = nullptr;
    juce::AudioParameterFloat* postGainParameter = nullptr;
    juce::AudioParameterFloat* driveTypeParameter = nullptr;
    juce::AudioParameterBool* powerParameter = nullptr;

    double highPassSampleRate = 0.0;

    // Written by setDriveQuality and setStateInformation, read by the audio thread at the start of each block.
    std::atomic<bool> requestedHighQuality { false };

    // Samples of fade-in still to go after a quality change; the fade-out happens in the block before it.
    int qualityFadeInRemaining = 0;
    // Until the first block after prepareToPlay nothing has been heard, so a change of quality needs no fade.
    bool processedSincePrepare = false;
    int qualityFadeSamples = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavazazidAudioProcessor)
};
