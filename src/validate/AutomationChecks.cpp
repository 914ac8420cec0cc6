// Automation is where hosts and plug-ins most often meet on two threads at once.
#include "AutomationChecks.h"

#include <atomic>
#include <thread>

// Renders while parameters change, once from the rendering thread between small blocks and once
// from a second thread at the same time, then checks the signal and the calls recorded during
// rendering. Both checks work on a prepared instance, collect a Rendering, and release the
// instance only after its results are judged.
std::vector<CheckGroup::Check> AutomationChecks::getChecks()
{
    return {
        { "SubBlockAutomation", [this] { checkSubBlockAutomation(); } },
        { "AutomationFromSecondThread", [this] { checkAutomationFromSecondThread(); } },
    };
}

void AutomationChecks::checkSubBlockAutomation()
{
    for (const auto& [sampleRate, blockSize] : { std::pair { typicalRate, typicalBlockSize }, std::pair { 96000.0, 4096 } })
    {
        auto instance = createPrepared (sampleRate, blockSize);
        if (instance == nullptr)
            return;

        // A host that splits its block at every automation point calls back in 32-sample pieces, each after a
        // parameter change made on the audio thread.
        const auto input = makeInput (sampleRate, 1.0);
        // A fixed seed repeats the same choice of parameters and values in each run and for both
        // configurations.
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

void AutomationChecks::checkAutomationFromSecondThread()
{
    auto instance = createPrepared (typicalRate, typicalBlockSize);
    if (instance == nullptr)
        return;

    const auto input = makeInput (typicalRate, 1.0);
    std::atomic<bool> automating { true };
    std::thread automation ([&]
    {
        // The generator belongs to this thread alone, since juce::Random is not made for use from
        // two threads at once.
        juce::Random random (5);
        auto& parameters = instance->getParameters();
        while (automating)
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::yield();
        }
    });

    Rendering rendering;
    // Calls add up over the four passes, while of the signal faults only the first is kept.
    for (int pass = 0; pass < 4; ++pass)
    {
        auto part = render (*instance, input, [] { return typicalBlockSize; });
        rendering.calls += part.calls;
        if (rendering.signalFault.isEmpty())
            rendering.signalFault = part.signalFault;
    }

    // The thread uses automating and instance by reference, so it has to be joined before either
    // goes away; destroying a joinable std::thread would also end the program.
    automating = false;
    automation.join();

    if (rendering.signalFault.isNotEmpty())
        report.fail (rendering.signalFault);
    expectRealtimeSafe (rendering.calls, "with parameters set from a second thread");
    instance->releaseResources();
}
