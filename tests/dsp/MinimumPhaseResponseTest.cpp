// A band response rebuilt at another rate keeps its magnitude, its polarity, its duration and its first sample.
#include "dsp/MinimumPhaseResponse.h"

#include "BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <complex>

namespace
{
    // decode() keeps only the samples and drops the rate the WAV header states, so each frequency
    // worked out for an original rests on this constant.
    constexpr double fileRate = 44100.0;

    std::vector<float> decode (const char* data, int size)
    {
        juce::WavAudioFormat wav;
        // The stream reads the bytes in place (false means no copy), so they must outlive the
        // reader; BinaryData is static and does. The reader takes ownership of the stream.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
        // The two flags ask for the left channel and not the right, which matches the one-channel
        // buffer.
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }

    // Sums the transform directly at one frequency, so it need not fall on an FFT bin. Nothing is
    // divided by length or rate: a response rebuilt at 96 kHz has over twice the samples yet must
    // reach the same sum, so its samples have to be scaled down accordingly.
    std::complex<double> transformAt (const std::vector<float>& h, double frequency, double rate)
    {
        std::complex<double> sum;
        for (size_t n = 0; n < h.size(); ++n)
            sum += (double) h[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * (double) n / rate);
        return sum;
    }

    // A difference of 0.002 dB between two results is an amplitude ratio of about 1.00023.
    double decibels (std::complex<double> x) { return 20.0 * std::log10 (std::abs (x)); }
}

TEST (MinimumPhaseResponseTest, KeepsTheMagnitudeAndDurationAtEveryRate)
{
    struct Response { const char* name; const char* data; int size; };
    const Response responses[] {
        { "highband +15 dB", BinaryData::highband_ir_10_wav, BinaryData::highband_ir_10_wavSize },
        { "highband -15 dB", BinaryData::highband_ir_00_wav, BinaryData::highband_ir_00_wavSize },
        { "lowband +15 dB", BinaryData::lowband_ir_10_wav, BinaryData::lowband_ir_10_wavSize },
        { "lowband -3 dB", BinaryData::lowband_ir_04_wav, BinaryData::lowband_ir_04_wavSize },
    };

    // Far inside the 0.1 dB the tone stage promises: what is left is the cut to the original's duration.
    constexpr double toleranceDb = 0.002;

    for (const auto& r : responses)
    {
        const auto original = decode (r.data, r.size);

        for (const auto rate : { 22050.0, 48000.0, 96000.0, 192000.0 })
        {
            const auto rebuilt = MinimumPhaseResponse::atRate (original, fileRate, rate);
            // For 1000 samples taken to 48 kHz the quotient is 1088.4, so 1088 are expected.
            EXPECT_EQ ((double) rebuilt.size(), std::round ((double) original.size() * rate / fileRate)) << r.name;

            // Stays 5% below the lower of the two Nyquist frequencies: 10473.75 Hz for 22050, and
            // 20947.5 Hz for the three higher rates.
            const auto top = 0.95 * juce::jmin (rate, fileRate) / 2.0;
            for (double f = 20.0; f < top; f *= 1.1)
                ASSERT_NEAR (decibels (transformAt (rebuilt, f, rate)), decibels (transformAt (original, f, fileRate)), toleranceDb)
                    << r.name << " at " << rate << " Hz, " << f << " Hz";

            // Above what the original can tell, the magnitude stays where it was at 20 kHz.
            if (rate > fileRate)
                EXPECT_NEAR (decibels (transformAt (rebuilt, 0.45 * rate, rate)),
                             decibels (transformAt (original, MinimumPhaseResponse::heldAboveHz, fileRate)), toleranceDb)
                    << r.name << " at " << rate << " Hz";

            // Zero latency: a minimum-phase response starts at once, with its largest sample first.
            const auto largest = std::max_element (rebuilt.begin(), rebuilt.end(),
                                                   [] (float a, float b) { return std::abs (a) < std::abs (b); });
            // The comparison uses absolute values, so polarity plays no part, and max_element
            // returns the first of equal maxima, so a later tie still passes.
            EXPECT_EQ (largest, rebuilt.begin()) << r.name << " at " << rate << " Hz";
        }
    }
}

// Negation leaves the magnitude at each frequency unchanged, so the magnitude test cannot notice a
// lost sign.
TEST (MinimumPhaseResponseTest, KeepsPolarityAndLeavesTheFileRateAlone)
{
    auto inverted = decode (BinaryData::lowband_ir_08_wav, BinaryData::lowband_ir_08_wavSize);
    for (auto& s : inverted)
        s = -s;

    // Exact equality: at equal rates the samples must come back bit for bit, not as a close
    // reconstruction.
    EXPECT_EQ (MinimumPhaseResponse::atRate (inverted, fileRate, fileRate), inverted);

    const auto rebuilt = MinimumPhaseResponse::atRate (inverted, fileRate, 48000.0);
    EXPECT_LT (rebuilt.front(), 0.0f);
    EXPECT_LT (transformAt (rebuilt, 0.0, 48000.0).real(), 0.0);
    // At 0 Hz the transform is the plain sum of the samples, hence real; the tolerance here is
    // linear, not in dB.
    EXPECT_NEAR (transformAt (rebuilt, 0.0, 48000.0).real(), transformAt (inverted, 0.0, fileRate).real(), 1e-3);
}
