// Opening and closing the editor while audio runs, and editors of several instances sharing the decoded art.
#include "EditorArt.h"
#include "EditorHarness.h"
#include "support/HeapInUse.h"
#include "MessagePump.h"

#include "editor/FilmStripLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

namespace
{
    /** Renders blocks on a thread of its own, as a host's audio thread does, until destroyed. */
    class AudioThread
    {
    public:
        explicit AudioThread (juce::AudioProcessor& p) : processor (p)
        {
            processor.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            running = false;
            thread.join();
            processor.releaseResources();
        }

        int blocksRendered() const noexcept { return blocks.load(); }

    private:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;

        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (7);

            while (running)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

                processor.processBlock (buffer, midi);
                ++blocks;
            }
        }

        juce::AudioProcessor& processor;
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    constexpr int warmUpCycles = 30;
    constexpr int measuredCycles = 20;

    /** One open-show-use-close cycle, as a host opening and closing the window. */
    void openUseAndClose (EditorHarness& harness, int cycle)
    {
        auto& editor = harness.open();
        harness.showOnDesktop();
        harness.setPlainValue ("highband", (float) (cycle % 31) - 15.0f);
        editor.setSize (300 + (cycle * 37) % 300, 335 + ((cycle * 37) % 300) * 670 / 600);
        editor.createComponentSnapshot (editor.getLocalBounds());
        MessagePump::run (10);
        harness.close();
        MessagePump::run (10);
    }
}

TEST (EditorLifecycleTest, OpensAndClosesManyTimesWhileAudioRunsWithoutLeaking)
{
    EditorHarness harness;
    AudioThread audio (harness.processor);

    // Process-wide caches fill during the first openings (decoded art, glyphs and fonts, the window class):
    // the heap grows for about twenty of them, then stays within a few kilobytes. JUCE's own leak detector is
    // compiled only into debug builds, so this test looks at the heap itself.
    for (int cycle = 0; cycle < warmUpCycles; ++cycle)
        openUseAndClose (harness, cycle);

    const auto heapBefore = heapInUse();
    double openEditorBytes = 0.0;
    {
        auto& editor = harness.open();
        harness.showOnDesktop();
        editor.createComponentSnapshot (editor.getLocalBounds());
        openEditorBytes = (double) heapInUse() - (double) heapBefore;
        harness.close();
    }

    // The heap of the process varies by a few kilobytes between closed states (measured: within 8 KB); an open
    // editor holds far more (measured: about 85 KB), so even a few of its controls left behind on each cycle
    // would show.
    constexpr double allowedGrowthBytes = 16 * 1024;
    ASSERT_GT (openEditorBytes, 4 * allowedGrowthBytes) << "an editor too small to see a leak of";

    for (int cycle = 0; cycle < measuredCycles; ++cycle)
        openUseAndClose (harness, warmUpCycles + cycle);

    const auto growthBytes = (double) heapInUse() - (double) heapBefore;
    EXPECT_LT (growthBytes, allowedGrowthBytes) << "after " << measuredCycles << " more editors";
    EXPECT_GT (audio.blocksRendered(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST (EditorLifecycleTest, EditorsOfTwoInstancesShareTheDecodedStrips)
{
    EditorHarness first, second;
    first.open();
    second.open();

    for (const auto& knob : EditorArt::knobs)
    {
        const auto& a = dynamic_cast<FilmStripLookAndFeel&> (first.slider (knob.name).getLookAndFeel());
        const auto& b = dynamic_cast<FilmStripLookAndFeel&> (second.slider (knob.name).getLookAndFeel());

        ASSERT_TRUE (a.getFilmStrip().isValid()) << knob.name;
        EXPECT_EQ (a.getFilmStrip().getPixelData(), b.getFilmStrip().getPixelData()) << knob.name;
    }
}
