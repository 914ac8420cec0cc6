// A restored instance must render exactly what the saved one rendered, so state is compared by sound as well as by bytes.
#include "StateChecks.h"

#include "HostAudioThread.h"

#include <atomic>
#include <cmath>
#include <thread>

std::vector<CheckGroup::Check> StateChecks::getChecks()
{
    return {
        { "StateRoundTrip", [this] { checkStateRoundTrip(); } },
        { "StateRestoreIntoFreshInstance", [this] { checkStateRestoreIntoFreshInstance(); } },
        { "StateFromBackgroundThreadWhileEditorAndAudioRun", [this] { checkStateFromBackgroundThreadWhileEditorAndAudioRun(); } },
    };
}

void StateChecks::checkStateRoundTrip()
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
        expectQualityIn (*instance, first, "round " + juce::String (round));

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

void StateChecks::checkStateRestoreIntoFreshInstance()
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
            expectQualityIn (*instance, state, label + "the saved state");
            for (auto* parameter : instance->getParameters())
            {
                originalValues.push_back (parameter->getValue());
                originalTexts.add (parameter->getText (parameter->getValue(), 100));
            }

            original = render (*instance, input, [] { return typicalBlockSize; });
            instance->releaseResources();
        }

        // Made like every instance of this run, in its drive quality, so the state set is all that can differ.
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

void StateChecks::checkStateFromBackgroundThreadWhileEditorAndAudioRun()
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
    HostAudioThread audio (*instance, input, typicalBlockSize, outputBound);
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
    const auto held = getState (*instance);
    if (held != last)
        report.fail ("after background restores the instance does not hold the last state set");
    expectQualityIn (*instance, held, "after background restores");

    report.note (juce::String (restores.load()) + " restores during " + juce::String (audio.getBlocks()) + " blocks");
    instance->releaseResources();
}

bool StateChecks::restoredAlike (juce::AudioProcessorParameter& restored, float sentValue, const juce::String& sentText)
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
