// Drives hosted instances the way a host does: preparing, rendering in blocks, and reading state.
#include "CheckGroup.h"

#include <cmath>

#if defined(__linux__)
 #include <dlfcn.h>
#endif

namespace juce
{
    // JUCE's platform step of its message loop; the wrapping dispatch loop needs modal loops, which are off.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
   #if defined(__linux__)
    // Xlib's types, declared here because the validator does not build against Xlib's headers.
    struct XDisplay;
    struct XErrorEvent;
    using XErrorHandler = int (*) (XDisplay*, XErrorEvent*);

    int ignoreXError (XDisplay*, XErrorEvent*) { return 0; }

    // A host installs an error handler that survives the odd refused request, as JUCE's own applications do; Xlib's
    // default ends the process, which on a bare virtual display (no window manager) happens on the first window.
    void tolerateXErrors()
    {
        if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto* setHandler = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (::dlsym (xlib, "XSetErrorHandler")))
                setHandler (ignoreXError);
    }
   #elif ! JUCE_WINDOWS
    void tolerateXErrors() {}
   #endif
}

CheckGroup::CheckGroup (HostedPlugin& pluginToCheck, ValidationReport& reportToWrite, RealtimeCallJudge& judgeToUse)
    : plugin (pluginToCheck), report (reportToWrite), judge (judgeToUse)
{
}

std::unique_ptr<juce::AudioPluginInstance> CheckGroup::createPrepared (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = plugin.createInstance (sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        report.fail ("could not create an instance: " + error);
        return {};
    }

    prepare (*instance, sampleRate, blockSize);
    return instance;
}

void CheckGroup::prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize) const
{
    plugin.prepare (instance, sampleRate, blockSize);
}

void CheckGroup::randomiseParameters (juce::AudioProcessor& instance, juce::Random& random)
{
    for (auto* parameter : instance.getParameters())
        if (! HostedStateQuality::isQualityControl (*parameter))
            parameter->setValueNotifyingHost (random.nextFloat());
}

void CheckGroup::deliverRandomSettings (juce::AudioProcessor& instance, juce::Random& random)
{
    randomiseParameters (instance, random);

    // A hosted plug-in hears of parameter changes with the next block, and only then saves them.
    juce::AudioBuffer<float> silence (2, typicalBlockSize);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
}

juce::AudioBuffer<float> CheckGroup::makeInput (double sampleRate, double seconds, double silentSeconds)
{
    const auto loud = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> input (2, loud + (int) (sampleRate * silentSeconds));
    input.clear();
    juce::Random random (11);

    // A chord of sines near -6 dBFS with a little noise, different on each side.
    for (int i = 0; i < loud; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto tone = 0.2 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                        + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 277.2 * t)
                        + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1661.0 * t);
        input.setSample (0, i, (float) tone + 0.02f * (random.nextFloat() - 0.5f));
        input.setSample (1, i, (float) (-0.8 * tone) + 0.02f * (random.nextFloat() - 0.5f));
    }

    return input;
}

juce::String CheckGroup::findSignalFault (const juce::AudioBuffer<float>& block, juce::int64 firstSample)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto where = " at sample " + juce::String (firstSample + i) + " of channel " + juce::String (channel);
            if (! std::isfinite (samples[i]))
                return "output not finite (" + juce::String (samples[i]) + ")" + where;
            if (std::fpclassify (samples[i]) == FP_SUBNORMAL)
                return "subnormal output (" + juce::String (samples[i], 50) + ")" + where;
            if (std::abs (samples[i]) > outputBound)
                return "output beyond +60 dBFS (" + juce::String (samples[i]) + ")" + where;
        }
    }

    return {};
}

CheckGroup::Rendering CheckGroup::render (juce::AudioProcessor& instance, const juce::AudioBuffer<float>& input,
                                                    const std::function<int()>& nextLength,
                                                    const std::function<void (int)>& beforeBlock)
{
    Rendering result;
    result.output = input;
    juce::MidiBuffer midi;
    int blockIndex = 0;

    for (int start = 0; start < input.getNumSamples(); ++blockIndex)
    {
        const auto length = juce::jmin (nextLength(), input.getNumSamples() - start);

        if (beforeBlock)
            beforeBlock (blockIndex);

        juce::AudioBuffer<float> view (result.output.getArrayOfWritePointers(), result.output.getNumChannels(), start, length);
        {
            RealtimeCallCounter counter;
            instance.processBlock (view, midi);
            result.calls += counter.getCalls();
        }

        if (result.signalFault.isEmpty())
            result.signalFault = findSignalFault (view, start);

        start += length;
    }

    return result;
}

juce::MemoryBlock CheckGroup::getState (juce::AudioProcessor& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

void CheckGroup::expectQualityIn (const juce::AudioPluginInstance& instance, const juce::MemoryBlock& state,
                                  const juce::String& where)
{
    juce::String error;
    const auto quality = HostedStateQuality::read (instance, state, error);

    if (! quality.has_value())
        report.fail (where + ": the drive quality cannot be read from the state: " + error);
    else if (*quality != plugin.getQuality())
        report.fail (where + ": the state holds " + HostedStateQuality::getName (*quality) + " drive quality, not "
                     + HostedStateQuality::getName (plugin.getQuality()));
}

bool CheckGroup::displayAvailable()
{
   #if JUCE_WINDOWS
    // A Windows process always has a desktop to open windows on (under Wine, Wine's driver finds the display).
    return true;
   #else
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;

    static const bool tolerant = (tolerateXErrors(), true);
    return tolerant;
   #endif
}

juce::String CheckGroup::describe (double sampleRate, int blockSize)
{
    return juce::String (sampleRate, 0) + " Hz, block " + juce::String (blockSize);
}

void CheckGroup::pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
