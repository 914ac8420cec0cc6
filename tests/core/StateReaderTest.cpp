// The bounded state reader: it accepts exactly the blocks JUCE's tree writer makes and nothing else.
#include "core/StateReader.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        // The stream lets the block grow beyond what has been written, and flush trims it to the
        // exact size. Without that, the byte comparisons in these tests would see padding after
        // the tree.
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
        stream.flush();
        return block;
    }

    // loadFromHexString skips characters that are not hex digits, so the spaces in some cases
    // below only set groups of bytes apart.
    juce::MemoryBlock fromHex (const char* hex)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (hex);
        return block;
    }

    juce::ValueTree readBlock (const juce::MemoryBlock& block)
    {
        return StateReader::read (block.getData(), block.getSize());
    }

    // A tree holding every kind of value the writer knows, nested the way states and arrays can nest.
    juce::ValueTree everyKindOfValue()
    {
        // The length is given explicitly because the first byte is zero, which would end the
        // literal if it were read as a C string.
        juce::MemoryBlock binary;
        binary.append ("\x00\x01\xfe\xff", 4);

        // The outer array covers the element kinds that are easy to get wrong: an array inside an
        // array, a void element and an array with no elements.
        juce::Array<juce::var> inner { juce::var (1.5), juce::var ("x") };
        juce::Array<juce::var> outer { juce::var (7), juce::var (inner), juce::var(), juce::var (juce::Array<juce::var>()) };

        juce::ValueTree root ("Dirazozu2");
        root.setProperty ("int", -123456, nullptr);
        // 1 << 40 does not fit in 32 bits, so this value must travel in the writer's 64-bit form
        // rather than the one used for int above.
        root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
        root.setProperty ("double", -36.25, nullptr);
        root.setProperty ("true", true, nullptr);
        root.setProperty ("false", false, nullptr);
        // The text mixes one-, two- and four-byte UTF-8 sequences, so its size in bytes differs
        // from its number of characters.
        root.setProperty ("text", juce::String::fromUTF8 ("Vocals \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb8"), nullptr);
        root.setProperty ("empty text", juce::String(), nullptr);
        root.setProperty ("binary", binary, nullptr);
        root.setProperty ("empty binary", juce::MemoryBlock(), nullptr);
        root.setProperty ("array", outer, nullptr);
        root.setProperty ("void", juce::var(), nullptr);

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", "predrive", nullptr);
        child.setProperty ("value", -20.0, nullptr);
        child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
        root.appendChild (child, nullptr);
        root.appendChild (juce::ValueTree ("EMPTY"), nullptr);
        return root;
    }

    // Builds a single chain: 0 gives the root alone, 2 gives a root, its child and one grandchild.
    // The root is not counted in the argument.
    juce::ValueTree nestedTree (int levelsBelowRoot)
    {
        juce::ValueTree root ("level");

        // A ValueTree is a handle to shared data, so node starts as a second handle on root and
        // steps down to each new child. Assigning to it moves the handle and leaves the chain held
        // by root intact.
        for (auto node = root; levelsBelowRoot-- > 0;)
        {
            juce::ValueTree child ("level");
            node.appendChild (child, nullptr);
            node = child;
        }

        return root;
    }

    // Each name carries its index because setting a property that already exists replaces its
    // value, which would leave fewer than count properties.
    juce::ValueTree treeWithProperties (int count)
    {
        juce::ValueTree root ("many");

        for (int i = 0; i < count; ++i)
            root.setProperty ("p" + juce::String (i), i, nullptr);

        return root;
    }
}

TEST (StateReaderTest, ReadsEveryKindOfValueAsJuceDoesAndWritesItBackByteForByte)
{
    const auto original = everyKindOfValue();
    const auto block = bytesOf (original);

    const auto ours = readBlock (block);
    ASSERT_TRUE (ours.isValid());
    EXPECT_TRUE (ours.isEquivalentTo (original));
    EXPECT_TRUE (ours.isEquivalentTo (juce::ValueTree::readFromData (block.getData(), block.getSize())));
    EXPECT_EQ (bytesOf (ours), block);

    // Property order is part of the byte form and must survive.
    ASSERT_EQ (ours.getNumProperties(), original.getNumProperties());
    // isEquivalentTo accepts the same properties in a different order, so the names are compared
    // here index by index. The count is asserted first so that both trees have a name at every
    // index.
    for (int i = 0; i < original.getNumProperties(); ++i)
        EXPECT_EQ (ours.getPropertyName (i), original.getPropertyName (i));
}

TEST (StateReaderTest, RefusesEveryBlockTheWriterCannotHaveMade)
{
    struct Case { const char* what; juce::MemoryBlock block; };

    // The tree in front of the extra byte is complete, so the block can be refused only for having
    // something left after it.
    auto withTrailingByte = bytesOf (everyKindOfValue());
    withTrailingByte.append ("\x00", 1);

    // Counts are written as a length byte followed by that many value bytes, lowest first, with
    // the top bit of the length byte as the sign. Zero is the single byte 00, so this tree is 41
    // 00 00 00. In the cases below, 81 01 is therefore -1 and 04 ff ff ff 7f is 2147483647, while
    // 01 00 spells zero in a longer way than the writer ever does.
    const auto oneTree = bytesOf (juce::ValueTree ("A"));
    auto twoTrees = oneTree;
    twoTrees.append (oneTree.getData(), oneTree.getSize());

    // Hand-made blocks, each one step away from a well-formed one. Tree "A" is 41 00, then counts.
    const Case cases[] {
        { "empty block", {} },
        { "empty type name", fromHex ("000000") },
        { "type name without its end", fromHex ("4142") },
        { "no property count", fromHex ("4100") },
        { "negative property count", fromHex ("4100810100") },
        { "count longer than an int", fromHex ("41000501000000000000") },
        { "count with a zero top byte", fromHex ("4100010000") },
        { "count above the largest int", fromHex ("410004ffffffff00") },
        { "property count beyond the bytes (JUCE loops for minutes)", fromHex ("504152414d530004ffffff7f") },
        { "child count beyond the bytes (JUCE reserves gigabytes)", fromHex ("504152414d53000004000000404100000000") },
        { "array count beyond its size (JUCE grows without bound)", fromHex ("504152414d530001016c6973740001050704ffffff7f") },
        { "empty property name", fromHex ("410001000000") },
        { "repeated property name", fromHex ("410002610000610000 00") },
        { "value size beyond the bytes", fromHex ("41000161000109040000") },
        { "int with the wrong size", fromHex ("4100016100010401000000 00") },
        { "unknown value tag", fromHex ("4100016100010109 00") },
        { "text without its terminator", fromHex ("41000161000102056200") },
        { "text with a zero inside", fromHex ("41000161000105 0562006300 00") },
        { "overlong UTF-8 in a text", fromHex ("41000161000104 05c0af00 00") },
        { "surrogate in a type name", fromHex ("eda08000 00 00") },
        { "child with an empty type", fromHex ("41000001 00000000") },
        { "array with bytes left over", fromHex ("41000161000105 0701000000 00") },
        { "nothing after the property count", fromHex ("410000") },
        { "trailing byte", withTrailingByte },
        { "two trees", twoTrees },
    };

    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run names every block
    // that was wrongly accepted.
    for (const auto& c : cases)
        EXPECT_FALSE (readBlock (c.block).isValid()) << c.what;

    // A null pointer with a non-zero size: the size alone must not lead the reader to touch the
    // data.
    EXPECT_FALSE (StateReader::read (nullptr, 12).isValid());
}

TEST (StateReaderTest, RefusesEveryTruncationOfAWellFormedBlock)
{
    const auto block = bytesOf (everyKindOfValue());

    // The lengths run from 0 to one byte short of the whole block. The full length is left out
    // because it is the well-formed block, which the first test expects to be accepted.
    for (size_t length = 0; length < block.getSize(); ++length)
        EXPECT_FALSE (StateReader::read (block.getData(), length).isValid()) << length << " of " << block.getSize();
}

TEST (StateReaderTest, AcceptsTreesUpToItsLimitsAndNoFurther)
{
    // The trees are built from the reader's own constants, so the cases move with the limits when
    // those change.
    struct Case { const char* what; juce::ValueTree tree; bool accepted; };
    const Case cases[] {
        { "nesting at the limit", nestedTree (StateReader::maxDepth), true },
        { "nesting one past the limit", nestedTree (StateReader::maxDepth + 1), false },
        // The root counts as one item, each property as another.
        { "items at the limit", treeWithProperties (StateReader::maxItems - 1), true },
        { "items one past the limit", treeWithProperties (StateReader::maxItems), false },
    };

    for (const auto& c : cases)
    {
        // JUCE's writer makes all four blocks, so those past a limit are still well formed and
        // only the limit can be the reason to refuse them.
        const auto block = bytesOf (c.tree);
        const auto tree = readBlock (block);
        EXPECT_EQ (tree.isValid(), c.accepted) << c.what;

        // Being valid is not enough at the limit: writing the tree back shows that the reader did
        // not drop the last level or item to stay within it.
        if (c.accepted)
            EXPECT_EQ (bytesOf (tree), block) << c.what;
    }
}
