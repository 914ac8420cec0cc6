#include "StateSnapshot.h"

StateSnapshot::StateSnapshot (juce::ValueTree& treeToFollow) : followedTree (treeToFollow)
{
    refresh();
    followedTree.addListener (this);
}

StateSnapshot::~StateSnapshot()
{
    followedTree.removeListener (this);
}

juce::ValueTree StateSnapshot::copy() const
{
    const juce::ScopedLock lock (snapshotLock);
    return snapshot.createCopy();
}

void StateSnapshot::refresh()
{
    // Called on the thread that just changed the tree, so reading it here cannot overlap that change.
    auto latest = followedTree.createCopy();

    const juce::ScopedLock lock (snapshotLock);
    snapshot = latest;
}
