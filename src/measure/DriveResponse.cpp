// One FFT over whole periods needs no window: each harmonic's amplitude is read straight from its bin.
#include "DriveResponse.h"

#include "render/OfflineRenderer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numeric>

DriveResponse::Result DriveResponse::measure (juce::AudioProcessor& processor, double sampleRate, int blockSize,
                                              double levelDb, double frequency, int maxHarmonics)
{
    constexpr int size = 1 << fftOrder;
    const auto periods = juce::jmax (1, (int) std::lround (frequency * size / sampleRate));
    const auto settle = (int) std::ceil (settleSeconds * sampleRate);
    const auto amplitude = std::pow (10.0, levelDb / 20.0);

    Result result;
    result.frequency = periods * sampleRate / size;

    // Periodic in exactly size samples, so the captured tail is one seamless stretch of the steady signal.
    const auto phaseIndex = [periods] (int n) { return (int) (((juce::int64) n * periods) % size); };
    const auto inputAt = [&] (int n) { return amplitude * std::sin (juce::MathConstants<double>::twoPi * phaseIndex (n) / size); };

    // The renderer lines the output up with the input, so the last samples of a latent processor's output would
    // come from the silence after the input: the sine runs on past the capture by the latency.
    juce::AudioBuffer<float> input (1, settle + size + juce::jmax (0, processor.getLatencySamples()));
    for (int n = 0; n < input.getNumSamples(); ++n)
        input.setSample (0, n, (float) inputAt (n));

    const auto output = OfflineRenderer (processor).render (input, sampleRate, blockSize);
    const auto* captured = output.getReadPointer (0, settle);

    // Sorting the captured samples by phase turns the many periods into one finely sampled period.
    std::vector<int> byPhase ((size_t) size);
    std::iota (byPhase.begin(), byPhase.end(), 0);
    std::sort (byPhase.begin(), byPhase.end(), [&] (int a, int b) { return phaseIndex (settle + a) < phaseIndex (settle + b); });

    for (int i = 0; i < size; i += size / curvePoints)
    {
        const auto n = byPhase[(size_t) i];
        result.transfer.push_back ({ (double) input.getSample (0, settle + n), (double) captured[n] });
    }

    std::vector<float> spectrum ((size_t) size * 2, 0.0f);
    std::copy_n (captured, size, spectrum.begin());
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data(), true);

    for (int harmonic = 1; harmonic <= maxHarmonics && harmonic * periods < size / 2; ++harmonic)
    {
        const auto level = 2.0 * spectrum[(size_t) (harmonic * periods)] / size;
        result.harmonicsDb.push_back (20.0 * std::log10 (juce::jmax (1.0e-12, level)));
    }

    // The capture is exactly periodic, so every component, folded back or not, sits on one bin: the harmonics on
    // the multiples of the period count, anything the curve folded back from above Nyquist in between. A folded
    // component lands on a multiple only for harmonic orders in the thousands, far below any level that counts.
    double harmonicPower = 0.0, otherPower = 0.0;

    for (int bin = 1; bin <= size / 2; ++bin)
    {
        const auto power = (double) spectrum[(size_t) bin] * (double) spectrum[(size_t) bin];
        (bin % periods == 0 ? harmonicPower : otherPower) += power;
    }

    const auto total = harmonicPower + otherPower;
    result.nonHarmonicDb = total > 0.0 ? juce::jmax (nonHarmonicFloorDb, 10.0 * std::log10 (juce::jmax (1.0e-300, otherPower / total)))
                                       : nonHarmonicFloorDb;

    result.spectrumDb.reserve ((size_t) size / 2 + 1);
    for (int bin = 0; bin <= size / 2; ++bin)
        result.spectrumDb.push_back (20.0 * std::log10 (juce::jmax (1.0e-12, 2.0 * spectrum[(size_t) bin] / size)));

    return result;
}
