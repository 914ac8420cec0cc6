// Fixtures are made in the test from the real processor, so they follow its state format wherever it goes.
#include "RenderFixtures.h"

#include "core/PluginProcessor.h"
#include "render/OfflineRenderer.h"

#include <iostream>
#include <limits>

namespace RenderFixtures
{
    juce::AudioBuffer<float> sine (int channels, int samples, double sampleRate, double frequency, float amplitude)
    {
        juce::AudioBuffer<float> audio (channels, samples);

        // Each channel starts 0.3 radians after the one before it, so the channels hold different
        // samples and swapping or merging them would show. The phase is worked out from the sample
        // index every time, so no rounding error builds up along the file.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                audio.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate
                                                                     + 0.3 * c));
        return audio;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
    {
        // A JUCE output stream opened on an existing file appends to it, so an old file has to go
        // first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the released stream. Its destructor at the end of this function
        // completes the WAV header and closes the file, so callers can use the file as soon as
        // this returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                              sampleRate, (unsigned int) audio.getNumChannels(),
                                                                              bits, {}, 0));
        jassert (writer != nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    ReadAudio readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ReadAudio result;

        // A file that is missing or not readable as audio gives a default-built result instead of
        // stopping the test, so callers check the render's status first.
        if (reader == nullptr)
            return result;

        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = (int) reader->bitsPerSample;
        result.isFloat = reader->usesFloatingPointData;
        return result;
    }

    juce::MemoryBlock stateWith (const std::map<juce::String, float>& values)
    {
        // Whatever the processor's constructor prints to std::cout is dropped while the stream has
        // no buffer. Putting the old buffer back also clears the error state that the null buffer
        // set.
        auto* const consoleOutput = std::cout.rdbuf (nullptr);
        RavazazidAudioProcessor processor;
        std::cout.rdbuf (consoleOutput);

        OfflineRenderer renderer (processor);
        juce::StringArray notes;

        // The values go in as text through the renderer's own setParameter, and the notes it
        // collects are not looked at.
        for (const auto& [id, value] : values)
            renderer.setParameter (id, juce::String (value), notes);

        // The parameter tree copies new values into the state on its timer; flush them as a host save would find
        // them a moment later.
        auto& state = processor.getValueTreeState().state;

        // This must come before getStateInformation, or the saved bytes could still hold the old
        // values.
        for (const auto& [id, value] : values)
            state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);

        juce::MemoryBlock bytes;
        processor.getStateInformation (bytes);
        return bytes;
    }

    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Buffers of different shape count as infinitely far apart, so a check for equality or for
        // a small difference fails, and the loop below never reads outside the smaller one.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return std::numeric_limits<float>::infinity();

        float difference = 0.0f;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                difference = juce::jmax (difference, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return difference;
    }

    ScratchFolder::ScratchFolder()
        // A unique name, not merely a free one: CTest runs tests in parallel processes that would race for it.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dirazozu2-render-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ScratchFolder::~ScratchFolder()
    {
        // The fixture is destroyed even when an ASSERT ends the test early, so the folder and
        // everything in it is removed then as well.
        folder.deleteRecursively();
    }
}
