// Expensive checks run on a representative subset of rates and block sizes; the cheap ones on the whole matrix.
#include "PluginValidator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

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
    constexpr double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr int blockSizes[] { 1, 16, 64, 512, 1024, 4096 };
    constexpr double typicalRate = 48000.0;
    constexpr int typicalBlockSize = 512;
    constexpr int automationSubBlock = 32;
    constexpr int editorOpenings = 8;
    constexpr int instancesCreatedAndDestroyed = 16;
    constexpr double callbacksPerCase = 600.0;

    // A stereo effect fed a signal near -6 dBFS has no business above +60 dBFS: only a runaway state gets there.
    constexpr float outputBound = 1000.0f;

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
   #else
    void tolerateXErrors() {}
   #endif

    void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    juce::String describe (double sampleRate, int blockSize)
    {
        return juce::String (sampleRate, 0) + " Hz, block " + juce::String (blockSize);
    }

    // Runs blocks of input on its own thread, as a host's audio thread does, until stopped.
    class AudioThread
    {
    public:
        AudioThread (juce::AudioProcessor& processorToRun, const juce::AudioBuffer<float>& inputToLoop, int blockSize)
            : processor (processorToRun), input (inputToLoop), block (inputToLoop.getNumChannels(), blockSize),
              worker ([this] { loop(); })
        {
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            running = false;
            if (worker.joinable())
                worker.join();
        }

        const RealtimeCalls& getCalls() const noexcept { return calls; }
        const juce::String& getSignalFault() const noexcept { return fault; }
        int getBlocks() const noexcept { return blocks.load(); }

    private:
        void loop()
        {
            juce::MidiBuffer midi;
            int position = 0;

            while (running)
            {
                const auto length = block.getNumSamples();
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    for (int i = 0; i < length; ++i)
                        block.setSample (channel, i, input.getSample (channel, (position + i) % input.getNumSamples()));
                position = (position + length) % input.getNumSamples();

                {
                    RealtimeCallCounter counter;
                    processor.processBlock (block, midi);
                    calls += counter.getCalls();
                }

                for (int channel = 0; channel < block.getNumChannels() && fault.isEmpty(); ++channel)
                    for (int i = 0; i < length; ++i)
                    {
                        const auto sample = block.getSample (channel, i);
                        if (! std::isfinite (sample) || std::abs (sample) > outputBound)
                        {
                            fault = "sample " + juce::String (sample) + " in block " + juce::String (blocks.load());
                            break;
                        }
                    }

                ++blocks;
            }
        }

        juce::AudioProcessor& processor;
        const juce::AudioBuffer<float>& input;
        juce::AudioBuffer<float> block;
        RealtimeCalls calls;
        juce::String fault;
        std::atomic<int> blocks { 0 };
        std::atomic<bool> running { true };
        std::thread worker;
    };
}

PluginValidator::PluginValidator (HostedPlugin& pluginToCheck, ValidationReport& reportToWrite)
    : plugin (pluginToCheck), report (reportToWrite)
{
    checks = {
        { "Identity", [this] { checkIdentity(); } },
        { "BusLayouts", [this] { checkBusLayouts(); } },
        { "ProcessingMatrix", [this] { checkProcessingMatrix(); } },
        { "SubBlockAutomation", [this] { checkSubBlockAutomation(); } },
        { "AutomationFromSecondThread", [this] { checkAutomationFromSecondThread(); } },
        { "StateRoundTrip", [this] { checkStateRoundTrip(); } },
        { "StateRestoreIntoFreshInstance", [this] { checkStateRestoreIntoFreshInstance(); } },
        { "StateFromBackgroundThreadWhileEditorAndAudioRun", [this] { checkStateFromBackgroundThreadWhileEditorAndAudioRun(); } },
        { "EditorWhileProcessing", [this] { checkEditorWhileProcessing(); } },
        { "Lifecycle", [this] { checkLifecycle(); } },
    };
}

juce::StringArray PluginValidator::getCheckNames() const
{
    juce::StringArray names;
    for (const auto& check : checks)
        names.add (check.name);
    return names;
}

bool PluginValidator::run (const juce::StringArray& checkNames)
{
    for (const auto& name : checkNames)
        if (! getCheckNames().contains (name))
            return false;

    juce::String error;
    residentInstance = plugin.createInstance (typicalRate, typicalBlockSize, error);
    if (residentInstance == nullptr || ! RealtimeCallCounter::observePluginLoadedFrom (plugin.getBundle().getFullPathName().toRawUTF8()))
        report.note ("WARNING: the plug-in's code was not found in memory (" + error + "); the host's calls count as its own");

    if (! RealtimeCallCounter::observesLocksAndSystemCalls())
        report.note ("this build's sanitizer owns locks and system calls: only heap calls through operator new are counted");

    for (const auto& check : checks)
    {
        if (! checkNames.isEmpty() && ! checkNames.contains (check.name))
            continue;

        report.begin (check.name);
        check.run();
        report.end();
    }

    return true;
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> PluginValidator::createPrepared (double sampleRate, int blockSize)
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

void PluginValidator::prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

void PluginValidator::randomiseParameters (juce::AudioProcessor& instance, juce::Random& random)
{
    for (auto* parameter : instance.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

void PluginValidator::deliverRandomSettings (juce::AudioProcessor& instance, juce::Random& random)
{
    randomiseParameters (instance, random);

    // A hosted plug-in hears of parameter changes with the next block, and only then saves them.
    juce::AudioBuffer<float> silence (2, typicalBlockSize);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
}

juce::AudioBuffer<float> PluginValidator::makeInput (double sampleRate, double seconds, double silentSeconds)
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

juce::String PluginValidator::findSignalFault (const juce::AudioBuffer<float>& block, juce::int64 firstSample)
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

PluginValidator::Rendering PluginValidator::render (juce::AudioProcessor& instance, const juce::AudioBuffer<float>& input,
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

juce::String PluginValidator::describeSite (const RealtimeCallSite& site)
{
    const auto found = siteNames.find (site.offsetInPlugin);
    if (found != siteNames.end())
        return found->second;

    // The return address lies just past the call; one byte back is inside it.
    juce::ChildProcess addr2line;
    juce::String name ("?");
    if (addr2line.start ({ "addr2line", "-f", "-C", "-e", RealtimeCallCounter::getPluginBinaryPath(),
                           "0x" + juce::String::toHexString ((juce::int64) site.offsetInPlugin - 1) }))
        name = juce::StringArray::fromLines (addr2line.readAllProcessOutput())[0];

    siteNames[site.offsetInPlugin] = name;
    return name;
}

void PluginValidator::expectRealtimeSafe (const RealtimeCalls& calls, const juce::String& where)
{
    // JUCE's own code, compiled into the plug-in, makes these calls whatever the plug-in does (JUCE 7.0.5), and
    // each site is the innermost frame, so the call is JUCE's, not made through our code: the VST3 and LV2
    // wrappers take the processor's callback lock around every block, the VST3 one allocates and frees while
    // remapping buffers and the LV2 one while reading host events; a parameter change arriving with the block takes
    // the listener locks of JUCE's parameter and of its value-tree adapter. Listed once and not failed.
    static const juce::StringArray dependencySites {
        "juce::JuceVST3Component::processAudio",
        "juce::lv2_client::LV2PluginInstance::run",
        "juce::AudioProcessorParameter::sendValueChangedMessageToListeners",
        "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged",
    };

    static const char* kindNames[] { "heap calls", "mutex locks", "read/write system calls" };
    int attributed = 0;

    for (int i = 0; i < calls.numSites; ++i)
    {
        const auto& site = calls.sites[i];
        const auto name = describeSite (site);
        const auto kind = kindNames[(int) site.kind];
        attributed += site.calls;

        if (std::any_of (dependencySites.begin(), dependencySites.end(), [&] (const auto& d) { return name.contains (d); }))
        {
            if (! reportedDependencySites.contains (name + kind))
            {
                reportedDependencySites.add (name + kind);
                report.note ("dependency, not failed: " + juce::String (kind) + " in " + name + " (JUCE's format wrapper)");
            }
            continue;
        }

        report.fail (juce::String (site.calls) + " " + kind + " inside the audio callback from " + name + ", " + where);
    }

    const auto total = calls.heapCalls + calls.mutexLocks + calls.systemCalls;
    if (total > attributed)
        report.fail (juce::String (total - attributed) + " heap calls, locks or system calls at unrecorded places, " + where);
}

bool PluginValidator::restoredAlike (juce::AudioProcessorParameter& restored, float sentValue, const juce::String& sentText)
{
    // The host keeps the value it sent, the plug-in the value snapped to its step, and a host may show a stepped
    // parameter as continuous. So a restored value counts as the same when it reads the same, differs by less than
    // a thousandth of the range, or is the position of a switch or choice (at most 16) nearest to the value sent.
    const auto value = restored.getValue();
    if (restored.getText (value, 100) == sentText || std::abs (value - sentValue) < 1.0e-3f)
        return true;

    for (int positions = 2; positions <= 16; ++positions)
    {
        const auto index = value * (float) (positions - 1);
        if (std::abs (index - std::round (index)) < 1.0e-5f)
            return std::round (sentValue * (float) (positions - 1)) == std::round (index);
    }

    return false;
}

juce::MemoryBlock PluginValidator::getState (juce::AudioProcessor& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

bool PluginValidator::displayAvailable()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;

    static const bool tolerant = (tolerateXErrors(), true);
    return tolerant;
}

//==============================================================================
void PluginValidator::checkIdentity()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    if (instance->getName().isEmpty())
        report.fail ("empty plug-in name");

    const auto& parameters = instance->getParameters();
    if (parameters.isEmpty())
        report.fail ("no parameters");

    juce::StringArray ids;
    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName (100);
        const auto hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();
        const auto label = "parameter " + juce::String (parameter->getParameterIndex()) + " '" + name + "'";

        if (name.isEmpty())
            report.fail (label + " has no name");
        if (id.isEmpty() || ids.contains (id))
            report.fail (label + " has a missing or repeated ID '" + id + "'");
        ids.add (id);

        const auto defaultValue = parameter->getDefaultValue();
        const auto value = parameter->getValue();
        if (! (defaultValue >= 0.0f && defaultValue <= 1.0f) || ! (value >= 0.0f && value <= 1.0f))
            report.fail (label + " has its default " + juce::String (defaultValue) + " or value " + juce::String (value)
                         + " outside 0..1");

        if (std::abs (value - defaultValue) > 1.0e-6f)
            report.fail (label + " does not start at its default");

        // Both ends of the range must read as text and back, as hosts show and type them.
        for (const auto end : { 0.0f, 1.0f })
            if (parameter->getText (end, 100).isEmpty())
                report.fail (label + " has no text for " + juce::String (end));

        const auto steps = parameter->getNumSteps();
        if (steps < 2)
            report.fail (label + " claims " + juce::String (steps) + " steps");
    }

    // JUCE's VST3 bridge shows a plug-in with a single program as one with none, so zero is allowed.
    const auto programs = instance->getNumPrograms();
    if (programs < 0)
        report.fail ("getNumPrograms() is " + juce::String (programs));
    for (int p = 0; p < programs; ++p)
        instance->getProgramName (p); // must not crash
    if (! juce::isPositiveAndBelow (instance->getCurrentProgram(), juce::jmax (1, programs)))
        report.fail ("current program " + juce::String (instance->getCurrentProgram()) + " out of range");

    report.note (instance->getName() + ": " + juce::String (parameters.size()) + " parameters, "
                 + juce::String (programs) + " programs, latency " + juce::String (instance->getLatencySamples())
                 + ", tail " + juce::String (instance->getTailLengthSeconds()) + " s");
    instance->releaseResources();
}

void PluginValidator::checkBusLayouts()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    const struct { juce::AudioChannelSet in, out; bool mustAccept; } cases[] {
        { stereo, stereo, true },
        { mono, mono, false },
        { mono, stereo, false },
        { surround, surround, false },
        { stereo, surround, false },
    };

    instance->releaseResources();

    for (const auto& layoutCase : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (layoutCase.in);
        layout.outputBuses.add (layoutCase.out);
        const auto name = layoutCase.in.getDescription() + " -> " + layoutCase.out.getDescription();

        const auto claimed = instance->checkBusesLayoutSupported (layout);
        const auto applied = instance->setBusesLayout (layout);

        if (layoutCase.mustAccept && ! applied)
            report.fail ("refuses " + name);

        // What the plug-in says it accepts and what it then takes must agree, and what it takes must work.
        if (claimed != applied)
            report.fail (name + ": says " + (claimed ? "supported" : "unsupported") + " but "
                         + (applied ? "takes it" : "refuses it"));

        report.note (name + (applied ? ": accepted" : ": refused"));

        if (applied)
        {
            prepare (*instance, typicalRate, typicalBlockSize);
            juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                             typicalBlockSize);
            buffer.clear();
            auto input = makeInput (typicalRate, 0.05);
            for (int c = 0; c < instance->getTotalNumInputChannels(); ++c)
                buffer.copyFrom (c, 0, input, c % 2, 0, typicalBlockSize);
            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
            if (const auto fault = findSignalFault (buffer, 0); fault.isNotEmpty())
                report.fail (name + ": " + fault);
            instance->releaseResources();
        }
    }

    juce::AudioProcessor::BusesLayout stereoLayout;
    stereoLayout.inputBuses.add (stereo);
    stereoLayout.outputBuses.add (stereo);
    instance->setBusesLayout (stereoLayout);
}

void PluginValidator::checkProcessingMatrix()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    juce::Random random (1);

    for (const auto sampleRate : sampleRates)
    {
        for (const auto blockSize : blockSizes)
        {
            // Loud material, then three times as much silence for tails to die away in; tiny blocks get fewer
            // callbacks' worth, since each callback costs the same checks whatever its length.
            const auto seconds = juce::jmin (0.2, blockSize * callbacksPerCase / sampleRate);
            const auto input = makeInput (sampleRate, seconds / 4.0, seconds * 3.0 / 4.0);

            instance->releaseResources();
            prepare (*instance, sampleRate, blockSize);
            randomiseParameters (*instance, random);

            const auto where = describe (sampleRate, blockSize);

            // First steady blocks of the prepared size, then lengths that change every block, empty ones included.
            auto fixed = render (*instance, input, [blockSize] { return blockSize; });
            juce::Random lengths ((juce::int64) sampleRate + blockSize);
            auto varying = render (*instance, input, [&lengths, blockSize]
            {
                return lengths.nextInt (5) == 0 ? 0 : lengths.nextInt (blockSize + 1);
            });

            for (const auto* rendering : { &fixed, &varying })
            {
                const auto kind = rendering == &fixed ? "fixed blocks" : "varying blocks";
                if (rendering->signalFault.isNotEmpty())
                    report.fail (where + ", " + kind + ": " + rendering->signalFault);
                expectRealtimeSafe (rendering->calls, where + ", " + kind);
            }
        }
    }

    instance->releaseResources();
}

void PluginValidator::checkSubBlockAutomation()
{
    for (const auto& [sampleRate, blockSize] : { std::pair { typicalRate, typicalBlockSize }, std::pair { 96000.0, 4096 } })
    {
        auto instance = createPrepared (sampleRate, blockSize);
        if (instance == nullptr)
            return;

        // A host that splits its block at every automation point calls back in 32-sample pieces, each after a
        // parameter change made on the audio thread.
        const auto input = makeInput (sampleRate, 1.0);
        juce::Random random (3);
        auto& parameters = instance->getParameters();
        auto rendering = render (*instance, input, [] { return automationSubBlock; }, [&] (int)
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->setValue (random.nextFloat());
        });

        const auto where = describe (sampleRate, blockSize) + ", automated every " + juce::String (automationSubBlock) + " samples";
        if (rendering.signalFault.isNotEmpty())
            report.fail (where + ": " + rendering.signalFault);
        expectRealtimeSafe (rendering.calls, where);
        instance->releaseResources();
    }
}

void PluginValidator::checkAutomationFromSecondThread()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    const auto input = makeInput (typicalRate, 1.0);
    std::atomic<bool> automating { true };
    std::thread automation ([&]
    {
        juce::Random random (5);
        auto& parameters = instance->getParameters();
        while (automating)
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::yield();
        }
    });

    Rendering rendering;
    for (int pass = 0; pass < 4; ++pass)
    {
        auto part = render (*instance, input, [] { return typicalBlockSize; });
        rendering.calls += part.calls;
        if (rendering.signalFault.isEmpty())
            rendering.signalFault = part.signalFault;
    }

    automating = false;
    automation.join();

    if (rendering.signalFault.isNotEmpty())
        report.fail (rendering.signalFault);
    expectRealtimeSafe (rendering.calls, "with parameters set from a second thread");
    instance->releaseResources();
}

void PluginValidator::checkStateRoundTrip()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    juce::Random random (7);

    for (int round = 0; round < 8; ++round)
    {
        if (round > 0)
            deliverRandomSettings (*instance, random);

        const auto first = getState (*instance);
        if (first.isEmpty())
            report.fail ("empty state");

        instance->setStateInformation (first.getData(), (int) first.getSize());
        const auto second = getState (*instance);

        if (first != second)
            report.fail ("round " + juce::String (round) + ": state after set differs from the state set ("
                         + juce::String ((int) first.getSize()) + " against " + juce::String ((int) second.getSize()) + " bytes)");
    }

    // Hosts also hand back nothing, or garbage; the plug-in must stay usable.
    const auto before = getState (*instance);
    instance->setStateInformation (nullptr, 0);
    const char garbage[] = "\x01\x02 not a state at all";
    instance->setStateInformation (garbage, (int) sizeof (garbage));
    auto rendering = render (*instance, makeInput (typicalRate, 0.1), [] { return typicalBlockSize; });
    if (rendering.signalFault.isNotEmpty())
        report.fail ("after an empty and a garbage state: " + rendering.signalFault);
    if (getState (*instance) != before)
        report.fail ("an empty or garbage state changed the settings");

    instance->releaseResources();
}

void PluginValidator::checkStateRestoreIntoFreshInstance()
{
    const auto input = makeInput (typicalRate, 1.0);
    // Hosts deliver parameter changes with the next block, and level changes ramp: this much silence settles both.
    const juce::AudioBuffer<float> settle (2, (int) typicalRate / 2);
    juce::Random random (9);

    // Both instances go through the same steps after their settings arrive, so they must agree to the bit.
    const auto settleAndRender = [&] (juce::AudioPluginInstance& instance)
    {
        prepare (instance, typicalRate, typicalBlockSize);
        juce::AudioBuffer<float> silence (settle);
        silence.clear();
        render (instance, silence, [] { return typicalBlockSize; });
    };

    for (int round = 0; round < 4; ++round)
    {
        juce::MemoryBlock state;
        Rendering original;
        std::vector<float> originalValues;
        juce::StringArray originalTexts;
        const auto label = "round " + juce::String (round) + ": ";

        {
            auto instance = createPrepared (typicalRate, typicalBlockSize);
            if (instance == nullptr)
                return;

            randomiseParameters (*instance, random);
            settleAndRender (*instance);
            state = getState (*instance);
            for (auto* parameter : instance->getParameters())
            {
                originalValues.push_back (parameter->getValue());
                originalTexts.add (parameter->getText (parameter->getValue(), 100));
            }

            original = render (*instance, input, [] { return typicalBlockSize; });
            instance->releaseResources();
        }

        juce::String error;
        auto fresh = plugin.createInstance (typicalRate, typicalBlockSize, error);
        if (fresh == nullptr)
        {
            report.fail ("could not create an instance: " + error);
            return;
        }

        fresh->setStateInformation (state.getData(), (int) state.getSize());
        settleAndRender (*fresh);

        auto& parameters = fresh->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (! restoredAlike (*parameters[i], originalValues[(size_t) i], originalTexts[i]))
                report.fail (label + "parameter '" + parameters[i]->getName (100) + "' restored as "
                             + parameters[i]->getText (parameters[i]->getValue(), 100) + ", saved " + originalTexts[i]);

        if (getState (*fresh) != state)
            report.fail (label + "the restored instance saves a different state");

        const auto restored = render (*fresh, input, [] { return typicalBlockSize; });
        fresh->releaseResources();

        // The same code on the same samples from the same settings: anything but identical output means some
        // setting was not restored.
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                if (restored.output.getSample (channel, i) != original.output.getSample (channel, i))
                {
                    report.fail (label + "restored instance renders " + juce::String (restored.output.getSample (channel, i))
                                 + " where the saved one rendered " + juce::String (original.output.getSample (channel, i))
                                 + " (sample " + juce::String (i) + ", channel " + juce::String (channel) + ")");
                    channel = input.getNumChannels();
                    break;
                }
    }
}

void PluginValidator::checkStateFromBackgroundThreadWhileEditorAndAudioRun()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    juce::Random random (13);
    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 4; ++i)
    {
        deliverRandomSettings (*instance, random);
        states.push_back (getState (*instance));
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (displayAvailable() && instance->hasEditor())
    {
        editor.reset (instance->createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }
    else
    {
        report.note ("no DISPLAY: state is set while audio runs, without the editor");
    }

    const auto input = makeInput (typicalRate, 0.5);
    AudioThread audio (*instance, input, typicalBlockSize);
    std::atomic<bool> restoring { true };
    std::atomic<int> restores { 0 };
    std::atomic<bool> restoresEnded { false };
    std::thread background ([&]
    {
        for (size_t i = 0; restoring; ++i, ++restores)
        {
            const auto& state = states[i % states.size()];
            instance->setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        restoresEnded = true;
    });

    pumpMessages (1500);
    restoring = false;
    // JUCE's VST3 hosting takes the message manager's lock inside setStateInformation, so this thread keeps
    // dispatching until the last restore has returned: a plain join could wait on a thread that waits on it.
    while (! restoresEnded)
        pumpMessages (5);
    background.join();
    pumpMessages (50);
    audio.stop();

    editor.reset();

    if (audio.getSignalFault().isNotEmpty())
        report.fail (audio.getSignalFault());
    expectRealtimeSafe (audio.getCalls(), "while states were set from a background thread");

    // After the last restore settles, the instance holds exactly one of the states.
    const auto last = states[(size_t) (restores.load() - 1) % states.size()];
    if (getState (*instance) != last)
        report.fail ("after background restores the instance does not hold the last state set");

    report.note (juce::String (restores.load()) + " restores during " + juce::String (audio.getBlocks()) + " blocks");
    instance->releaseResources();
}

void PluginValidator::checkEditorWhileProcessing()
{
    if (! displayAvailable())
    {
        report.note ("SKIPPED: no DISPLAY, so no editor can open (run under xvfb-run)");
        return;
    }

    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    if (! instance->hasEditor())
    {
        report.note ("the plug-in has no editor");
        return;
    }

    const auto input = makeInput (typicalRate, 0.5);
    AudioThread audio (*instance, input, typicalBlockSize);

    for (int opening = 0; opening < editorOpenings; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (editor == nullptr)
        {
            report.fail ("opening " + juce::String (opening) + ": createEditorIfNeeded() gave nothing");
            break;
        }

        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (60);

        const auto width = editor->getWidth();
        const auto height = editor->getHeight();
        if (width <= 0 || height <= 0)
            report.fail ("opening " + juce::String (opening) + ": editor size " + juce::String (width) + "x" + juce::String (height));

        // Hosts drag the window far past both ends; the editor must keep to its own limits and keep its shape.
        if (editor->isResizable())
        {
            for (const auto scale : { 0.1f, 10.0f, 1.0f })
            {
                const auto asked = juce::Rectangle<int> ((int) ((float) width * scale), (int) ((float) height * scale));
                editor->setSize (asked.getWidth(), asked.getHeight());
                pumpMessages (30);

                if (auto* constrainer = editor->getConstrainer())
                {
                    const auto w = editor->getWidth();
                    const auto h = editor->getHeight();
                    if (w < constrainer->getMinimumWidth() || w > constrainer->getMaximumWidth()
                        || h < constrainer->getMinimumHeight() || h > constrainer->getMaximumHeight())
                        report.fail ("asked for " + juce::String (asked.getWidth()) + "x" + juce::String (asked.getHeight())
                                     + ", got " + juce::String (w) + "x" + juce::String (h) + " outside the editor's limits");

                    const auto ratio = constrainer->getFixedAspectRatio();
                    if (ratio > 0.0 && std::abs ((double) w / (double) h - ratio) > 2.0 / (double) h * ratio + 0.01)
                        report.fail ("resized to " + juce::String (w) + "x" + juce::String (h) + ", off the fixed aspect ratio "
                                     + juce::String (ratio));
                }
            }
        }

        // JUCE 7.0.5's X11 embedding answers a resize of the hosted window with an asynchronous call that holds a
        // raw pointer to the embedding (juce_linux_XEmbedComponent.cpp, handleX11Event); deleting the editor before
        // those calls have run made them read freed memory now and then. Hidden first, and the queue drained while
        // the embedding still exists, they all run on a live object.
        editor->setVisible (false);
        pumpMessages (100);
        editor.reset();
        pumpMessages (20);
    }

    audio.stop();

    if (audio.getSignalFault().isNotEmpty())
        report.fail (audio.getSignalFault());
    expectRealtimeSafe (audio.getCalls(), "while the editor opened, resized and closed");
    report.note (juce::String (editorOpenings) + " openings during " + juce::String (audio.getBlocks()) + " blocks");
    instance->releaseResources();
}

void PluginValidator::checkLifecycle()
{
    const auto input = makeInput (typicalRate, 0.1);

    {
        auto instance = createPrepared (typicalRate, typicalBlockSize);
        if (instance == nullptr)
            return;

        // Prepared again without a release, then released and prepared at a new rate and size, then released twice.
        prepare (*instance, typicalRate, typicalBlockSize);
        const auto sequence = { std::pair { 44100.0, 256 }, std::pair { 192000.0, 4096 }, std::pair { 22050.0, 1 } };
        for (const auto& [sampleRate, blockSize] : sequence)
        {
            instance->releaseResources();
            prepare (*instance, sampleRate, blockSize);
            auto rendering = render (*instance, makeInput (sampleRate, 0.1), [blockSize = blockSize] { return blockSize; });
            if (rendering.signalFault.isNotEmpty())
                report.fail ("after re-preparing at " + describe (sampleRate, blockSize) + ": " + rendering.signalFault);
            expectRealtimeSafe (rendering.calls, "after re-preparing at " + describe (sampleRate, blockSize));
        }
        instance->releaseResources();
        instance->releaseResources();
    }

    // Many instances alive at once, each processing, then destroyed in creation order.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < instancesCreatedAndDestroyed; ++i)
    {
        auto instance = createPrepared (typicalRate, typicalBlockSize);
        if (instance == nullptr)
            return;

        auto rendering = render (*instance, input, [] { return typicalBlockSize; });
        if (rendering.signalFault.isNotEmpty())
            report.fail ("instance " + juce::String (i) + ": " + rendering.signalFault);
        instances.push_back (std::move (instance));
    }

    for (auto& instance : instances)
    {
        instance->releaseResources();
        instance.reset();
    }

    // One never prepared, destroyed at once.
    juce::String error;
    plugin.createInstance (typicalRate, typicalBlockSize, error).reset();
}
