// Karplus-Strong strings for the chord and a pitch-swept sine for the drum, mixed slightly apart in stereo.
#include "DemoSignal.h"

#include <cmath>
#include <vector>

namespace
{
    // Karplus-Strong: one period of noise circulates in a delay line and is mixed onto what out
    // already holds, so out needs two channels. The period is a whole number of samples, at least
    // 2; at 48000 Hz a 110 Hz note gets 436 instead of 436.36.
    void addPluck (juce::AudioBuffer<float>& out, double sampleRate, double frequency, double startSeconds,
                   float gain, float pan, juce::Random& random)
    {
        const auto period = juce::jmax (2, (int) std::lround (sampleRate / frequency));
        std::vector<float> line ((size_t) period);

        for (auto& s : line)
            s = random.nextFloat() * 2.0f - 1.0f;

        const auto start = (int) (startSeconds * sampleRate);
        const auto decay = 0.996f;
        float previous = 0.0f;

        for (int i = start, k = 0; i < out.getNumSamples(); ++i, ++k)
        {
            const auto index = (size_t) (k % period);
            const auto current = line[index];
            // Averaging neighbouring samples wears down high partials faster than low ones, and
            // the factor below 1 makes the whole string die away.
            line[index] = decay * 0.5f * (current + previous);
            previous = current;

            out.addSample (0, i, current * gain * (1.0f - pan));
            out.addSample (1, i, current * gain * (1.0f + pan));
        }
    }

    void addDrum (juce::AudioBuffer<float>& out, double sampleRate, double startSeconds, float gain)
    {
        const auto start = (int) (startSeconds * sampleRate);
        double phase = 0.0;

        for (int i = start; i < out.getNumSamples(); ++i)
        {
            const auto t = (i - start) / sampleRate;
            // The pitch falls from 155 Hz towards 45 Hz. Phase is summed step by step because the
            // frequency differs at each sample.
            const auto frequency = 45.0 + 110.0 * std::exp (-t * 30.0);
            phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
            const auto s = (float) (std::sin (phase) * std::exp (-t * 7.0)) * gain;
            out.addSample (0, i, s);
            out.addSample (1, i, s);
        }
    }
}

juce::AudioBuffer<float> DemoSignal::make (double sampleRate)
{
    juce::AudioBuffer<float> out (2, (int) (lengthSeconds * sampleRate));
    out.clear();
    // The fixed seed makes runs repeatable. All plucks draw from this one generator in turn, so
    // reordering them changes the noise each gets.
    juce::Random random (20261213);

    // A minor, strummed down then up, over a drum hit on each strum.
    const double chord[] { 110.0, 164.81, 220.0, 261.63, 329.63 };

    for (int strum = 0; strum < 2; ++strum)
    {
        const auto start = strum * 2.0;
        addDrum (out, sampleRate, start, 0.35f);

        for (int n = 0; n < 5; ++n)
        {
            // Only the pitch order reverses: the second strum starts at 329.63 Hz, while delay and
            // pan still follow n.
            const auto note = strum == 0 ? n : 4 - n;
            addPluck (out, sampleRate, chord[note], start + 0.03 * n, 0.16f, (n - 2) * 0.15f, random);
        }
    }

    const auto peak = out.getMagnitude (0, out.getNumSamples());

    // Guards the division when the buffer is silent or empty.
    if (peak > 0.0f)
        out.applyGain (0.5f / peak);

    return out;
}
