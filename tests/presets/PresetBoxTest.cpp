// The preset selector: its menu of the preset folder, the modified mark, and the preset actions.
#include "PresetTestSupport.h"

#include "core/ParameterIds.h"
#include "presets/PresetBox.h"

using namespace PresetTestSupport;

namespace
{
    // Long enough for the parameter tree's timer (at most half a second between copies) to have run.
    constexpr int parameterCopyMs = 1000;
    // Long enough for queued change handlers and scripted dialog answers, which need one pass of the loop.
    constexpr int queuedMessagesMs = 50;

    // The base class sets up its private home folder before SetUp runs, and the processor, a
    // member of this derived struct, is destroyed before that folder is removed. Each test
    // therefore works from start to finish in a preset folder of its own.
    struct PresetBoxTest : public PresetFixture
    {
        std::unique_ptr<RavazazidAudioProcessor> processor;
        // Not owned here: scriptDialogs hands the object to the processor's preset manager, so the
        // pointer must not be used once the processor has gone.
        ScriptedFileDialogs* dialogs = nullptr;

        void SetUp() override
        {
            // Constructing the processor also writes Default.rcp into a preset folder that lacks
            // it, which is why a preset named Default turns up in tests that never write one.
            processor = std::make_unique<RavazazidAudioProcessor>();
            dialogs = &scriptDialogs (*processor);
        }

        ProcessorPresetManager& manager() { return processor->getPresetManager(); }
        // A ValueTree is a handle to shared data, so setting a property on the returned copy
        // changes the processor's own state. Fetching it anew on each call keeps the helpers below
        // correct even if a load puts another tree in its place.
        juce::ValueTree state() { return processor->getValueTreeState().state; }
        juce::File preset (const juce::String& relativePath) const { return presetFolder().getChildFile (relativePath); }

        // Gives relative paths in the manager's own order, so one comparison covers both content
        // and sorting. The manager's list is still empty after the processor is constructed and is
        // filled for a PresetBox, so call this with a box in place.
        juce::StringArray presetFileNames()
        {
            juce::StringArray names;
            for (const auto& file : manager().presetFiles)
                names.add (file.getRelativePathFrom (presetFolder()));
            return names;
        }

        // The menu written out depth-first: "Vocals/" opens a sub-menu, "<" closes it, items are "name#id".
        static juce::StringArray layoutOf (const juce::PopupMenu& menu)
        {
            juce::StringArray layout;
            // By default this iterator stays on one menu level. The recursive call below does the
            // descending, which is what lets the closing "<" land right after the last item of its
            // sub-menu: a folder Vocals holding air gives "Vocals/", "air#1", "<".
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                if (item.subMenu != nullptr)
                {
                    layout.add (item.text + "/");
                    layout.addArray (layoutOf (*item.subMenu));
                    layout.add ("<");
                }
                else
                {
                    layout.add (item.text + "#" + juce::String (item.itemID));
                }
            }
            return layout;
        }

        // Selects the entry as a click in the menu does, and lets its load run.
        void pick (PresetBox& box, int index)
        {
            // The async notification queues the change handler instead of running it, so without
            // the pump the caller would still see the parameters and the name from before the
            // click.
            box.setSelectedItemIndex (index, juce::sendNotificationAsync);
            pumpMessages (queuedMessagesMs);
        }

        void moveKnob (float postGainDb)
        {
            // The parameter itself changes at once, but the state tree and the modified mark
            // follow only after the tree's timer has copied the value, hence the long pump.
            setValue (*processor, ParameterIds::postGain, postGainDb);
            pumpMessages (parameterCopyMs);
        }

        juce::String currentName() { return state()["Current_Selected_Preset"].toString(); }
        bool modifiedFlag() { return (bool) state()["Preset_Has_Been_Modified"]; }
    };
}

TEST_F (PresetBoxTest, SubFoldersComeFirstThenPresetsSortedByPathWithoutRegardToCase)
{
    writePreset (preset ("Warm.rcp"), 1.0f);
    writePreset (preset ("bright.rcp"), 2.0f);
    writePreset (preset ("Vocals/air.rcp"), 3.0f);
    // The deletion has to come after the writePreset calls. Each of those constructs a processor
    // of its own in the same home folder, and that processor would write a missing Default.rcp
    // again.
    ASSERT_TRUE (preset ("Default.rcp").deleteFile());

    PresetBox box (manager());

    // Comparing bytes would put "Warm" before "bright", because capitals come first, so this order
    // shows that case is ignored. Ids run on through the sub-menus: air takes 1 and the first
    // preset of the top level gets 2.
    EXPECT_EQ (layoutOf (*box.getRootMenu()).joinIntoString (" "), "Vocals/ air#1 < bright#2 Warm#3");
    EXPECT_EQ (presetFileNames().joinIntoString (" "), "Vocals/air.rcp bright.rcp Warm.rcp");

    // The three numberings coincide: item id, position in the manager's list + 1, the box's item index + 1.
    for (int index = 0; index < box.getNumItems(); ++index)
    {
        // Ids start at 1 because ComboBox uses 0 for "nothing selected"; an item with id 0 could
        // not be told from no selection.
        EXPECT_EQ (box.getItemId (index), index + 1);
        EXPECT_EQ (box.getItemText (index), manager().presetFiles[index].getFileNameWithoutExtension());
    }
}

TEST_F (PresetBoxTest, EmptySubFoldersShowUpperCaseExtensionsCountAndOtherFilesDoNot)
{
    ASSERT_TRUE (preset ("Empty").createDirectory());
    writePreset (preset ("Loud.RCP"), 1.0f);
    ASSERT_TRUE (preset ("notes.txt").replaceWithText ("not a preset"));
    ASSERT_TRUE (preset ("Folder.rcp").createDirectory()); // named like a preset, so listed as one

    PresetBox box (manager());

    // The empty sub-menu uses up no id, so Default is still 1. The menu drops the extension, while
    // the file list checked next keeps it as it is spelled on disk.
    EXPECT_EQ (layoutOf (*box.getRootMenu()).joinIntoString (" "), "Empty/ < Default#1 Folder#2 Loud#3");
    EXPECT_EQ (presetFileNames().joinIntoString (" "), "Default.rcp Folder.rcp Loud.RCP");
}

TEST_F (PresetBoxTest, SubMenusKeepTheFileSystemsOrder)
{
    for (const auto* folder : { "Zeta", "alpha", "Mid" })
        writePreset (preset (juce::String (folder) + "/p.rcp"), 1.0f);

    juce::StringArray fileSystemOrder;
    // The expected order is read from the disk rather than written out, since the order in which a
    // directory lists its entries differs between file systems. A fixed list would pass on one
    // machine and fail on another.
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findDirectories))
        fileSystemOrder.add (entry.getFile().getFileName() + "/");

    PresetBox box (manager());
    juce::StringArray subMenus;
    for (const auto& line : layoutOf (*box.getRootMenu()))
        if (line.endsWith ("/"))
            subMenus.add (line);

    EXPECT_EQ (subMenus, fileSystemOrder);
}

TEST_F (PresetBoxTest, AnEmptyFolderOffersNothingAndTheActionsDoNothing)
{
    ASSERT_TRUE (preset ("Default.rcp").deleteFile());
    PresetBox box (manager());
    // Taken after the box is built, so the comparison at the end covers only what the three
    // actions do, not what construction may do.
    const auto before = stateOf (*processor);

    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), "No Presets In Directory");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No Preset Selected");

    box.selectNextPreset();
    pumpMessages (queuedMessagesMs);
    EXPECT_EQ (box.getSelectedId(), 0);
    box.selectPreviousPreset();
    pumpMessages (queuedMessagesMs);
    EXPECT_EQ (box.getSelectedId(), 0);
    box.deleteSelectedPreset();
    pumpMessages (queuedMessagesMs);

    EXPECT_TRUE (dialogs->requests.empty());
    EXPECT_EQ (stateOf (*processor), before);
}

TEST_F (PresetBoxTest, PickingAnEntryLoadsItAndALoadIsNoModification)
{
    writePreset (preset ("Warm.rcp"), 12.0f);
    PresetBox box (manager());
    EXPECT_EQ (box.getText(), "Default") << "the current preset is shown at construction";

    pick (box, box.getNumItems() - 1); // Default, Warm
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIds::postGain), 12.0f);
    EXPECT_EQ (currentName(), "Warm");

    // The values arrived with the load, but their copy into the state tree comes up to half a
    // second later. Only after that copy does an unset flag prove that a load is not mistaken for
    // an edit.
    pumpMessages (parameterCopyMs);
    EXPECT_FALSE (modifiedFlag());
    EXPECT_EQ (box.getText(), "Warm");
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
}

TEST_F (PresetBoxTest, AKnobMoveMarksThePresetModifiedAndChangesWhatTheButtonsDo)
{
    writePreset (preset ("Warm.rcp"), 12.0f);
    writePreset (preset ("bright.rcp"), -6.0f);
    PresetBox box (manager()); // bright, Default, Warm
    const auto warm = 2;

    // The selection expected right after the press. A modified preset leaves the box without a
    // selected item (index -1), so Next does not go on from Warm at 2 but starts at 0, Previous
    // takes the last entry, 2, which reloads Warm, and Delete finds no entry and stays at -1.
    struct Case { const char* button; std::function<void (PresetBox&)> press; int selectedAfter; };
    const Case cases[] {
        { "Next", [] (PresetBox& b) { b.selectNextPreset(); }, 0 },
        { "Previous", [] (PresetBox& b) { b.selectPreviousPreset(); }, 2 },
        { "Delete", [] (PresetBox& b) { b.deleteSelectedPreset(); }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        pick (box, warm);
        // In each round Warm's 12 dB is in force before this line, either from the pick or from
        // the reload by Previous, so going to 3 dB is a real change that can set the mark.
        moveKnob (3.0f);

        EXPECT_EQ (box.getText(), "Warm*");
        EXPECT_EQ (box.getSelectedItemIndex(), -1);
        EXPECT_TRUE (modifiedFlag());
        EXPECT_EQ (currentName(), "Warm");

        c.press (box);
        // Checked before the pump because the selection moves at once, while the load it causes is
        // still waiting in the queue.
        EXPECT_EQ (box.getSelectedItemIndex(), c.selectedAfter);
        pumpMessages (queuedMessagesMs);

        EXPECT_TRUE (preset ("Warm.rcp").existsAsFile()) << "Delete has no entry to delete while modified";
        if (c.selectedAfter >= 0)
            EXPECT_EQ (currentName(), box.getItemText (c.selectedAfter)) << "the newly selected preset was loaded";
        else
            EXPECT_EQ (box.getText(), "Warm*");
    }
}

TEST_F (PresetBoxTest, NextAndPreviousWrapAround)
{
    writePreset (preset ("A.rcp"), 1.0f);
    writePreset (preset ("B.rcp"), 2.0f);
    PresetBox box (manager()); // A, B, Default
    const auto last = box.getNumItems() - 1;

    // With the entries A, B and Default the last index is 2, so Next from 2 must give 0 and
    // Previous from 0 must give 2. A start of -1 stands for no selection, where Previous goes to
    // the end and Next to the beginning.
    struct Case { const char* what; int start; bool next; int expected; };
    const Case cases[] {
        // In an order where each case loads a different preset from the one before.
        { "Next from the last", last, true, 0 },
        { "Previous from the first", 0, false, last },
        { "Next from the first", 0, true, 1 },
        { "Previous from the middle", 1, false, 0 },
        { "Previous with nothing selected", -1, false, last },
        { "Next with nothing selected", -1, true, 0 },
    };

    // The expected entries are 0, 2, 1, 0, 2, 0, that is A, Default, B, A, Default, A. No two
    // neighbours are equal and the processor starts on Default, so the name check cannot pass on
    // what an earlier round left behind.
    for (const auto& c : cases)
    {
        // Sent without a notification so that placing the box at its start loads nothing; the only
        // load in a round is the one made by the button.
        box.setSelectedItemIndex (c.start, juce::dontSendNotification);
        if (c.start < 0)
            box.setText ("Elsewhere", juce::dontSendNotification);
        ASSERT_EQ (box.getSelectedItemIndex(), c.start) << c.what;

        c.next ? box.selectNextPreset() : box.selectPreviousPreset();
        EXPECT_EQ (box.getSelectedItemIndex(), c.expected) << c.what;

        pumpMessages (queuedMessagesMs);
        EXPECT_EQ (currentName(), box.getItemText (c.expected)) << c.what << ": the entry was loaded";
    }
}

TEST_F (PresetBoxTest, DeletingTheSelectedPresetRemovesFileEntryAndName)
{
    writePreset (preset ("Warm.rcp"), 12.0f);
    PresetBox box (manager()); // Default, Warm
    pick (box, 1);
    ASSERT_EQ (box.getText(), "Warm");

    box.deleteSelectedPreset();
    pumpMessages (queuedMessagesMs);

    EXPECT_FALSE (preset ("Warm.rcp").exists());
    EXPECT_TRUE (preset ("Default.rcp").existsAsFile());
    EXPECT_EQ (presetFileNames().joinIntoString (" "), "Default.rcp");
    // Deleting does not move on to a neighbouring entry: the box ends with no selection (id 0), an
    // empty text and a cleared name in the state.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (currentName(), "");
    EXPECT_FALSE (modifiedFlag());
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIds::postGain), 12.0f) << "the parameters keep their values";
}

TEST_F (PresetBoxTest, SavingSelectsTheNewPresetAndLoadsItOnceMoreFromDisk)
{
    writePreset (preset ("Warm.rcp"), 12.0f);
    PresetBox box (manager());
    pick (box, 1);
    // The three gains tell the sources apart later: 12 comes from Warm, 3 from the live processor
    // at the moment of saving, and -9 from the file swapped in afterwards.
    moveKnob (3.0f);
    ASSERT_EQ (box.getText(), "Warm*");

    // Between the write and the queued change handler, the file is replaced behind the box's back, so the
    // state afterwards shows whether the handler really read the file again.
    const auto mine = preset ("Mine.rcp");
    juce::MemoryBlock writtenBySave;
    dialogs->answers.push_back (mine);
    dialogs->afterAnswer = [&]
    {
        // The bytes must be copied before the next line overwrites the file, as they are the only
        // record of what the save itself wrote.
        writtenBySave = bytesOf (mine);
        writePreset (mine, -9.0f);
    };

    box.savePresetAction();
    pumpMessages (queuedMessagesMs);

    const auto saved = juce::ValueTree::readFromData (writtenBySave.getData(), writtenBySave.getSize());
    EXPECT_EQ (saved["Current_Selected_Preset"].toString(), "Mine");
    EXPECT_FALSE ((bool) saved["Preset_Has_Been_Modified"]);
    // The save stored the live 3 dB, not the 12 dB of the preset that was loaded before the knob
    // moved.
    EXPECT_FLOAT_EQ ((float) saved.getChildWithProperty ("id", ParameterIds::postGain)["value"], 3.0f);

    EXPECT_EQ (box.getText(), "Mine");
    EXPECT_EQ (box.getItemText (box.getSelectedItemIndex()), "Mine");
    EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIds::postGain), -9.0f) << "reloaded from disk by the queued handler";
    EXPECT_FALSE (modifiedFlag());
}

TEST_F (PresetBoxTest, ACancelledSaveLeavesTheSelectorAsItWas)
{
    writePreset (preset ("Warm.rcp"), 12.0f);
    PresetBox box (manager());
    pick (box, 1);
    moveKnob (3.0f);
    const auto before = stateOf (*processor);

    dialogs->answers.push_back (juce::File());
    box.savePresetAction();
    pumpMessages (queuedMessagesMs);

    // One request shows that the dialog was really opened, so the unchanged state below results
    // from the cancel and not from a save that never began.
    EXPECT_EQ (dialogs->requests.size(), 1u);
    EXPECT_EQ (box.getText(), "Warm*");
    EXPECT_EQ (stateOf (*processor), before);
}

TEST_F (PresetBoxTest, AnEntryWhoseFileHasGoneAsksForThePreset)
{
    writePreset (preset ("Warm.rcp"), 12.0f);
    writePreset (preset ("Elsewhere/bright.rcp"), -6.0f);
    PresetBox box (manager()); // Elsewhere/bright, Default, Warm
    // Deleted only after the box has read the folder, so the menu still offers an entry whose file
    // no longer exists.
    ASSERT_TRUE (preset ("Warm.rcp").deleteFile());

    struct Case { const char* what; juce::File answer; float postGainAfter; const char* nameAfter; };
    const Case cases[] {
        { "cancelled", juce::File(), 0.0f, "Default" },
        { "another preset chosen", preset ("Elsewhere/bright.rcp"), -6.0f, "bright" },
    };

    for (const auto& c : cases)
    {
        dialogs->requests.clear();
        dialogs->answers.push_back (c.answer);
        // Moves off the entry silently first. ComboBox reports a selection only when it changes,
        // so in the second round, where Warm is still shown, picking it again would otherwise
        // trigger nothing.
        box.setSelectedItemIndex (1, juce::dontSendNotification);
        pick (box, 2);

        ASSERT_EQ (dialogs->requests.size(), 1u) << c.what;
        const auto& request = dialogs->requests.front();
        EXPECT_EQ (request.title, "Choose preset...");
        EXPECT_EQ (request.initialFileOrDirectory, presetFolder());
        EXPECT_EQ (request.filePatterns, "*.rcp");
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

        // A cancel leaves the default 0 dB and the name Default in force. Choosing bright loads
        // its -6 dB and its name, although the box goes on showing Warm.
        EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIds::postGain), c.postGainAfter) << c.what;
        EXPECT_EQ (currentName(), c.nameAfter) << c.what;
        EXPECT_EQ (box.getText(), "Warm") << c.what << ": the box keeps showing the entry that was picked";
    }
}

TEST_F (PresetBoxTest, ANameWithoutAnEntryIsShownAndTheFirstChangeLeavesOnlyTheMark)
{
    // Set before the box is built, because the test is about the name that construction finds in
    // the state. No file called Elsewhere exists, so no item can be selected for it.
    state().setProperty ("Current_Selected_Preset", "Elsewhere", nullptr);
    PresetBox box (manager());

    EXPECT_EQ (box.getText(), "Elsewhere");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);

    moveKnob (3.0f);
    EXPECT_EQ (box.getText(), "*");
}

TEST_F (PresetBoxTest, FolderLinksAreFollowedButEachRealFolderIsVisitedOnce)
{
    writePreset (preset ("Vocals/air.rcp"), 1.0f);
    // In createSymbolicLink the object is the target and the argument is the link to make. This
    // link leads from Vocals back up to the preset folder, and the next one leads from Vocals to
    // itself.
    ASSERT_TRUE (presetFolder().createSymbolicLink (preset ("Vocals/back to the top"), true));
    ASSERT_TRUE (preset ("Vocals").createSymbolicLink (preset ("Vocals/itself"), true));

    // A walk that followed links without remembering the real folders would go round through
    // Vocals, the top and Vocals again, listing air.rcp once more on each lap.
    PresetBox box (manager());

    // Each preset once; the links that lead back into folders already walked add nothing.
    EXPECT_EQ (presetFileNames().joinIntoString (" "), "Vocals/air.rcp Default.rcp");
    // The two links back do not show up as empty sub-menus either, unlike a real folder with
    // nothing in it.
    EXPECT_EQ (layoutOf (*box.getRootMenu()).joinIntoString (" "), "Vocals/ air#1 < Default#2");

    // A link to a folder not walked yet is a folder like any other.
    const auto outside = home.getFolder().getChildFile ("Shared presets");
    // Lies outside the preset folder but inside the test's home, so it is reachable only through
    // the link and still disappears with the home folder.
    writePreset (outside.getChildFile ("deep.rcp"), 1.0f);
    ASSERT_TRUE (outside.createSymbolicLink (preset ("Shared"), true));

    // The box was built before the new link existed, so the folder has to be read again for the
    // link to be seen.
    box.refreshMenu();
    EXPECT_TRUE (presetFileNames().contains ("Shared/deep.rcp"));
    // The three are air, Default and deep; a higher count would mean that a folder had been walked
    // twice.
    EXPECT_EQ (manager().presetFiles.size(), 3);
}
