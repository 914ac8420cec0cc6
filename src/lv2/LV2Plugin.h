// One instance of the LV2 plug-in: the shared processor behind the host's ports, its state and its options.
#pragma once

#include "ControlPortFollower.h"
#include "ControlPortChangeRequest.h"
#include "PluginMessageThread.h"
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "dsp/BypassCrossfade.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class LV2Plugin : private juce::Timer
{
public:
    /** The block length prepared for when the host says nothing of its blocks; longer blocks are split. */
    static constexpr int fallbackMaximumBlockSize = 1024;

    /** How often moves of the host's controls are passed on to the editor and the state tree. */
    static constexpr int notificationIntervalMs = 30;

    // The state is saved as the bytes of a preset file, an atom:Chunk, under the URI with PortLayout::stateFragment.

    /** Where the plug-in's first LV2 (JUCE's wrapper) kept the same bytes, as JUCE's base-64 text in an
        atom:String: read so that its sessions and presets open, never written. */
    static constexpr const char* legacyStateKeySuffix = ":StateString";

    /** A new instance, or nullptr when the processor cannot be made. Every feature is optional: without urid:map
        (lv2apply offers none) the plug-in runs, and saves and restores state only where the host passes the map
        with those calls. */
    static std::unique_ptr<LV2Plugin> create (double sampleRate, const LV2_Feature* const* features);

    ~LV2Plugin() override;

    void connectPort (uint32_t index, void* data) noexcept;

    /** Prepares the processor for the host's rate and block length; not on the audio thread. */
    void activate();
    void deactivate();

    /** Takes the control ports that moved, processes the block (in pieces of at most the prepared length) and
        reports the latency. Never allocates, locks or waits. */
    void run (uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              const LV2_Feature* const* features);

    RavazazidAudioProcessor& getProcessor() noexcept { return *processor; }

    /** True while the message thread passes the host's control moves on to the parameters' listeners, so that
        an editor does not send them back to the host as moves of its own. */
    bool isPassingOnHostMoves() const noexcept { return passingOnHostMoves; }

    /** The value a control input port stands for in the processor now (the parameter's plain value, or 0 and 1
        for the quality), for an editor that tells the host what it shows. */
    float getControlValue (uint32_t portIndex) const;

    /** A value for a control input port as the processor would hold it: clamped to the range and snapped to the
        step of its parameter (the quality to 0 or 1). */
    float snapControlValue (uint32_t portIndex, float value) const;

    /** What the port held when the audio thread last looked, or nothing before it first did; any thread. */
    std::optional<float> getLastPortValue (uint32_t portIndex) const noexcept { return controls.getLastSeen (portIndex); }

    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

    /** True while the host's restore of a state is setting the parameters (which it restores in its ports too). */
    bool isRestoringForHost() const noexcept { return restoringForHost.load(); }

    /** How many states of the plug-in's first LV2 were restored: those come without control port values (that
        LV2 had no control ports), so the host's controls still show what they showed before. Any thread. */
    int getPortlessRestores() const noexcept { return portlessRestores.load(); }

private:
    // The URIDs the state is written with, in the host's map.
    struct StateUrids
    {
        LV2_URID chunk = 0, string = 0, key = 0, legacyKey = 0;
    };

    LV2Plugin (double sampleRate, const LV2_URID_Map* map, int maximumBlockSize,
               const ControlPortChangeRequest* changeRequest);

    static StateUrids mapStateUrids (const LV2_URID_Map& map);
    std::optional<StateUrids> findStateUrids (const LV2_Feature* const* features) const;

    void timerCallback() override;
    /** Tells the parameters' listeners (the value tree, an editor) of the moves the audio thread has taken since
        it last did. Message thread. */
    void passOnHostMoves();
    void takeControl (uint32_t portIndex, float value) noexcept;
    void processPiece (int offset, int numSamples) noexcept;

    const double sampleRate;
    const int maximumBlockSize;
    const ControlPortChangeRequest* const changeRequest;
    std::optional<StateUrids> stateUrids;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
    std::unique_ptr<RavazazidAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, ParameterTable::numParameters> parameters {};

    std::array<const float*, 2> audioInputs {};
    std::array<float*, 2> audioOutputs {};
    const float* enabledPort = nullptr;
    float* latencyPort = nullptr;
    ControlPortFollower controls;
    BypassCrossfade bypass;
    juce::MidiBuffer noMidi;
    bool prepared = false;

    // Set on the audio thread when a control moves, cleared by the message thread once it has told listeners.
    std::array<std::atomic<bool>, ParameterTable::numParameters> parameterMoved {};
    std::atomic<bool> qualityMoved { false };
    std::atomic<int> portlessRestores { 0 };
    std::atomic<bool> restoringForHost { false };
    bool passingOnHostMoves = false;

    JUCE_DECLARE_NON_COPYABLE (LV2Plugin)
};
