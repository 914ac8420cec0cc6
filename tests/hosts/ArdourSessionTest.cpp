// A real DAW in the suite: Debian's Ardour 7, run headless, finds the plug-in installed for the user, sets it, renders,
// saves the session and renders it again from a new process.
#include "BuildPaths.h"
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "core/StateReader.h"
#include "hosts/DecoyInstallation.h"
#include "render/ChildCommand.h"
#include "render/RenderFixtures.h"

#include <gtest/gtest.h>

#include <map>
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
    // The LV2's automation line for PostGain, from the start of the recording to its end.
    constexpr float automationStartDb = 0.0f, automationEndDb = -24.0f;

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
        // "--" ends Ardour's own options: a level such as -12 is the script's.
        juce::StringArray all { "--", DIRAZOZU2_ARDOUR_SCRIPT };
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
        // The LV2's control port takes the level itself, in dB.
        setting = juce::String (postGainDb);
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

    // The preset Ardour saved holds the plug-in's preset file, level included, which the script takes back out.
    if (! isVST3)
    {
        const auto presetUri = set.reportsStartingWith ("preset ").joinIntoString ("");
        ASSERT_TRUE (presetUri.startsWith ("file://")) << set.command.output;
        const auto presetFile = juce::URL (presetUri).getLocalFile();
        const auto converted = ChildCommand::run ("/usr/bin/python3", { juce::String (DIRAZOZU2_SOURCE_DIR) + "/scripts/lv2-presets.py", "to-rcp",
                                                  presetFile.getFullPathName(), (scratch / "from-ardour.rcp").getFullPathName() },
                                                  scratch.get());
        ASSERT_EQ (converted.exitStatus, 0) << converted.output;
        juce::MemoryBlock bytes;
        ASSERT_TRUE ((scratch / "from-ardour.rcp").loadFileAsData (bytes));
        const auto tree = StateReader::read (bytes.getData(), bytes.getSize());
        EXPECT_EQ ((float) tree.getChildWithProperty ("id", ParameterIds::postGain)["value"], postGainDb);
    }

    // The LV2's control is automated too: a line the export plays, which the saved session must keep.
    auto expectedOnReopening = withLevelSet;
    if (! isVST3)
    {
        const auto automated = runStep ({ "automate", session.getFullPathName(), format, exportPresetId,
                                          juce::String (automationStartDb), juce::String (automationEndDb) },
                                        scratch.get(), { "exported automate", "saved" });
        ASSERT_NO_FATAL_FAILURE (expectCompleted (automated, { "exported automate", "saved" }));
        expectedOnReopening = readExport (session.getChildFile ("automate.wav"));
        ASSERT_EQ (expectedOnReopening.getNumSamples(), byDefault.getNumSamples());

        // Linear in dB along the recording; the plug-in glides to each new value Ardour sends over 50 ms, so the
        // level lags the line by about that much. Measured over 20 ms windows, away from the start.
        const auto length = expectedOnReopening.getNumSamples();
        const int window = 48000 / 50;
        for (int start = highPassMemorySamples; start + window <= length; start += 8 * window)
        {
            const auto level = juce::Decibels::gainToDecibels (expectedOnReopening.getRMSLevel (0, start, window)
                                                               / byDefault.getRMSLevel (0, start, window));
            const auto along = (double) (start + window / 2) / (double) length;
            const auto lagged = juce::jlimit (0.0, 1.0, along - 0.05 * 48000.0 / (double) length);
            const auto lineDb = automationStartDb + (automationEndDb - automationStartDb) * along;
            const auto laggedDb = automationStartDb + (automationEndDb - automationStartDb) * lagged;
            EXPECT_LE (level, juce::jmax (lineDb, laggedDb) + 0.5) << "at sample " << start;
            EXPECT_GE (level, juce::jmin (lineDb, laggedDb) - 0.5) << "at sample " << start;
        }
    }

    const auto reopened = runStep ({ "reopen", session.getFullPathName(), format, exportPresetId }, scratch.get(),
                                   { "exported reopen" });
    ASSERT_NO_FATAL_FAILURE (expectCompleted (reopened, { "exported reopen" }));
    EXPECT_EQ (reopened.reportsStartingWith ("binary "), juce::StringArray (installedBinary.getFullPathName()));

    // The same code on the same recorded samples from the same restored settings: the very same samples.
    const auto again = readExport (session.getChildFile ("reopen.wav"));
    EXPECT_EQ (RenderFixtures::maxDifference (again, expectedOnReopening), 0.0f);

    if (isVST3)
        EXPECT_NEAR (reopened.reportsStartingWith ("postgain ").joinIntoString ("").getFloatValue(), setting.getFloatValue(), 1.0e-6f)
            << "the reopened VST3 does not hold the PostGain Ardour set";
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourSessionTest, ::testing::Values (ArdourCase { "VST3" }, ArdourCase { "LV2" }),
                          [] (const auto& info) { return std::string (info.param.format); });

namespace
{
    // The first LV2's settings in the committed session (tests/data/legacy-lv2-session/make_session.py).
    const std::map<juce::String, float> legacySettings { { "drivetype", 5.0f }, { "highband", 4.5f }, { "lowband", -7.5f },
                                                         { "postgain", -3.0f }, { "poweR power", 0.0f }, { "predrive", -12.0f } };

    /** The plug-in's state in the state folder the saved session names: the chunk under the plug-in's key, which
        lilv writes as standard base-64. */
    juce::ValueTree savedPluginState (const juce::File& session)
    {
        const auto folder = session.getChildFile ("session.ardour").loadFileAsString()
                                .fromFirstOccurrenceOf ("state-dir=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        juce::File stateFile;
        for (const auto& file : session.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl"))
            if (folder.isNotEmpty() && file.getParentDirectory().getFileName() == folder)
                stateFile = file;

        const auto turtle = stateFile.loadFileAsString();
        const auto key = "<" DIRAZOZU2_LV2URI "#state>";
        // A literal in quotes, or in triple quotes where it spans lines, then its type.
        const auto text = turtle.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("^^", false, false);
        juce::MemoryOutputStream bytes;
        if (! juce::Base64::convertFromBase64 (bytes, text.removeCharacters ("\" \t\r\n")))
            return {};
        return StateReader::read (bytes.getData(), bytes.getDataSize());
    }
}

// A session Ardour saved with the plug-in's first LV2 (JUCE's wrapper: the settings kept as JUCE's base-64 text, no
// control ports), committed with that build's own render of it. Reopened with this build: the same sound, and the
// plug-in holds the settings, which it saves in its own form when the session is saved again.
TEST (ArdourLegacySessionTest, ASessionOfTheFirstLV2ReopensWithItsSettingsAndItsSound)
{
    DecoyInstallation installation;
    ASSERT_TRUE (installation.getError().isEmpty()) << installation.getError();
    ::unsetenv ("LV2_PATH");
    ASSERT_TRUE (installExportPreset());

    RenderFixtures::ScratchFolder scratch;
    const auto fixture = juce::File (DIRAZOZU2_SOURCE_DIR).getChildFile ("tests/data/legacy-lv2-session");
    const auto session = scratch / "session";
    ASSERT_TRUE (fixture.getChildFile ("session").copyDirectoryTo (session));

    const auto reopened = runStep ({ "resave", session.getFullPathName(), "LV2", exportPresetId }, scratch.get(),
                                   { "exported resave", "saved" });
    ASSERT_NO_FATAL_FAILURE (expectCompleted (reopened, { "exported resave", "saved" }));
    EXPECT_EQ (reopened.reportsStartingWith ("binary "),
               juce::StringArray (installation.getInstalledLV2().getChildFile ("libDirazozU2.so").getFullPathName()));

    // The sound of the first LV2's own render, once the high-pass has forgotten the live input (as above).
    const auto then = readExport (fixture.getChildFile ("legacy-render.wav"));
    const auto now = readExport (session.getChildFile ("resave.wav"));
    ASSERT_EQ (now.getNumSamples(), then.getNumSamples());
    double difference = 0.0, signal = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 48000 / 4; i < now.getNumSamples(); ++i)
        {
            const auto d = (double) now.getSample (channel, i) - (double) then.getSample (channel, i);
            difference += d * d;
            signal += (double) then.getSample (channel, i) * then.getSample (channel, i);
        }
    EXPECT_LT (10.0 * std::log10 (difference / signal), -100.0);
    EXPECT_GT (signal, 0.0);

    const auto state = savedPluginState (session);
    ASSERT_TRUE (state.isValid()) << "no state of the plug-in's own form in the session saved again";
    for (const auto& [id, value] : legacySettings)
        EXPECT_EQ ((float) state.getChildWithProperty ("id", id)["value"], value) << id;
    EXPECT_EQ (state[RavazazidAudioProcessor::driveQualityProperty].toString(), RavazazidAudioProcessor::driveQualityHigh);
}
