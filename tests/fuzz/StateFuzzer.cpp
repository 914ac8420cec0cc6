// libFuzzer target: every input is restored as a host's state and read as a preset file, and must keep the
// rules of StateRestoreCheck. Seeds: tests/data/state-corpus. Run, for example:
//   build-fuzz/tests/fuzz/dirazozu2_state_fuzzer -max_len=4096 -timeout=10 corpus-work tests/data/state-corpus
#include "core/StateRestoreCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    // Presets go to a folder of the run's own: the fuzzer must never write into a user's documents.
    juce::File makeScratchHome()
    {
        char folderTemplate[] = "/tmp/dirazozu2-fuzz-home-XXXXXX";

        if (::mkdtemp (folderTemplate) == nullptr)
            std::abort();

        const juce::File home (folderTemplate);
        ::setenv ("HOME", folderTemplate, 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
        return home;
    }

    struct Harness
    {
        juce::File home = makeScratchHome();
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        RavazazidAudioProcessor processor;
        StateRestoreCheck check { processor, home };
    };

    // Never destroyed: libFuzzer ends the process without unwinding, and a crash report must not be followed by
    // one from tearing JUCE down.
    Harness* harness = nullptr;

    void requireKept (const std::string& brokenRule, const char* how)
    {
        if (brokenRule.empty())
            return;

        std::fprintf (stderr, "state restore (%s) broke a rule: %s\n", how, brokenRule.c_str());
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    requireKept (harness->check.restore (data, size), "host state");
    requireKept (harness->check.loadAsPreset (data, size), "preset file");
    return 0;
}
