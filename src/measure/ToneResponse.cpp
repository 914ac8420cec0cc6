// The response is read from the FFT of the impulse response, interpolated between bins in decibels.
#include "ToneResponse.h"

#include "render/OfflineRenderer.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

std::vector<ToneResponse::Point> ToneResponse::measure (juce::AudioProcessor& processor, double sampleRate,
                                                        int blockSize, const std::vector<double>& frequencies)
{
    constexpr int size = 1 << fftOrder;
    const auto settle = (int) std::ceil (settleSeconds * sampleRate);

    juce::AudioBuffer<float> input (1, settle + size);
    input.clear();
    input.setSample (0, settle, 1.0f);

    const auto output = OfflineRenderer (processor).render (input, sampleRate, blockSize);

    std::vector<float> spectrum ((size_t) size * 2, 0.0f);
    std::copy_n (output.getReadPointer (0, settle), size, spectrum.begin());
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data(), true);

    const auto binDb = [&spectrum] (int bin) { return 20.0 * std::log10 (juce::jmax (1.0e-12, (double) spectrum[(size_t) bin])); };

    std::vector<Point> response;

    for (const auto frequency : frequencies)
    {
        const auto position = juce::jlimit (0.0, size / 2.0 - 1.0, frequency * size / sampleRate);
        const auto bin = (int) position;
        const auto fraction = position - bin;
        response.push_back ({ frequency, binDb (bin) * (1.0 - fraction) + binDb (bin + 1) * fraction });
    }

    return response;
}

std::vector<double> ToneResponse::logSpaced (double low, double high, int count)
{
    std::vector<double> values;

    for (int i = 0; i < count; ++i)
        values.push_back (low * std::pow (high / low, count > 1 ? (double) i / (count - 1) : 0.0));

    return values;
}
