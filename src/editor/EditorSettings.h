// Where the editor remembers its window size between sessions, and how a remembered size is read and written.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

class EditorSettings
{
public:
    static constexpr const char* sizeRatioKey = "sizeRatio";
    static constexpr double defaultSizeRatio = 0.75;
    static constexpr double minimumSizeRatio = 0.5;
    static constexpr double maximumSizeRatio = 1.0;
    static constexpr int saveDelayMilliseconds = 3000;

    /** The store of real use: DirazozU2.settings for this user and for all users of the machine. */
    static juce::PropertiesFile::Options standardOptions();

    /** The same store with both of its files inside folder, so that tests never reach the real settings (as root
        the all-users file would otherwise be written in the system's own folder). */
    static juce::PropertiesFile::Options optionsInFolder (const juce::File& folder);

    /** The remembered ratio of window width to design width, within the size limits. */
    static double readSizeRatio (juce::ApplicationProperties& store);

    /** Remembers a ratio; the file is written after the save delay, or when the store closes. */
    static void writeSizeRatio (juce::ApplicationProperties& store, float ratio);

    /** A stored ratio made usable: the editor never writes one outside the limits, so anything else comes from a
        hand-edited file. Zero, negative and unreadable values (which read as 0) fall back to the default size;
        other values are clamped into the limits. */
    static double sanitiseSizeRatio (double storedRatio) noexcept;

private:
    /** The file shared by every editor: all users' when it can be written, this user's otherwise. */
    static juce::PropertiesFile* selectedFile (juce::ApplicationProperties& store);
};
