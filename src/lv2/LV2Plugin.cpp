// One instance of the LV2 plug-in: the shared processor behind the host's ports, its state and its options.
#include "LV2Plugin.h"

#include "LegacyStateText.h"
#include "PortLayout.h"
#include "presets/ProcessorPresetManager.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cstring>
#include <type_traits>

static_assert (PortLayout::maximumLatencySamples == DriveOversampler::latencySamples,
               "the latency port's declared maximum is the High quality's delay");

namespace
{
    template <typename Data>
    const Data* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return static_cast<const Data*> ((*feature)->data);
        return nullptr;
    }

    /** The longest block the host will send, from its options: the maximum when it gives one, otherwise the
        nominal length (which hosts that give no maximum usually keep to), otherwise nothing. */
    int blockSizeFromOptions (const LV2_Feature* const* features, const LV2_URID_Map* map)
    {
        const auto* options = findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options);
        if (options == nullptr || map == nullptr)
            return 0;

        const auto atomInt = map->map (map->handle, LV2_ATOM__Int);
        const auto maximum = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
        const auto nominal = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);
        int maximumFound = 0, nominalFound = 0;

        for (auto* option = options; option->key != 0; ++option)
        {
            if (option->type != atomInt || option->size != sizeof (int32_t) || option->value == nullptr)
                continue;

            const auto value = *static_cast<const int32_t*> (option->value);
            if (option->key == maximum)
                maximumFound = value;
            else if (option->key == nominal)
                nominalFound = value;
        }

        return maximumFound > 0 ? maximumFound : juce::jmax (0, nominalFound);
    }

    /** Runs the function on JUCE's message thread (the plug-in's own, or a host's UI thread driving it for an open
        editor) and returns once it has run, so that the processor's tree, its timers and an open editor, which
        live there, never see it half done. From the message thread itself it runs at once. JUCE's message
        manager lock would do the same, but in JUCE 7.0.5 its waiting thread can wake, finish and free the lock
        while the message thread is still signalling it. */
    template <typename Function>
    void runOnMessageThread (Function&& function)
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr)
        {
            function();
            return;
        }

        messageManager->callFunctionOnMessageThread ([] (void* toCall) -> void*
                                                     {
                                                         (*static_cast<std::remove_reference_t<Function>*> (toCall)) ();
                                                         return nullptr;
                                                     },
                                                     &function);
    }
}

std::unique_ptr<LV2Plugin> LV2Plugin::create (double sampleRate, const LV2_Feature* const* features)
{
    if (sampleRate <= 0.0)
        return {};

    const auto* map = findFeature<LV2_URID_Map> (features, LV2_URID__map);
    const auto fromOptions = blockSizeFromOptions (features, map);
    const auto blockSize = fromOptions > 0 ? fromOptions : fallbackMaximumBlockSize;

    try
    {
        return std::unique_ptr<LV2Plugin> (new LV2Plugin (sampleRate, map, blockSize,
                                                          findFeature<ControlPortChangeRequest> (features, controlPortChangeRequestUri)));
    }
    catch (const std::exception&)
    {
        // A model document that does not parse: the host is told the plug-in could not be made.
        return {};
    }
}

LV2Plugin::LV2Plugin (double rate, const LV2_URID_Map* map, int blockSize, const ControlPortChangeRequest* request)
    : sampleRate (rate), maximumBlockSize (blockSize), changeRequest (request)
{
    if (map != nullptr)
        stateUrids = mapStateUrids (*map);

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    processor = std::make_unique<RavazazidAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    auto& tree = processor->getValueTreeState();
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        parameters[(size_t) i] = tree.getParameter (ParameterTable::parameters[i].id);

    startTimer (notificationIntervalMs);
}

LV2Plugin::~LV2Plugin()
{
    runOnMessageThread ([this]
                        {
                            stopTimer();
                            processor.reset();
                        });
}

void LV2Plugin::connectPort (uint32_t index, void* data) noexcept
{
    if (index >= PortLayout::numPorts)
        return;

    const auto& port = PortLayout::ports[index];
    switch (port.role)
    {
        case PortLayout::Role::audioInput:  audioInputs[(size_t) port.parameterIndex] = static_cast<const float*> (data); break;
        case PortLayout::Role::audioOutput: audioOutputs[(size_t) port.parameterIndex] = static_cast<float*> (data); break;
        case PortLayout::Role::enabled:     enabledPort = static_cast<const float*> (data); break;
        case PortLayout::Role::latency:     latencyPort = static_cast<float*> (data); break;
        case PortLayout::Role::parameter:
        case PortLayout::Role::quality:     controls.connect (index, static_cast<const float*> (data)); break;
    }
}

void LV2Plugin::activate()
{
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    bypass.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 }, DriveOversampler::latencySamples);
    prepared = true;
}

void LV2Plugin::deactivate()
{
    prepared = false;
    processor->releaseResources();
}

void LV2Plugin::takeControl (uint32_t portIndex, float value) noexcept
{
    const auto& port = PortLayout::ports[portIndex];

    if (port.role == PortLayout::Role::quality)
    {
        processor->requestDriveQuality (value >= 0.5f ? RavazazidAudioProcessor::DriveQuality::high
                                                      : RavazazidAudioProcessor::DriveQuality::standard);
        qualityMoved.store (true);
        return;
    }

    // The parameter's own value, which the processor reads: setValue stores it and tells no one, so nothing here
    // locks. The message thread tells the listeners (the value tree, an editor) shortly after.
    auto& parameter = *parameters[(size_t) port.parameterIndex];
    parameter.setValue (parameter.convertTo0to1 (value));
    parameterMoved[(size_t) port.parameterIndex].store (true);
}

float LV2Plugin::getControlValue (uint32_t portIndex) const
{
    const auto& port = PortLayout::ports[portIndex];

    if (port.role == PortLayout::Role::quality)
        return processor->getDriveQuality() == RavazazidAudioProcessor::DriveQuality::high ? 1.0f : 0.0f;

    if (port.role != PortLayout::Role::parameter)
        return 0.0f;

    const auto& parameter = *parameters[(size_t) port.parameterIndex];
    return parameter.convertFrom0to1 (parameter.getValue());
}

float LV2Plugin::snapControlValue (uint32_t portIndex, float value) const
{
    const auto& port = PortLayout::ports[portIndex];

    if (port.role == PortLayout::Role::quality)
        return value >= 0.5f ? 1.0f : 0.0f;

    if (port.role != PortLayout::Role::parameter)
        return value;

    const auto& parameter = *parameters[(size_t) port.parameterIndex];
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

void LV2Plugin::run (uint32_t numSamples) noexcept
{
    controls.follow ([this] (uint32_t port, float value) { takeControl (port, value); },
                     [this] (uint32_t port, float value)
                     {
                         // After a restore: a host that can move its controls is asked to show the restored values.
                         // The port it then sets is the plug-in's own doing, not a move to take back.
                         const auto restored = getControlValue (port);
                         if (changeRequest != nullptr && restored != value
                             && changeRequest->requestChange (changeRequest->handle, port, restored) == controlPortChangeSuccess)
                             controls.expect (port, restored);
                     });

    if (! prepared || audioInputs[0] == nullptr || audioInputs[1] == nullptr || audioOutputs[0] == nullptr
        || audioOutputs[1] == nullptr)
    {
        for (auto* output : audioOutputs)
            if (output != nullptr && prepared)
                std::fill (output, output + numSamples, 0.0f);
        return;
    }

    for (uint32_t offset = 0; offset < numSamples; offset += (uint32_t) maximumBlockSize)
        processPiece ((int) offset, (int) juce::jmin ((uint32_t) maximumBlockSize, numSamples - offset));

    // Stored only when it differs from what the port holds: hosts read their output ports from other threads
    // without waiting for run() (JUCE's hosting copies them to its editor on the message thread), and a value
    // that stays put then gives them nothing to race with.
    const auto latency = (float) processor->getProcessingLatencySamples();
    if (latencyPort != nullptr && *latencyPort != latency)
        *latencyPort = latency;
}

void LV2Plugin::processPiece (int offset, int numSamples) noexcept
{
    const float* inputs[] { audioInputs[0] + offset, audioInputs[1] + offset };
    float* outputs[] { audioOutputs[0] + offset, audioOutputs[1] + offset };

    // Before the outputs are written: a host may hand the same buffer for input and output.
    bypass.pushInput (inputs, 2, numSamples);

    for (int c = 0; c < 2; ++c)
        if (outputs[c] != inputs[c])
            std::memcpy (outputs[c], inputs[c], sizeof (float) * (size_t) numSamples);

    juce::AudioBuffer<float> block (outputs, 2, numSamples);
    processor->processBlock (block, noMidi);

    const auto enabled = enabledPort == nullptr || *enabledPort >= 0.5f;
    bypass.process (outputs, 2, numSamples, enabled, processor->getProcessingLatencySamples());
}

void LV2Plugin::timerCallback()
{
    passOnHostMoves();
}

void LV2Plugin::passOnHostMoves()
{
    const juce::ScopedValueSetter<bool> passing (passingOnHostMoves, true);

    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameterMoved[i].exchange (false))
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());

    if (qualityMoved.exchange (false))
        processor->publishDriveQuality();
}

LV2Plugin::StateUrids LV2Plugin::mapStateUrids (const LV2_URID_Map& map)
{
    const juce::String uri (PortLayout::pluginUri);
    return { map.map (map.handle, LV2_ATOM__Chunk), map.map (map.handle, LV2_ATOM__String),
             map.map (map.handle, (uri + "#" + PortLayout::stateFragment).toRawUTF8()),
             map.map (map.handle, (uri + legacyStateKeySuffix).toRawUTF8()) };
}

std::optional<LV2Plugin::StateUrids> LV2Plugin::findStateUrids (const LV2_Feature* const* features) const
{
    if (stateUrids.has_value())
        return stateUrids;

    if (const auto* map = findFeature<LV2_URID_Map> (features, LV2_URID__map))
        return mapStateUrids (*map);

    return std::nullopt;
}

LV2_State_Status LV2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle,
                                  const LV2_Feature* const* features)
{
    const auto urids = findStateUrids (features);
    if (! urids.has_value())
        return LV2_STATE_ERR_NO_FEATURE;

    // A control moved since the last block is the plug-in's setting already, though no block has taken it yet.
    controls.forEachMoveNotYetTaken ([this] (uint32_t port, float value) { takeControl (port, value); });

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return store (handle, urids->key, block.getData(), block.getSize(), urids->chunk,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status LV2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                     const LV2_Feature* const* features)
{
    const auto urids = findStateUrids (features);
    if (! urids.has_value())
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    juce::MemoryBlock block;
    auto legacy = false;

    if (const auto* data = retrieve (handle, urids->key, &size, &type, &flags))
    {
        if (type != urids->chunk)
            return LV2_STATE_ERR_BAD_TYPE;
        block.append (data, size);
    }
    else if (const auto* text = static_cast<const char*> (retrieve (handle, urids->legacyKey, &size, &type, &flags)))
    {
        if (type != urids->string)
            return LV2_STATE_ERR_BAD_TYPE;
        // An atom:String's size counts its closing zero; a text without one is read no further than its size.
        const auto decoded = LegacyStateText::decode (text, strnlen (text, size),
                                                      (size_t) ProcessorPresetManager::maxPresetFileBytes);
        if (! decoded.has_value())
            return LV2_STATE_ERR_UNKNOWN;
        block = *decoded;
        legacy = true;
    }
    else
    {
        return LV2_STATE_ERR_NO_PROPERTY;
    }

    bool restored = false;
    runOnMessageThread ([&]
                        {
                            // The value tree sets a parameter only when the value it has heard of differs from the
                            // restored one: a port move taken since it last heard would otherwise outlast the restore.
                            passOnHostMoves();
                            restoringForHost.store (true);
                            restored = processor->restoreState (block.getData(), block.getSize());
                            restoringForHost.store (false);
                        });
    if (! restored)
        return LV2_STATE_ERR_UNKNOWN;

    // The ports still hold what they held before: from now on only their next moves count.
    controls.resynchronise();
    if (block.getSize() > 0 && legacy)
        portlessRestores.fetch_add (1);
    return LV2_STATE_SUCCESS;
}
