// A host lists parameters and layouts once and trusts them, so every claim is checked against what the plug-in then does.
#include "IdentityAndBusChecks.h"

#include <cmath>

std::vector<CheckGroup::Check> IdentityAndBusChecks::getChecks()
{
    return {
        { "Identity", [this] { checkIdentity(); } },
        { "BusLayouts", [this] { checkBusLayouts(); } },
    };
}

void IdentityAndBusChecks::checkIdentity()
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

        // The LV2's quality control holds the quality this run made every instance start in.
        if (std::abs (value - defaultValue) > 1.0e-6f && ! HostedStateQuality::isQualityControl (*parameter))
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

    // JUCE's LV2 hosting learns the latency from the plug-in's run, so a block of silence goes first; the
    // latency is then the quality's, as hosts compensate by it.
    juce::AudioBuffer<float> silence (2, typicalBlockSize);
    silence.clear();
    render (*instance, silence, [] { return typicalBlockSize; });
    if (instance->getLatencySamples() != plugin.getExpectedLatencySamples())
        report.fail ("latency " + juce::String (instance->getLatencySamples()) + " in "
                     + HostedStateQuality::getName (plugin.getQuality()) + " drive quality, expected "
                     + juce::String (plugin.getExpectedLatencySamples()));

    report.note (instance->getName() + ": " + juce::String (parameters.size()) + " parameters, "
                 + juce::String (programs) + " programs, latency " + juce::String (instance->getLatencySamples())
                 + ", tail " + juce::String (instance->getTailLengthSeconds()) + " s");
    instance->releaseResources();
}

void IdentityAndBusChecks::checkBusLayouts()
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
