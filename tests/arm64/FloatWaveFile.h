// Reads and writes the 32-bit float WAV files the render comparisons pass around, without JUCE.
#pragma once

#include <string>
#include <vector>

/** Interleaved samples of a 32-bit IEEE float WAV file: the format the comparison scripts write and the renderer
    writes with --float. Any other sample format is refused with a message, never misread. */
struct FloatWaveFile
{
    double sampleRate = 0.0;
    int channels = 0;
    std::vector<float> samples; // interleaved, frames * channels

    int getNumFrames() const noexcept { return channels > 0 ? (int) (samples.size() / (size_t) channels) : 0; }

    /** Fills file from path; on failure returns false with the reason in error. */
    static bool read (const std::string& path, FloatWaveFile& file, std::string& error);

    /** Writes the file; false when it could not be written whole. */
    bool write (const std::string& path) const;
};
