// Editors and instance life cycles are where hosts find dangling pointers, so both run while audio plays.
#include "EditorAndLifecycleChecks.h"

#include "HostAudioThread.h"

#include <cmath>

std::vector<CheckGroup::Check> EditorAndLifecycleChecks::getChecks()
{
    return {
        { "EditorWhileProcessing", [this] { checkEditorWhileProcessing(); } },
        { "Lifecycle", [this] { checkLifecycle(); } },
    };
}

void EditorAndLifecycleChecks::checkEditorWhileProcessing()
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
    HostAudioThread audio (*instance, input, typicalBlockSize, outputBound);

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

void EditorAndLifecycleChecks::checkLifecycle()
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
