// Test entry point: every run gets its own temporary HOME so no test can touch the user's own files.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    juce::File makeIsolatedHome()
    {
        char folderTemplate[] = "/tmp/dirazozu2-test-home-XXXXXX";
        const auto* folder = ::mkdtemp (folderTemplate);

        if (folder == nullptr)
            std::abort();

        const juce::File home (folder);

        // JUCE reads these on every lookup, so setting them before anything else isolates the whole run.
        ::setenv ("HOME", folder, 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
        return home;
    }
}

int main (int argc, char** argv)
{
    const auto home = makeIsolatedHome();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
