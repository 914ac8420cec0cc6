// Every command the README shows is run here as written, so the README stays true; the build scripts, which a
// test inside the build cannot run, are checked to exist, and the test script to be the one CI runs.
#include "BuildPaths.h"
#include "render/ChildCommand.h"
#include "render/RenderFixtures.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    const juce::File sourceFolder (DIRAZOZU2_SOURCE_DIR);
    const juce::File buildFolder (DIRAZOZU2_BUILD_DIR);

    /** The command lines of the README's sh blocks, continuation lines joined, comments dropped. */
    juce::StringArray readmeCommands()
    {
        juce::StringArray commands;
        bool inBlock = false;
        juce::String pending;

        for (auto line : juce::StringArray::fromLines (sourceFolder.getChildFile ("README.md").loadFileAsString()))
        {
            line = line.trim(); // blocks inside list items are indented

            if (line.startsWith ("```"))
            {
                inBlock = ! inBlock && line == "```sh";
                continue;
            }

            if (! inBlock || line.isEmpty() || line.startsWithChar ('#'))
                continue;

            pending += line;
            if (pending.endsWithChar ('\\'))
                pending = pending.dropLastCharacters (1).trimEnd() + " ";
            else
            {
                commands.add (pending);
                pending.clear();
            }
        }

        return commands;
    }

    /** Near enough to be the same picture: the same size, and at most a sliver of anti-aliased edge pixels moved
        (by float rounding in another build) further than a small step in any channel. */
    void expectSamePicture (const juce::File& made, const juce::File& committed)
    {
        const auto a = juce::ImageFileFormat::loadFrom (made);
        const auto b = juce::ImageFileFormat::loadFrom (committed);
        ASSERT_TRUE (a.isValid()) << made.getFullPathName();
        ASSERT_TRUE (b.isValid()) << committed.getFullPathName();
        ASSERT_EQ (a.getBounds(), b.getBounds()) << committed.getFullPathName();

        constexpr int channelStep = 16;
        constexpr double allowedFraction = 0.005;
        int moved = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                if (std::abs (p.getRed() - q.getRed()) > channelStep || std::abs (p.getGreen() - q.getGreen()) > channelStep
                    || std::abs (p.getBlue() - q.getBlue()) > channelStep)
                    ++moved;
            }

        EXPECT_LE (moved, (int) (allowedFraction * a.getWidth() * a.getHeight()))
            << committed.getFileName() << " is not what its command draws now: run the README's command again";
    }
}

TEST (ReadmeCommandsTest, EveryCommandRunsAsWritten)
{
    const auto commands = readmeCommands();
    ASSERT_GE (commands.size(), 8) << "the README's sh blocks were not found";

    // A folder laid out like the source tree after a build, with the inputs the examples name.
    RenderFixtures::ScratchFolder scratch;
    const auto home = scratch / "home";
    home.createDirectory();
    ASSERT_TRUE (buildFolder.createSymbolicLink (scratch / "build", true));
    (scratch / "docs").createDirectory();
    RenderFixtures::writeWav (scratch / "guitar.wav", RenderFixtures::sine (1, 48000, 48000.0, 196.0, 0.5f), 48000.0, 24);
    RenderFixtures::writeWav (scratch / "take1.wav", RenderFixtures::sine (2, 44100, 44100.0, 110.0, 0.7f), 44100.0, 16);
    {
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor ((scratch / "take2.aiff").createOutputStream().release(),
                                                                               44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (RenderFixtures::sine (2, 44100, 44100.0, 147.0, 0.6f), 0, 44100);
    }

    const auto renderFolder = juce::File (DIRAZOZU2_RENDER_BINARY).getParentDirectory().getFullPathName();
    const auto ciScript = sourceFolder.getChildFile (".ci/run").loadFileAsString();
    int ran = 0;

    for (const auto& command : commands)
    {
        const auto words = juce::StringArray::fromTokens (command, " ", "\"'");

        if (words[0] == "bash" && words[1].startsWith ("scripts/"))
        {
            // The scripts build everything, which a test inside the build cannot do.
            EXPECT_TRUE (sourceFolder.getChildFile (words[1]).existsAsFile()) << command;
            if (words[1] == "scripts/test.sh")
                EXPECT_TRUE (ciScript.contains ("bash " + words[1])) << "CI does not run " << command;
            continue;
        }

        if (words[0] == "sudo" && words[1] == "apt" && words[2] == "install")
        {
            // Installing into the system is not for a test; the package it names is the one cpack made, and
            // InstallTest checks what that package holds.
            EXPECT_TRUE ((scratch / words[3]).existsAsFile()) << command;
            continue;
        }

        const auto validates = words[0] == "build/src/validate/dirazozu2-validate";
        const auto known = words[0] == "dirazozu2-render" || words[0] == "build/src/measure/dirazozu2-measure"
                           || validates || (words[0] == "cmake" && words[1] == "--install") || words[0] == "cpack";
        EXPECT_TRUE (known) << "no test runs this README command: " << command;
        if (! known)
            continue;

        // The README names the bundles of the release build that scripts/build.sh makes; another configuration
        // (the sanitizer builds) keeps its bundles elsewhere, so there the command is left to the release run.
        if (validates && ! (scratch / words[words.size() - 1]).exists())
        {
            EXPECT_FALSE (buildFolder.getChildFile ("DirazozU2_artefacts/Release").exists()) << "no bundle for " << command;
            continue;
        }

        const auto result = ChildCommand::runShell ("export HOME=" + home.getFullPathName().quoted ('\'') + "; " + command,
                                                    scratch.get(), renderFolder, 300000);
        EXPECT_EQ (result.exitStatus, 0) << command << "\n" << result.output;
        ++ran;

        if (words[0] == "build/src/measure/dirazozu2-measure")
        {
            const auto picture = words[words.indexOf ("--output") + 1];
            expectSamePicture (scratch / picture, sourceFolder.getChildFile (picture));
        }
    }

    EXPECT_GE (ran, 8);
}
