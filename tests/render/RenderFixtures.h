// Audio files, saved states and a scratch folder for the tests that run the command-line tools.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace RenderFixtures
{
    /** A sine of the given peak amplitude in every channel, channels slightly apart in phase. */
    juce::AudioBuffer<float> sine (int channels, int samples, double sampleRate, double frequency, float amplitude);

    /** Writes 32-bit float WAV, so the files hold exactly the samples given. */
    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 32);

    struct ReadAudio
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
        bool isFloat = false;
    };

    /** The file's samples, rate and sample format; an empty buffer when it cannot be read. */
    ReadAudio readAudio (const juce::File& file);

    /** The byte form of the state a fresh processor has after these parameter values (in its own units) are set,
        exactly what a host saves and a preset file holds. */
    juce::MemoryBlock stateWith (const std::map<juce::String, float>& values);

    /** Largest absolute difference between two buffers of the same shape; infinity when the shapes differ. */
    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

    /** A new empty folder under the temporary folder, removed with this object. */
    class ScratchFolder
    {
    public:
        ScratchFolder();
        ~ScratchFolder();
        juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
        const juce::File& get() const noexcept { return folder; }

    private:
        juce::File folder;
    };
}
