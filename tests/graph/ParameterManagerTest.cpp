// The parameter hub: records, changed IDs, direct callbacks and the ignore switch.
#include "graph/ParameterManager.h"

#include <gtest/gtest.h>

namespace
{
    // StringArray::add keeps duplicates, so ids holds one entry per call, in the order the calls
    // came.
    struct CountingListener : ParameterManager::Listener
    {
        void parameterChanged (const juce::String& id) override { ids.add (id); }
        juce::StringArray ids;
    };
}

TEST (ParameterManagerTest, ReportsAreRecordedOnceAndForwardedEveryTime)
{
    CountingListener listener;
    ParameterManager manager (&listener);

    manager.parameterChanged ("a", 1.0f);
    manager.parameterChanged ("b", 2.0f);
    manager.parameterChanged ("a", 3.0f);

    // The second report of "a" leaves changedIds alone, while the listener still gets all three
    // calls.
    EXPECT_EQ (manager.changedIds, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (listener.ids, juce::StringArray ({ "a", "b", "a" }));
    // Nothing was put in paramTable by hand, so the reports themselves create the records for IDs
    // it does not know yet.
    ASSERT_EQ (manager.paramTable.size(), 2u);
    EXPECT_FALSE (manager.paramTable.at ("a").hasDirectCallback);
}

TEST (ParameterManagerTest, DirectCallbackBypassesListenerAndChangedIds)
{
    CountingListener listener;
    ParameterManager manager (&listener);
    std::vector<float> received;
    // Indexing the table creates the record, so the callback is in place before the first report.
    auto& record = manager.paramTable["gain"];
    record.hasDirectCallback = true;
    record.directCallback = [&] (float v) { received.push_back (v); };

    manager.parameterChanged ("gain", 0.25f);
    // The switch silences direct callbacks too: 0.25 arrives before it is set, 0.5 after it does
    // not.
    manager.ignoreChanges = true;
    manager.parameterChanged ("gain", 0.5f);

    EXPECT_EQ (received, std::vector<float> { 0.25f });
    EXPECT_TRUE (manager.changedIds.isEmpty());
    EXPECT_TRUE (listener.ids.isEmpty());
}

TEST (ParameterManagerTest, GivesUpWhileTheLockIsHeldOnceChangesAreIgnored)
{
    CountingListener listener;
    ParameterManager manager (&listener);
    // Taken before the thread starts, so the reporter finds the lock held from its first attempt.
    manager.lock.enter();

    std::thread reporter ([&] { manager.parameterChanged ("a", 1.0f); });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    manager.ignoreChanges = true; // the spinning reporter must notice this and return
    // Joined while the lock is still held: a reporter that waited for the lock alone would hang
    // here.
    reporter.join();
    manager.lock.exit();

    EXPECT_TRUE (manager.changedIds.isEmpty());
    EXPECT_TRUE (listener.ids.isEmpty());
}

TEST (ParameterManagerTest, ReportsFromTwoThreadsAreAllDelivered)
{
    CountingListener listener;
    ParameterManager manager (&listener);

    auto report = [&] (const juce::String& id) { for (int i = 0; i < 2000; ++i) manager.parameterChanged (id, (float) i); };
    // Both records exist before the threads start: the table itself is filled during construction in real use.
    manager.paramTable["x"];
    manager.paramTable["y"];
    std::thread a (report, juce::String ("x")), b (report, juce::String ("y"));
    a.join();
    b.join();

    // StringArray does no locking of its own, so a reliable count of 2 x 2000 = 4000 needs the
    // manager to call the listener from one thread at a time.
    EXPECT_EQ (listener.ids.size(), 4000);
    EXPECT_EQ (manager.changedIds.size(), 2);
}
