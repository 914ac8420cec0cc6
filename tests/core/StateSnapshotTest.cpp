// The snapshot of the state tree that hosts save from: it must follow every kind of change to the tree.
#include "core/StateSnapshot.h"

#include <gtest/gtest.h>

TEST (StateSnapshotTest, FollowsEveryChangeAndHandsOutCopiesOfItsOwn)
{
    juce::ValueTree tree ("STATE", { { "name", "first" } }, { juce::ValueTree ("A"), juce::ValueTree ("B") });
    StateSnapshot snapshot (tree);

    struct Step { const char* what; std::function<void()> change; };
    const Step steps[] {
        { "root property set", [&] { tree.setProperty ("name", "second", nullptr); } },
        { "child property set", [&] { tree.getChild (0).setProperty ("value", 3.5, nullptr); } },
        { "property removed", [&] { tree.removeProperty ("name", nullptr); } },
        { "child added", [&] { tree.appendChild (juce::ValueTree ("C"), nullptr); } },
        { "child removed", [&] { tree.removeChild (1, nullptr); } },
        { "children reordered", [&] { tree.moveChild (0, 1, nullptr); } },
        { "tree replaced, as a restore does", [&] { tree = juce::ValueTree ("OTHER", { { "x", 1 } }); } },
        { "replaced tree changed", [&] { tree.setProperty ("x", 2, nullptr); } },
    };

    EXPECT_TRUE (snapshot.copy().isEquivalentTo (tree)) << "from the start";

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_TRUE (snapshot.copy().isEquivalentTo (tree)) << step.what;
    }

    auto copy = snapshot.copy();
    copy.setProperty ("x", 99, nullptr);
    EXPECT_EQ ((int) tree["x"], 2) << "a copy handed out is not the tree";
    EXPECT_EQ ((int) snapshot.copy()["x"], 2) << "nor the snapshot";
}
