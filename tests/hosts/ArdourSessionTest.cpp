// A real DAW in the suite: Debian's Ardour 7, run headless, finds the plug-in installed for the user, sets it, renders,
// saves the session and renders it again from a new process.
#include "BuildPaths.h"
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "hosts/DecoyInstallation.h"
#include "render/ChildCommand.h"
#include "render/RenderFixtures.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
    constexpr float postGainDb = -12.0f;
    constexpr int ardourTimeoutMs = 240000;
    // Ardour's own export format for 32-bit float WAV, without the broadcast chunk, so the files hold exactly the
    // samples rendered; and a preset that names it. Both are ours, installed in the test's HOME.
    constexpr const char* exportFormatId = "9c1f6b52-3a7e-4d0b-8f5e-2b4d6c8a1e37";
    constexpr const char* exportPresetId = "6a0c4cf2-5d1e-4a8e-9a55-0d2a7e3f1b21";
    constexpr const char* lv2PresetLabel = "DirazozU2 test: PostGain -12 dB";

    struct ArdourCase
    {
        const char* format;
    };

    void PrintTo (const ArdourCase& ardourCase, std::ostream* stream) { *stream << ardourCase.format; }

    juce::File configFolder()
    {
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        return xdg.isNotEmpty() ? juce::File (xdg)
                                : juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).getChildFile (".config");
    }

    bool installExportPreset()
    {
        const auto folder = configFolder().getChildFile ("ardour7/export");
        const auto format = juce::File ("/usr/share/ardour7/export/BWAV 32float Export.format").loadFileAsString()
                                .replace ("name=\"BWAV 32float Export\" id=\"20b4ab09-6452-4cb3-bd66-b921cdbd2942\"",
                                          "name=\"DirazozU2 test float\" id=\"" + juce::String (exportFormatId) + "\"")
                                .replace ("\"broadcast-info\" value=\"true\"", "\"broadcast-info\" value=\"false\"");
        const auto preset = juce::String (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ExportPreset id=\"") + exportPresetId + "\" name=\"DirazozU2 test\">\n"
            "  <ExportFormat id=\"" + exportFormatId + "\"/>\n"
            "  <ExportFilename>\n"
            "    <Folder relative=\"1\" path=\"export\"/>\n"
            "    <Field name=\"timespan\" enabled=\"1\"/>\n"
            "  </ExportFilename>\n"
            "</ExportPreset>\n";

        return format.contains (exportFormatId) && folder.createDirectory()
               && folder.getChildFile ("dirazozu2-test.format").replaceWithText (format)
               && folder.getChildFile ("dirazozu2-test.preset").replaceWithText (preset);
    }

    // An LV2 preset bundle holding a whole state, as the LV2 wrapper saves it (JUCE's base64 text of the processor's
    // state under the plug-in's StateString key): the LV2 has no control port Ardour could set from Lua.
    bool installLV2Preset (const juce::File& bundle)
    {
        const auto state = RenderFixtures::stateWith ({ { ParameterIds::postGain, postGainDb } }).toBase64Encoding();
        const auto manifest = juce::String (
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
            "<urn:dirazozu2-test:postgain>\n"
            "    a pset:Preset ;\n"
            "    lv2:appliesTo <" DIRAZOZU2_LV2URI "> ;\n"
            "    rdfs:label \"") + lv2PresetLabel + "\" ;\n"
            "    state:state [ <" DIRAZOZU2_LV2URI ":StateString> \"" + state + "\" ] .\n";

        return bundle.createDirectory() && bundle.getChildFile ("manifest.ttl").replaceWithText (manifest);
    }

    struct ArdourRun
    {
        ChildCommand command;
        juce::StringArray reports; // the script's "dirazozu2:" lines, without the prefix

        bool reported (const juce::String& line) const { return reports.contains (line); }

        juce::StringArray reportsStartingWith (const juce::String& start) const
        {
            juce::StringArray found;
            for (const auto& line : reports)
                if (line.startsWith (start))
                    found.add (line.fromFirstOccurrenceOf (start, false, false).trim());
            return found;
        }
    };

    ArdourRun runArdour (const juce::StringArray& arguments, const juce::File& folder)
    {
        ArdourRun run;
        juce::StringArray all { DIRAZOZU2_ARDOUR_SCRIPT };
        all.addArray (arguments);
        run.command = ChildCommand::run ("ardour7-lua", all, folder, ardourTimeoutMs);

        for (const auto& line : juce::StringArray::fromLines (run.command.output))
            if (line.startsWith ("dirazozu2:"))
                run.reports.add (line.fromFirstOccurrenceOf ("dirazozu2:", false, false).trim());
        return run;
    }

    bool crashed (const ArdourRun& run) { return run.command.exitStatus > 128; }

    bool completed (const ArdourRun& run, const juce::StringArray& steps)
    {
        for (const auto& step : steps)
            if (! run.reported (step))
                return false;
        return true;
    }

    // Debian's Ardour 7.3 now and then aborts or faults in its own heap while it finishes writing an export (in
    // libsndfile's free, called from its export writer) or while it shuts down, with no plug-in in the session at
    // all: about one run in ten here, more on a loaded machine. So a run counts by what it left: every step the
    // script reports done, then a clean exit or a crash. A run that crashed before its last step is run again, up
    // to three times, each crash printed; a plug-in that crashes Ardour fails all three. An error the script raised
    // (status 1) fails at once.
    ArdourRun runStep (const juce::StringArray& arguments, const juce::File& folder, const juce::StringArray& steps,
                       const std::function<void()>& beforeEachAttempt = {})
    {
        ArdourRun run;
        for (int attempt = 1; attempt <= 3; ++attempt)
        {
            if (beforeEachAttempt)
                beforeEachAttempt();

            run = runArdour (arguments, folder);
            if (crashed (run))
                std::cout << "Ardour (" << arguments[0] << ", attempt " << attempt << ") ended with status "
                          << run.command.exitStatus << (completed (run, steps) ? " after every step" : " before its last step")
                          << std::endl;
            if (completed (run, steps) || ! crashed (run))
                break;
        }
        return run;
    }

    void expectCompleted (const ArdourRun& run, const juce::StringArray& steps)
    {
        ASSERT_TRUE (completed (run, steps)) << "Ardour did not report every one of " << steps.joinIntoString (", ").quoted()
                                             << ":\n" << run.command.output;
        ASSERT_TRUE (run.command.exitStatus == 0 || crashed (run)) << "exit status " << run.command.exitStatus << ":\n"
                                                                   << run.command.output;
    }

    juce::AudioBuffer<float> readExport (const juce::File& file)
    {
        const auto read = RenderFixtures::readAudio (file);
        EXPECT_TRUE (read.isFloat) << file.getFullPathName();
        EXPECT_EQ (read.sampleRate, 48000.0) << file.getFullPathName();
        return read.audio;
    }

    struct ArdourSessionTest : ::testing::TestWithParam<ArdourCase> {};
}

TEST_P (ArdourSessionTest, RendersTheLevelSetThroughArdourAndTheSameSamplesAfterReopeningTheSession)
{
    const juce::String format (GetParam().format);
    const auto isVST3 = format == "VST3";

    // The plug-in installed for the user, as the README's install puts it, with a decoy beside it. Ardour then
    // searches as on a user's machine: ~/.lv2 before the system folders, and the VST3 folders for what was scanned.
    DecoyInstallation installation;
    ASSERT_TRUE (installation.getError().isEmpty()) << installation.getError();
    ::unsetenv ("LV2_PATH");
    ASSERT_TRUE (installExportPreset());

    const auto lv2Preset = installation.getHome().getChildFile (".lv2/DirazozU2-test-preset.lv2");
    juce::String setting;
    juce::File installedBinary, builtBinary;

    if (isVST3)
    {
        // Ardour only loads VST3 plug-ins its scanner has put in the cache, as after "Plugin Manager > Scan", and it
        // compares the cache's time with the bundle's: a cache written in the same second as the copy was made was
        // skipped now and then. The bundle is dated a minute back, as if installed before the scan.
        const auto installedAt = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
        for (const auto& item : installation.getInstalledVST3().findChildFiles (juce::File::findFilesAndDirectories, true))
            item.setLastModificationTime (installedAt);
        installation.getInstalledVST3().setLastModificationTime (installedAt);

        const auto scan = ChildCommand::runShell ("LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "
                                                  + installation.getInstalledVST3().getFullPathName().quoted(),
                                                  installation.getHome());
        ASSERT_EQ (scan.exitStatus, 0) << scan.output;

        RavazazidAudioProcessor processor;
        setting = juce::String (processor.getValueTreeState().getParameter (ParameterIds::postGain)->convertTo0to1 (postGainDb), 9);
        installedBinary = installation.getInstalledVST3().getChildFile ("Contents/x86_64-linux/DirazozU2.so");
        builtBinary = juce::File (DIRAZOZU2_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/DirazozU2.so");
    }
    else
    {
        ASSERT_TRUE (installLV2Preset (lv2Preset));
        setting = lv2PresetLabel;
        installedBinary = installation.getInstalledLV2().getChildFile ("libDirazozU2.so");
        builtBinary = juce::File (DIRAZOZU2_LV2_BUNDLE).getChildFile ("libDirazozU2.so");
    }

    RenderFixtures::ScratchFolder scratch;
    const auto session = scratch / "session";

    // Each step is a new Ardour process that reads what the one before saved.
    const auto created = runStep ({ "create", session.getFullPathName(), format, exportPresetId }, scratch.get(),
                                  { "exported default", "saved" }, [&] { session.deleteRecursively(); });
    ASSERT_NO_FATAL_FAILURE (expectCompleted (created, { "exported default", "saved" }));
    const auto set = runStep ({ "set", session.getFullPathName(), format, exportPresetId, setting }, scratch.get(),
                              { "exported set", "saved" });
    ASSERT_NO_FATAL_FAILURE (expectCompleted (set, { "exported set", "saved" }));

    // Ardour ran the copy installed for the user, which is the binary that was built.
    for (const auto* run : { &created, &set })
        EXPECT_EQ (run->reportsStartingWith ("binary "), juce::StringArray (installedBinary.getFullPathName())) << run->command.output;
    EXPECT_TRUE (installedBinary.hasIdenticalContentTo (builtBinary));

    const auto byDefault = readExport (session.getChildFile ("default.wav"));
    const auto withLevelSet = readExport (session.getChildFile ("set.wav"));

    // About two seconds of the recorded generator, well above silence, through the plug-in at its defaults.
    ASSERT_EQ (byDefault.getNumChannels(), 2);
    ASSERT_GE (byDefault.getNumSamples(), 48000 * 19 / 10);
    ASSERT_EQ (withLevelSet.getNumChannels(), 2);
    ASSERT_EQ (withLevelSet.getNumSamples(), byDefault.getNumSamples());
    const auto peak = byDefault.getMagnitude (0, byDefault.getNumSamples());
    EXPECT_GT (byDefault.getRMSLevel (0, 0, byDefault.getNumSamples()), 0.05f);

    // The drive is out by default, so the plug-in is linear and the output level is its last gain: the second
    // render is the first times -12 dB. One float rounding of that product is 6e-8 of a sample; a millionth of the
    // peak leaves room for the gain being applied in a different order, and for nothing else.
    // Ardour does not reset a plug-in before an export, and the first render follows the recording at once: it
    // starts with the 20 Hz high-pass still ringing from the live input, which dies away within about 80 ms (a
    // failing run differed in its first 3,648 samples only). The comparison starts once any such memory is gone.
    constexpr int highPassMemorySamples = 48000 / 4;
    const auto gain = juce::Decibels::decibelsToGain (postGainDb);
    float worst = 0.0f;
    int worstChannel = 0, worstSample = 0, firstDiffering = -1, lastDiffering = -1, differing = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = highPassMemorySamples; i < withLevelSet.getNumSamples(); ++i)
        {
            const auto difference = std::abs (withLevelSet.getSample (channel, i) - gain * byDefault.getSample (channel, i));
            if (difference > 1.0e-6f * peak)
            {
                ++differing;
                firstDiffering = firstDiffering < 0 ? i : std::min (firstDiffering, i);
                lastDiffering = std::max (lastDiffering, i);
            }
            if (difference > worst)
                std::tie (worst, worstChannel, worstSample) = std::make_tuple (difference, channel, i);
        }
    EXPECT_LE (worst, 1.0e-6f * peak) << "the render after setting the level is not the default one at " << postGainDb
        << " dB: " << differing << " samples differ, from " << firstDiffering << " to " << lastDiffering << " of "
        << withLevelSet.getNumSamples() << "; the worst, channel " << worstChannel << " sample " << worstSample << ", is "
        << withLevelSet.getSample (worstChannel, worstSample) << " against " << gain * byDefault.getSample (worstChannel, worstSample);

    // The LV2's setting must now come from the saved session alone.
    if (! isVST3)
        ASSERT_TRUE (lv2Preset.deleteRecursively());

    const auto reopened = runStep ({ "reopen", session.getFullPathName(), format, exportPresetId }, scratch.get(),
                                   { "exported reopen" });
    ASSERT_NO_FATAL_FAILURE (expectCompleted (reopened, { "exported reopen" }));
    EXPECT_EQ (reopened.reportsStartingWith ("binary "), juce::StringArray (installedBinary.getFullPathName()));

    // The same code on the same recorded samples from the same restored settings: the very same samples.
    const auto again = readExport (session.getChildFile ("reopen.wav"));
    EXPECT_EQ (RenderFixtures::maxDifference (again, withLevelSet), 0.0f);

    if (isVST3)
        EXPECT_NEAR (reopened.reportsStartingWith ("postgain ").joinIntoString ("").getFloatValue(), setting.getFloatValue(), 1.0e-6f)
            << "the reopened VST3 does not hold the PostGain Ardour set";
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourSessionTest, ::testing::Values (ArdourCase { "VST3" }, ArdourCase { "LV2" }),
                          [] (const auto& info) { return std::string (info.param.format); });
