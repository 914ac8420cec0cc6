// The renderer as users run it: settings from presets and by ID, batches, levels, formats and every way to fail.
#include "BuildPaths.h"
#include "render/ChildCommand.h"
#include "render/RenderFixtures.h"

#include <gtest/gtest.h>

using namespace RenderFixtures;

namespace
{
    const juce::String renderer (DIRAZOZU2_RENDER_BINARY);
    constexpr double rate = 48000.0;

    // The six values --list prints in its last column, by ID.
    std::map<juce::String, double> listedValues (const juce::String& listing)
    {
        std::map<juce::String, double> values;

        // An ID may hold a space, as "poweR power" does, so it is taken from between the first two
        // quotes instead of being split off at a space. The value is whatever follows the line's
        // last space. Lines that do not start with a quote are skipped.
        for (const auto& line : juce::StringArray::fromLines (listing))
            if (line.startsWithChar ('"'))
                values[line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false)]
                    = line.fromLastOccurrenceOf (" ", false, false).getDoubleValue();

        return values;
    }

    // GoogleTest builds a new fixture for each test, so every test starts with its own empty
    // scratch folder and cannot see files another one wrote.
    class RenderCommandTest : public ::testing::Test
    {
    protected:
        // The renderer runs inside the scratch folder, so relative names such as "in.wav" or "out"
        // in the tests mean files there.
        ChildCommand render (const juce::StringArray& arguments) { return ChildCommand::run (renderer, arguments, scratch.get()); }

        juce::File writeState (const juce::String& name, const juce::MemoryBlock& bytes)
        {
            const auto file = scratch / name;
            // replaceWithData would delete the file for an empty block.
            EXPECT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
            return file;
        }

        ScratchFolder scratch;
    };
}

TEST_F (RenderCommandTest, ListShowsEveryParameterWithRangeDefaultAndTheValueTheSettingsGive)
{
    // No settings are passed, so the value column must equal the default column; both are compared
    // with the same table entry below.
    const auto fresh = render ({ "--list" });
    ASSERT_EQ (fresh.exitStatus, 0) << fresh.output;

    // The design's table of parameters: ID, minimum, maximum and default.
    const struct { const char* id; double minimum, maximum, defaultValue; } table[] {
        { "highband", -15, 15, 0 }, { "lowband", -15, 15, 0 }, { "predrive", -48, 15, -36 },
        { "postgain", -24, 24, 0 }, { "drivetype", 4, 6, 4 },  { "poweR power", 0, 1, 1 },
    };

    for (const auto& row : table)
    {
        // The closing quote and the space belong to the prefix, so an ID that merely begins with
        // this one does not match.
        const auto prefix = juce::String (row.id).quoted() + " ";
        juce::StringArray columns;

        for (const auto& line : juce::StringArray::fromLines (fresh.output))
            if (line.startsWith (prefix))
                columns.addTokens (line, " ", {});

        // Columns padded with several spaces give empty tokens, which would shift the positions
        // counted from the end.
        columns.removeEmptyStrings();
        // The ID and the five columns after it make at least six tokens. The check must stop the
        // test here, because with fewer tokens the positions below would point at the ID or before
        // the start.
        ASSERT_GE (columns.size(), 6) << row.id << "\n" << fresh.output;

        // The last five columns: minimum, maximum, step, default and the value now.
        const auto n = columns.size();
        // Positions count back from the end because the front varies: "poweR power" alone splits
        // into two tokens. Position n - 3 is the step, which is not compared.
        EXPECT_DOUBLE_EQ (columns[n - 5].getDoubleValue(), row.minimum) << row.id;
        EXPECT_DOUBLE_EQ (columns[n - 4].getDoubleValue(), row.maximum) << row.id;
        EXPECT_DOUBLE_EQ (columns[n - 2].getDoubleValue(), row.defaultValue) << row.id;
        EXPECT_DOUBLE_EQ (columns[n - 1].getDoubleValue(), row.defaultValue) << row.id;
    }
}

TEST_F (RenderCommandTest, PresetsAndSetsApplyInTheOrderGivenSoLaterOnesWin)
{
    // All three values differ from the defaults (-36, 4 and 0), so a result shows whether it came
    // from the preset, from a --set or from neither.
    const auto preset = writeState ("Warm.rcp", stateWith ({ { "predrive", -20.0f }, { "drivetype", 6.0f }, { "highband", 6.0f } }));

    struct Case { juce::StringArray arguments; double predrive, drivetype, highband; };
    // The numbers are the expected predrive, drivetype and highband. In the second case the preset
    // gives -20 and the later --set makes it -10; in the third the order is swapped and the
    // preset's -20 wins. In the last, highband goes -3, 6, 9, while predrive and drivetype keep
    // the preset's -20 and 6.
    const Case cases[] {
        { { "--preset", preset.getFullPathName() }, -20, 6, 6 },
        { { "--preset", preset.getFullPathName(), "--set", "predrive=-10" }, -10, 6, 6 },
        { { "--set", "predrive=-10", "--preset", preset.getFullPathName() }, -20, 6, 6 },
        { { "--set", "drivetype=5", "--set", "drivetype=4" }, -36, 4, 0 },
        { { "-s", "highband=-3", "-p", preset.getFullPathName(), "-s", "highband=9" }, -20, 6, 9 },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        // With --list the settings can be read back as text, so these cases need no input file and
        // no render.
        arguments.add ("--list");
        const auto result = render (arguments);
        ASSERT_EQ (result.exitStatus, 0) << arguments.joinIntoString (" ") << "\n" << result.output;

        // The map cannot be const, because operator[] may insert an entry.
        auto values = listedValues (result.output);
        EXPECT_DOUBLE_EQ (values["predrive"], c.predrive) << arguments.joinIntoString (" ");
        EXPECT_DOUBLE_EQ (values["drivetype"], c.drivetype) << arguments.joinIntoString (" ");
        EXPECT_DOUBLE_EQ (values["highband"], c.highband) << arguments.joinIntoString (" ");
    }
}

TEST_F (RenderCommandTest, ARenderFromAPresetEqualsTheSameSettingsGivenById)
{
    writeWav (scratch / "in.wav", sine (2, 24000, rate, 220.0, 0.5f), rate);
    // These four values must stay the same as the --set arguments below, since the test expects
    // bit-identical output from the two.
    const auto preset = writeState ("Driven.rcp", stateWith ({ { "poweR power", 0.0f }, { "drivetype", 6.0f },
                                                               { "predrive", -6.0f }, { "lowband", 9.0f } }));

    // Float output keeps the comparison on the rendered samples themselves, with no 24-bit
    // rounding that could hide a small difference.
    const auto fromPreset = render ({ "--float", "--preset", preset.getFullPathName(), "-o", "preset.wav", "in.wav" });
    const auto byId = render ({ "--float", "--set", "poweR power=0", "--set", "drivetype=6", "--set", "predrive=-6",
                                "--set", "lowband=9", "-o", "byid.wav", "in.wav" });
    const auto plain = render ({ "--float", "-o", "plain.wav", "in.wav" });
    // The statuses are asserted before any file is read: readAudio hands back a default result for
    // a file it cannot open, and two empty buffers would compare as equal.
    ASSERT_EQ (fromPreset.exitStatus, 0) << fromPreset.output;
    ASSERT_EQ (byId.exitStatus, 0) << byId.output;
    ASSERT_EQ (plain.exitStatus, 0) << plain.output;

    // Both runs are the same computation on the same samples, so they agree to the bit.
    EXPECT_EQ (maxDifference (readAudio (scratch / "preset.wav").audio, readAudio (scratch / "byid.wav").audio), 0.0f);
    // And the preset really changed the sound: the drive alone moves a 0.5 sine by far more than this.
    EXPECT_GT (maxDifference (readAudio (scratch / "preset.wav").audio, readAudio (scratch / "plain.wav").audio), 0.01f);
}

TEST_F (RenderCommandTest, APresetWrittenByThePresetManagerIsAccepted)
{
    // The preset manager writes Default.rcp into the (test's own) documents folder when a processor is built.
    stateWith ({});
    const auto defaultPreset = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                   .getChildFile ("Velmora/Presets/Dirazozu2/Default.rcp");
    ASSERT_TRUE (defaultPreset.existsAsFile());

    // predrive is first moved to 0, so that reading -36 afterwards proves the preset was applied;
    // without the --set, a preset that was ignored would give the same number.
    const auto result = render ({ "--set", "predrive=0", "--preset", defaultPreset.getFullPathName(), "--list" });
    ASSERT_EQ (result.exitStatus, 0) << result.output;
    EXPECT_DOUBLE_EQ (listedValues (result.output)["predrive"], -36.0);
}

TEST_F (RenderCommandTest, SeveralInputsGoToTheOutputFolderEachAsIfRenderedAlone)
{
    // The two files differ in sample rate, channel count and length, so anything the renderer
    // carries over from the first file would not suit the second.
    writeWav (scratch / "mono.wav", sine (1, 30000, 44100.0, 330.0, 0.7f), 44100.0);
    writeWav (scratch / "stereo.wav", sine (2, 20000, rate, 110.0, 0.9f), rate);
    const juce::StringArray settings { "--float", "--set", "poweR power=0", "--set", "predrive=0", "--set", "highband=12" };

    // The batch and the single renders start from copies of the same settings, so only the way the
    // files are passed differs.
    auto batchArguments = settings;
    batchArguments.addArray (juce::StringArray { "--output-dir", "out", "mono.wav", "stereo.wav" });
    const auto batch = render (batchArguments);
    ASSERT_EQ (batch.exitStatus, 0) << batch.output;

    for (const auto* name : { "mono", "stereo" })
    {
        auto aloneArguments = settings;
        // The "alone-" prefix keeps this output apart from the input, which lies in the same
        // folder and which the renderer refuses to overwrite.
        aloneArguments.addArray (juce::StringArray { "-o", juce::String ("alone-") + name + ".wav", juce::String (name) + ".wav" });
        ASSERT_EQ (render (aloneArguments).exitStatus, 0);

        const auto input = readAudio (scratch / (juce::String (name) + ".wav"));
        // In the output folder each result keeps its input's file name.
        const auto inBatch = readAudio (scratch / ("out/" + juce::String (name) + ".wav"));
        const auto alone = readAudio (scratch / ("alone-" + juce::String (name) + ".wav"));

        EXPECT_EQ (inBatch.audio.getNumChannels(), input.audio.getNumChannels()) << name;
        EXPECT_EQ (inBatch.audio.getNumSamples(), input.audio.getNumSamples()) << name;
        EXPECT_EQ (inBatch.sampleRate, input.sampleRate) << name;
        // Nothing of the first file may ring on into the second.
        EXPECT_EQ (maxDifference (inBatch.audio, alone.audio), 0.0f) << name;
    }
}

TEST_F (RenderCommandTest, ReportsPeakAndRmsInAndOutAsTheFilesHoldThem)
{
    // A sine of amplitude 0.5 has a peak near -6.0 dB and an RMS near -9.0 dB, so the two printed
    // numbers cannot be mistaken for each other.
    writeWav (scratch / "in.wav", sine (2, 48000, rate, 1000.0, 0.5f), rate);
    const auto result = render ({ "--float", "--set", "postgain=-6", "-o", "out.wav", "in.wav" });
    ASSERT_EQ (result.exitStatus, 0) << result.output;

    // The peak is the largest sample of all channels, and the RMS is one mean over the samples of
    // all channels together. Taking 10 * log10 of the mean square equals 20 * log10 of its root,
    // so no square root is needed.
    const auto levelsOf = [] (const juce::AudioBuffer<float>& audio)
    {
        double peak = 0.0, sum = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                peak = juce::jmax (peak, (double) std::abs (audio.getSample (c, i)));
                sum += juce::square ((double) audio.getSample (c, i));
            }
        return std::pair { 20.0 * std::log10 (peak), 10.0 * std::log10 (sum / (audio.getNumChannels() * audio.getNumSamples())) };
    };

    // This takes the rest of the line after the prefix and reads the number behind each label;
    // getDoubleValue stops at the first character that is not part of a number. A missing prefix
    // or label leaves empty text, which reads as 0 and is far from the levels expected here.
    const auto printed = [&] (const juce::String& prefix)
    {
        const auto line = result.output.fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf ("\n", false, false);
        return std::pair { line.fromFirstOccurrenceOf ("peak ", false, false).getDoubleValue(),
                           line.fromFirstOccurrenceOf ("RMS ", false, false).getDoubleValue() };
    };

    // One decimal is printed, so the text is within half a step of the true level.
    constexpr double printRounding = 0.05 + 1.0e-9;
    for (const auto& [prefix, file] : { std::pair { "in:", "in.wav" }, std::pair { "out:", "out.wav" } })
    {
        // The true levels come from the files on disk, both input and output, and not from the
        // sine's formula, so the report is held to what the files contain.
        const auto [peak, rms] = levelsOf (readAudio (scratch / file).audio);
        const auto [printedPeak, printedRms] = printed (prefix);
        EXPECT_NEAR (printedPeak, peak, printRounding) << prefix << "\n" << result.output;
        EXPECT_NEAR (printedRms, rms, printRounding) << prefix << "\n" << result.output;
    }
}

TEST_F (RenderCommandTest, WritesTwentyFourBitByDefaultAndFloatOnRequest)
{
    writeWav (scratch / "in.wav", sine (1, 4800, rate, 500.0, 0.25f), rate);
    // The two renders differ only in --float, which lets their samples be compared directly below.
    ASSERT_EQ (render ({ "-o", "int.wav", "in.wav" }).exitStatus, 0);
    ASSERT_EQ (render ({ "--float", "-o", "float.wav", "in.wav" }).exitStatus, 0);

    const auto integer = readAudio (scratch / "int.wav");
    const auto floating = readAudio (scratch / "float.wav");
    EXPECT_EQ (integer.bitsPerSample, 24);
    EXPECT_FALSE (integer.isFloat);
    EXPECT_EQ (floating.bitsPerSample, 32);
    EXPECT_TRUE (floating.isFloat);
    // The same render, only quantised: within one 24-bit step (2^-23 of full scale) of the float samples.
    EXPECT_LE (maxDifference (integer.audio, floating.audio), 1.0f / (1 << 23));
}

TEST_F (RenderCommandTest, LongFilesShowProgressShortOnesDoNot)
{
    constexpr double lowRate = 8000.0; // keeps the long file small
    // 31 seconds at 8000 Hz make 248000 samples, and the short file's 2 seconds make 16000.
    writeWav (scratch / "long.wav", sine (1, (int) (31 * lowRate), lowRate, 100.0, 0.1f), lowRate);
    writeWav (scratch / "short.wav", sine (1, (int) (2 * lowRate), lowRate, 100.0, 0.1f), lowRate);

    const auto result = render ({ "-d", "out", "long.wav", "short.wav" });
    ASSERT_EQ (result.exitStatus, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("[1/2] long.wav: 50%")) << result.output;
    EXPECT_TRUE (result.output.contains ("[1/2] long.wav: 100%")) << result.output;
    // The colon and space narrow this to lines in the form of the progress messages above; the
    // short file's name may still be printed in other ways.
    EXPECT_FALSE (result.output.contains ("short.wav: ")) << result.output;
}

TEST_F (RenderCommandTest, EveryBadInputEndsWithAClearErrorStatusOneAndNoOutput)
{
    writeWav (scratch / "good.wav", sine (2, 4800, rate, 500.0, 0.25f), rate);
    writeWav (scratch / "also.wav", sine (2, 4800, rate, 500.0, 0.25f), rate);
    (scratch / "sub").createDirectory();
    // This has the same file name as the first input but sits in another folder, so with one
    // output folder both would become out/good.wav.
    writeWav (scratch / "sub/good.wav", sine (1, 480, rate, 500.0, 0.25f), rate);
    writeWav (scratch / "three.wav", sine (3, 480, rate, 500.0, 0.25f), rate);
    (scratch / "text.wav").replaceWithText ("not audio at all");
    (scratch / "afile").replaceWithText ("x");

    auto garbage = stateWith ({});
    garbage.setSize (garbage.getSize() / 2); // a truncated save
    writeState ("truncated.rcp", garbage);
    // An empty block makes writeState create a file of zero bytes, which is a different case from
    // a preset that is missing.
    writeState ("empty.rcp", {});
    (scratch / "words.rcp").replaceWithText ("Dirazozu2 preset, honest");
    {
        // This is a well-formed ValueTree of another type, so it parses and has to be refused by
        // its type name, which the message is expected to quote.
        juce::MemoryOutputStream other;
        juce::ValueTree ("SomeOtherPlugin", { { "gain", 1.0 } }).writeToStream (other);
        writeState ("other.rcp", other.getMemoryBlock());
    }

    struct Case { juce::StringArray arguments; const char* message; };
    // Each case pairs its arguments with a piece of the message it must produce, so failing for
    // some other reason does not count as a pass. "highband=" has an empty value and is not a
    // number, while "highband" without the equals sign has the wrong form altogether. "sub" is a
    // folder: as a preset it counts as not existing, and as an output it cannot be replaced.
    const Case cases[] {
        { { "--set", "treble=3", "good.wav" }, "unknown parameter ID \"treble\"" },
        { { "--set", "highband=loud", "good.wav" }, "is not a number" },
        { { "--set", "highband=nan", "good.wav" }, "is not a number" },
        { { "--set", "highband=", "good.wav" }, "is not a number" },
        { { "--set", "highband", "good.wav" }, "needs ID=VALUE" },
        { { "--preset", "missing.rcp", "good.wav" }, "does not exist" },
        { { "--preset", "truncated.rcp", "good.wav" }, "does not parse" },
        { { "--preset", "empty.rcp", "good.wav" }, "does not parse" },
        { { "--preset", "words.rcp", "good.wav" }, "does not parse" },
        { { "--preset", "other.rcp", "good.wav" }, "\"SomeOtherPlugin\"" },
        { { "--preset", "sub", "good.wav" }, "does not exist" },
        { { "missing.wav" }, "does not exist" },
        { { "text.wav" }, "cannot read" },
        { { "three.wav" }, "mono or stereo" },
        { { "good.wav", "missing.wav", "-d", "out" }, "does not exist" },
        { { "good.wav", "also.wav", "-o", "one.wav" }, "use --output-dir" },
        { { "good.wav", "sub/good.wav", "-d", "out" }, "both be written" },
        { { "good.wav", "-o", "good.wav" }, "overwrite an input" },
        { { "good.wav", "-d", "afile" }, "is a file" },
        { { "good.wav", "-o", "sub" }, "cannot replace" },
        { { "good.wav", "--block-size", "0" }, "whole number of samples" },
        { { "good.wav", "--block-size", "12k" }, "whole number of samples" },
        { { "good.wav", "--output" }, "needs a file name" },
        { { "good.wav", "--loud" }, "unknown option --loud" },
    };

    for (const auto& c : cases)
    {
        // Folders are counted too, at every depth, so an "out" folder created before the error was
        // noticed shows up as well as a half-written file. The count is taken anew for each case.
        const auto before = scratch.get().findChildFiles (juce::File::findFilesAndDirectories, true).size();
        const auto result = render (c.arguments);
        const auto context = c.arguments.joinIntoString (" ") + "\n" + result.output;

        // Exactly 1 is required, which tells a reported error from a crash (128 plus the signal)
        // and from a missing status (-1).
        EXPECT_EQ (result.exitStatus, 1) << context;
        EXPECT_TRUE (result.output.startsWith ("dirazozu2-render: ")) << context;
        EXPECT_TRUE (result.output.contains (c.message)) << context;
        EXPECT_EQ (scratch.get().findChildFiles (juce::File::findFilesAndDirectories, true).size(), before) << context;
    }
}

TEST_F (RenderCommandTest, QualityHighRendersTheSameSoundLinedUpWithTheInput)
{
    // A quiet 1 kHz sine through the drive's cleanest network, where it is linear: High differs from Standard
    // only by its filters' ripple and the antiderivative stage's average, well under 1% here, once the latency
    // is compensated; uncompensated, 63 samples of a 1 kHz sine would differ by its whole amplitude.
    writeWav (scratch / "in.wav", sine (2, (int) rate / 2, rate, 1000.0, 0.25f), rate);
    const juce::StringArray settings { "--set", "poweR power=0", "--set", "drivetype=4", "--set", "predrive=0", "--float" };

    // Both runs share these settings and the same input, so --quality is the only difference that
    // can affect the samples.
    auto standardArguments = settings, highArguments = settings;
    standardArguments.addArray ({ "-o", "standard.wav", "in.wav" });
    highArguments.addArray ({ "--quality", "high", "-o", "high.wav", "in.wav" });
    ASSERT_EQ (render (standardArguments).exitStatus, 0);
    ASSERT_EQ (render (highArguments).exitStatus, 0);

    const auto standard = readAudio (scratch / "standard.wav").audio;
    const auto high = readAudio (scratch / "high.wav").audio;
    // Compensating the latency must neither lengthen nor shorten the file. The loop below also
    // reads both buffers at the same index, so it relies on this.
    ASSERT_EQ (high.getNumSamples(), standard.getNumSamples());

    // Past the 50 ms level ramps, which run at the output after the drive's delay in High, and short of the end,
    // where High's linear-phase filters already hear the silence after the file.
    const auto from = (int) (0.1 * rate), to = standard.getNumSamples() - (int) (0.01 * rate);
    // At 48000 Hz the file has 24000 samples, and the compared range runs from 4800 up to, but not
    // including, 23520.
    float worst = 0.0f, peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int n = from; n < to; ++n)
        {
            worst = std::max (worst, std::abs (high.getSample (c, n) - standard.getSample (c, n)));
            peak = std::max (peak, std::abs (standard.getSample (c, n)));
        }

    // The limit scales with the standard render's own peak. Because the comparison is strict, a
    // silent standard render, with a peak of 0, fails too.
    EXPECT_LT (worst, 0.01f * peak);

    // The wrong value is tried with an input that exists, so the refusal can only be about
    // --quality.
    const auto refused = render ({ "--quality", "best", "in.wav" });
    EXPECT_EQ (refused.exitStatus, 1);
    EXPECT_TRUE (refused.output.contains ("--quality needs standard or high")) << refused.output;
}
