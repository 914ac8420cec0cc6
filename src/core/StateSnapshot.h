// A copy of the plug-in's state tree that any thread may take while the message thread keeps changing the tree.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Hosts save from threads of their own (an LV2 host's GUI or worker thread is not the plug-in's message thread),
    while the message thread writes the live tree: parameter values on every timer tick, the preset name and the
    modified flag. Reading the live tree during such a write reads properties mid-change. The snapshot follows
    every change on the thread that makes it and hands out copies under its own lock. */
class StateSnapshot : private juce::ValueTree::Listener
{
public:
    /** Follows the tree from now on; the tree object must outlive the snapshot. */
    explicit StateSnapshot (juce::ValueTree& treeToFollow);
    ~StateSnapshot() override;

    /** A deep copy of the tree as of its latest change, safe to take on any thread. */
    juce::ValueTree copy() const;

private:
    void refresh();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refresh(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refresh(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refresh(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { refresh(); }
    void valueTreeRedirected (juce::ValueTree&) override { refresh(); }

    juce::ValueTree& followedTree;
    mutable juce::CriticalSection snapshotLock;
    juce::ValueTree snapshot;

    JUCE_DECLARE_NON_COPYABLE (StateSnapshot)
};
