// The rules every state restore must keep, whatever the bytes: shared by the test suite and the fuzz target.
#pragma once

#include "core/PluginProcessor.h"

#include <string>

/** Hands blocks to a processor (as a host's state or as a preset file) and checks afterwards that the block was
    either refused with nothing changed, or was a well-formed tree that JUCE reads the same way and that became
    the state; and that every parameter is finite and inside its range either way. */
class StateRestoreCheck
{
public:
    StateRestoreCheck (RavazazidAudioProcessor& processor, const juce::File& scratchFolder);

    /** The first broken rule, or an empty string when the restore kept them all. */
    std::string restore (const void* data, size_t numBytes);

    /** The same through a preset file read by the preset manager. */
    std::string loadAsPreset (const void* data, size_t numBytes);

private:
    std::string checkAfter (const void* data, size_t numBytes, const juce::MemoryBlock& stateBefore,
                            const std::vector<float>& valuesBefore);
    bool holdsParameterValueThatIsNotANumber (const juce::ValueTree& tree) const;
    std::vector<float> parameterValues() const;
    juce::MemoryBlock currentState();

    RavazazidAudioProcessor& processor;
    juce::File presetFile;
};
