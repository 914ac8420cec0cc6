// The response is the transform of the impulse response, evaluated in double precision at each frequency asked.
#include "ToneResponse.h"

#include "render/OfflineRenderer.h"

#include <cmath>
#include <complex>

std::vector<ToneResponse::Point> ToneResponse::measure (juce::AudioProcessor& processor, double sampleRate,
                                                        int blockSize, const std::vector<double>& frequencies)
{
    constexpr int size = 1 << responseOrder;
    const auto settle = (int) std::ceil (settleSeconds * sampleRate);

    juce::AudioBuffer<float> input (1, settle + size);
    input.clear();
    input.setSample (0, settle, 1.0f);

    const auto output = OfflineRenderer (processor).render (input, sampleRate, blockSize);

    const auto* samples = output.getReadPointer (0, settle);
    std::vector<Point> response;

    for (const auto frequency : frequencies)
    {
        // A rotating phasor, renormalised now and then so that its length stays 1 to double rounding.
        const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (int n = 0; n < size; ++n)
        {
            sum += (double) samples[n] * phasor;
            phasor *= step;
            if ((n & 1023) == 1023)
                phasor /= std::abs (phasor);
        }

        response.push_back ({ frequency, 20.0 * std::log10 (juce::jmax (1.0e-12, std::abs (sum))) });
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
