// The preset manager: the preset folder, the default preset, and writing presets through the save dialog.
#include "PresetTestSupport.h"

#include "core/ParameterIds.h"

#include <csignal>
#include <sys/resource.h>

using namespace PresetTestSupport;

namespace
{
    using PresetManagerTest = PresetFixture;

    // Every entry of the folder, hidden ones included, sorted and joined with "|".
    juce::String namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // Directory order is not fixed, so sorting is what makes the joined text comparable. The
        // argument false keeps case significant.
        names.sort (false);
        return names.joinIntoString ("|");
    }

    juce::ValueTree treeOf (const juce::MemoryBlock& block)
    {
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    // Makes every write beyond a few bytes fail, as a full disk does; file permissions would not stop root.
    class ScopedWriteLimit
    {
    public:
        // Only the soft limit is lowered and the hard one is kept, since an ordinary process could
        // not raise a hard limit again. The limit covers the whole process, so keep the object's
        // scope down to the write being tested.
        explicit ScopedWriteLimit (rlim_t bytes)
        {
            ::getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN); // report the failure instead of ending the process
            rlimit limit { bytes, previous.rlim_max };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }

        // Lifts the limit before putting the signal handler back. In the other order a write in
        // between could end the process.
        ~ScopedWriteLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

TEST_F (PresetManagerTest, FirstConstructionCreatesTheFolderAndTheDefaultPreset)
{
    // Makes sure the start is really empty, so that the folder and file found below can only come
    // from the constructor.
    ASSERT_FALSE (home.getFolder().getChildFile ("Documents").exists());

    RavazazidAudioProcessor p;
    const auto& manager = p.getPresetManager();
    const auto defaultFile = presetFolder().getChildFile ("Default.rcp");

    EXPECT_EQ (manager.presetDirectory, presetFolder());
    EXPECT_EQ (manager.presetExtension, ".rcp");
    // The constructor writes the default preset but does not list the folder; the list stays empty
    // until a preset selector needs it.
    EXPECT_TRUE (manager.presetFiles.isEmpty());
    ASSERT_TRUE (defaultFile.existsAsFile());

    const auto& state = p.getValueTreeState().state;
    EXPECT_EQ (state["Current_Selected_Preset"].toString(), "Default");
    EXPECT_FALSE ((bool) state["Preset_Has_Been_Modified"]);

    // The file is the host's state block of the fresh processor, byte for byte.
    EXPECT_EQ (bytesOf (defaultFile), stateOf (p));

    // Nothing but the preset is left in the folder (no temporary file of the write).
    EXPECT_EQ (namesIn (presetFolder()), "Default.rcp");
}

TEST_F (PresetManagerTest, TheDocumentsFolderComesFromTheUsersFolderSettingsWhenItExists)
{
    // The desktop's folder settings name the documents folder; JUCE uses the entry only if that folder exists.
    struct Case { const char* what; bool create; const char* expectedDocuments; };
    const Case cases[] {
        { "named folder exists", true, "Dokumente" },
        { "named folder missing", false, "Documents" },
    };

    for (const auto& c : cases)
    {
        // A second home inside the fixture's one, new for each case. It is declared before the
        // processor, so the processor is destroyed first and the variables then go back to the
        // fixture's folder.
        const ScopedHome caseHome;
        const auto& folder = caseHome.getFolder();
        ASSERT_TRUE (folder.getChildFile (".config").createDirectory());
        ASSERT_TRUE (folder.getChildFile (".config/user-dirs.dirs")
                         .replaceWithText ("# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
        // The settings file is the same in both cases and only this folder differs. Where it is
        // missing, the lookup falls back to Documents although the settings name Dokumente.
        if (c.create)
            ASSERT_TRUE (folder.getChildFile ("Dokumente").createDirectory());

        // Constructed only now because the settings and the folder have to be in place when the
        // documents folder is looked up.
        RavazazidAudioProcessor p;
        const auto expected = folder.getChildFile (c.expectedDocuments).getChildFile ("Velmora/Presets/Dirazozu2");
        EXPECT_EQ (p.getPresetManager().presetDirectory.getFullPathName(), expected.getFullPathName()) << c.what;
        EXPECT_TRUE (expected.getChildFile ("Default.rcp").existsAsFile()) << c.what;
    }
}

TEST_F (PresetManagerTest, AnExistingDefaultIsNeverRewrittenAndAMissingOneIsWrittenAgain)
{
    const auto defaultFile = presetFolder().getChildFile ("Default.rcp");
    { RavazazidAudioProcessor first; }

    const char custom[] = "the user's own default";
    // The text is no valid preset state, so its survival shows that the constructor looks at
    // whether the file exists and does not judge its content.
    ASSERT_TRUE (defaultFile.replaceWithData (custom, sizeof (custom)));

    {
        RavazazidAudioProcessor second;
        EXPECT_EQ (bytesOf (defaultFile), juce::MemoryBlock (custom, sizeof (custom)));
    }

    ASSERT_TRUE (defaultFile.deleteFile());
    // With the file gone, the next processor writes it from its own fresh state, exactly as on a
    // first start.
    RavazazidAudioProcessor third;
    EXPECT_EQ (bytesOf (defaultFile), stateOf (third));
}

TEST_F (PresetManagerTest, TheSaveDialogProposesAFreeNameInThePresetFolder)
{
    RavazazidAudioProcessor p;
    auto& dialogs = scriptDialogs (p);
    auto& manager = p.getPresetManager();

    // The files pile up from round to round. In the third round both "New Preset.rcp" and "New
    // Preset(2).rcp" exist, so the first free number is 3.
    struct Case { const char* alreadyThere; const char* proposed; };
    const Case cases[] {
        { nullptr, "New Preset.rcp" },
        { "New Preset.rcp", "New Preset(2).rcp" }, // JUCE's bracketed numbering, without a blank
        { "New Preset(2).rcp", "New Preset(3).rcp" },
    };

    for (const auto& c : cases)
    {
        if (c.alreadyThere != nullptr)
            ASSERT_TRUE (presetFolder().getChildFile (c.alreadyThere).create());

        dialogs.requests.clear();
        // An empty file means "ask the user". No answer is scripted, so the dialog counts as
        // cancelled and the save adds no file that would shift the next proposal.
        manager.savePresetInternal (nullptr, juce::File());
        pumpMessages (20);

        ASSERT_EQ (dialogs.requests.size(), 1u);
        const auto& request = dialogs.requests.front();
        EXPECT_EQ (request.title, "Choose output file location...");
        EXPECT_EQ (request.initialFileOrDirectory.getFullPathName(), presetFolder().getChildFile (c.proposed).getFullPathName());
        EXPECT_EQ (request.filePatterns, "*.rcp");
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting);
    }
}

TEST_F (PresetManagerTest, SavingOverAPresetLeavesExactlyTheNewStateInIt)
{
    RavazazidAudioProcessor p;
    auto& dialogs = scriptDialogs (p);
    const auto target = presetFolder().getChildFile ("Warm.rcp");
    writePreset (target, 12.0f);
    const auto oldBytes = bytesOf (target);

    // Changes a parameter that the old file holds at its default, so the old and new contents are
    // certain to differ.
    setValue (p, ParameterIds::preDrive, -3.0f);
    // Set by hand so that the cleared flag checked in the stored file proves that saving resets
    // it.
    p.getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    dialogs.answers.push_back (target);
    bool saved = false;
    // The callback refers to a local variable, so the loop has to be pumped before this function
    // ends.
    p.getPresetManager().savePresetInternal (nullptr, juce::File(), [&saved] { saved = true; });
    EXPECT_FALSE (saved) << "the dialog answers later, from the message loop";
    pumpMessages (20);
    ASSERT_TRUE (saved);

    const auto newBytes = bytesOf (target);
    EXPECT_NE (newBytes, oldBytes);
    // The state is fetched after the save and so already holds the new name and the cleared mark.
    // Equality also rules out leftover bytes of the old preset at the end of the file.
    EXPECT_EQ (newBytes, stateOf (p)) << "the file is the host's state block, and only that";

    const auto stored = treeOf (newBytes);
    EXPECT_EQ (stored["Current_Selected_Preset"].toString(), "Warm");
    EXPECT_FALSE ((bool) stored["Preset_Has_Been_Modified"]);
    EXPECT_FLOAT_EQ ((float) stored.getChildWithProperty ("id", ParameterIds::preDrive)["value"], -3.0f);
}

TEST_F (PresetManagerTest, AFailedWriteLeavesTheOldPresetIntact)
{
    RavazazidAudioProcessor p;
    const auto target = presetFolder().getChildFile ("Warm.rcp");
    writePreset (target, 12.0f);
    const auto oldBytes = bytesOf (target);
    setValue (p, ParameterIds::preDrive, -3.0f);

    {
        // Sixteen bytes are too few for a state block, so the write begins and then fails. The
        // limit ends with this block and does not disturb the checks below.
        const ScopedWriteLimit diskFull (16);
        p.getPresetManager().savePresetInternal (nullptr, target);
    }

    // The old bytes can survive only if the new content is not written straight into the target.
    EXPECT_EQ (bytesOf (target), oldBytes);

    // The failed attempt leaves nothing behind, hidden or not.
    EXPECT_EQ (namesIn (presetFolder()), "Default.rcp|Warm.rcp");

    // As for any save, the state now carries the chosen name.
    EXPECT_EQ (p.getValueTreeState().state["Current_Selected_Preset"].toString(), "Warm");
}

TEST_F (PresetManagerTest, SavingWhereNoFileCanBeMadeWritesNothingAnywhere)
{
    RavazazidAudioProcessor p;
    const auto blocker = presetFolder().getChildFile ("NotAFolder");
    // A plain file stands where the path needs a folder, so nothing can be created below it,
    // whatever rights the user has.
    ASSERT_TRUE (blocker.replaceWithText ("a plain file"));

    p.getPresetManager().savePresetInternal (nullptr, blocker.getChildFile ("Inside.rcp"));

    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_EQ (blocker.loadFileAsString(), "a plain file");
    // The listing would reveal a temporary file or a preset that had been written next to the
    // blocker instead.
    EXPECT_EQ (namesIn (presetFolder()), "Default.rcp|NotAFolder");
}

TEST_F (PresetManagerTest, ACancelledSaveDialogChangesNothing)
{
    RavazazidAudioProcessor p;
    auto& dialogs = scriptDialogs (p);
    auto& state = p.getValueTreeState().state;
    // A name and a mark that a completed save would replace. Left at the fresh processor's values,
    // they could hide a save that had changed the state.
    state.setProperty ("Current_Selected_Preset", "Warm", nullptr);
    state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto before = stateOf (p);

    dialogs.answers.push_back (juce::File());
    bool saved = false;
    p.getPresetManager().savePresetInternal (nullptr, juce::File(), [&saved] { saved = true; });
    pumpMessages (20);

    EXPECT_EQ (dialogs.requests.size(), 1u);
    // The completion callback stands for a finished save, so it must not run after a cancel.
    EXPECT_FALSE (saved);
    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (namesIn (presetFolder()), "Default.rcp");
}

TEST_F (PresetManagerTest, ReadingAPresetRestoresItAndRefusesFilesThatAreNoState)
{
    RavazazidAudioProcessor p;
    auto& manager = p.getPresetManager();
    const auto warm = presetFolder().getChildFile ("Warm.rcp");
    writePreset (warm, 12.0f);

    ASSERT_TRUE (manager.loadPresetFile (warm));
    EXPECT_FLOAT_EQ (valueOf (p, ParameterIds::postGain), 12.0f);
    EXPECT_EQ (p.getValueTreeState().state["Current_Selected_Preset"].toString(), "Warm");
    const auto loaded = stateOf (p);

    // A state followed by padding up to one byte past the size limit: refused before it is read.
    const auto oversized = presetFolder().getChildFile ("Huge.rcp");
    {
        // The stream lives in a block of its own so that it is flushed and closed before the file
        // is loaded.
        juce::FileOutputStream out (oversized);
        out.write (loaded.getData(), loaded.getSize());
        // The state and the padding add up to exactly the limit plus one: a state of 2000 bytes
        // gets limit + 1 - 2000 zeros. The subtraction is unsigned, so the state must not be
        // larger than that total.
        std::vector<char> padding ((size_t) ProcessorPresetManager::maxPresetFileBytes + 1 - loaded.getSize(), 0);
        out.write (padding.data(), padding.size());
    }
    const auto broken = presetFolder().getChildFile ("Broken.rcp");
    ASSERT_TRUE (broken.replaceWithData (loaded.getData(), loaded.getSize() / 2));

    // The flag is the expected return value, which tells whether the file could be read and not
    // whether its content was a state. Half a state therefore returns true and yet must change
    // nothing.
    struct Case { const char* what; juce::File file; bool readable; };
    const Case cases[] {
        { "missing file", presetFolder().getChildFile ("Gone.rcp"), false },
        { "file above the size limit", oversized, false },
        { "a folder", presetFolder(), false },
        { "half a state", broken, true },
    };

    setValue (p, ParameterIds::postGain, -5.0f); // the live value must survive every refused file
    // One snapshot serves all four cases, because none of them may alter the state; a case that
    // did would make the later ones fail as well.
    const auto before = stateOf (p);

    for (const auto& c : cases)
    {
        EXPECT_EQ (manager.loadPresetFile (c.file), c.readable) << c.what;
        EXPECT_EQ (stateOf (p), before) << c.what;
        // Checked besides the state block because the live parameter and the state tree are
        // separate copies, and a bad file must alter neither.
        EXPECT_FLOAT_EQ (valueOf (p, ParameterIds::postGain), -5.0f) << c.what;
    }
}
