// Hosts and the validator load the binary of the bundle they are given, with copies and decoys installed around it.
#include "BuildPaths.h"
#include "hosts/DecoyInstallation.h"
#include "render/ChildCommand.h"
#include "validate/HostedPlugin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace
{
    enum class Bundle { builtLV2, builtVST3, installedLV2, installedVST3 };

    struct LoadingCase
    {
        const char* name;
        Bundle bundle;
    };

    const LoadingCase loadingCases[] {
        { "BuiltLV2", Bundle::builtLV2 },
        { "BuiltVST3", Bundle::builtVST3 },
        // The same URI and file names as the built bundle: only the folder tells them apart.
        { "InstalledLV2", Bundle::installedLV2 },
        { "InstalledVST3", Bundle::installedVST3 },
    };

    void PrintTo (const LoadingCase& loadingCase, std::ostream* stream) { *stream << loadingCase.name; }

    juce::File bundleFor (Bundle bundle, const DecoyInstallation& decoys)
    {
        switch (bundle)
        {
            case Bundle::builtLV2: return juce::File (DIRAZOZU2_LV2_BUNDLE);
            case Bundle::builtVST3: return juce::File (DIRAZOZU2_VST3_BUNDLE);
            case Bundle::installedLV2: return decoys.getInstalledLV2();
            case Bundle::installedVST3: return decoys.getInstalledVST3();
        }
        return {};
    }

    juce::String canonicalPath (const juce::File& file)
    {
        char resolved[PATH_MAX];
        return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String (resolved) : juce::String();
    }

    // The binary's canonical path must lie in the bundle's canonical folder, and not in any other bundle.
    void expectBinaryInside (const juce::File& binary, const juce::File& bundle)
    {
        const auto binaryPath = canonicalPath (binary);
        const auto bundlePath = canonicalPath (bundle);
        ASSERT_TRUE (binaryPath.isNotEmpty()) << binary.getFullPathName();
        ASSERT_TRUE (bundlePath.isNotEmpty()) << bundle.getFullPathName();
        EXPECT_TRUE (binaryPath.startsWith (bundlePath + "/")) << "loaded " << binaryPath << " for the bundle " << bundlePath;
    }

    struct ExactBundleLoadingTest : ::testing::TestWithParam<LoadingCase> {};
}

TEST_P (ExactBundleLoadingTest, HostLoadsTheBinaryOfTheBundleGivenWhateverElseIsInstalled)
{
    DecoyInstallation decoys;
    ASSERT_TRUE (decoys.getError().isEmpty()) << decoys.getError();
    const auto bundle = bundleFor (GetParam().bundle, decoys);

    HostedPlugin plugin (bundle);
    const auto error = plugin.load();
    ASSERT_TRUE (error.isEmpty()) << error;

    // Exactly one plug-in binary of the format is in memory, and it is the bundle's.
    const auto loaded = plugin.findLoadedPluginBinaries();
    ASSERT_EQ (loaded.size(), 1);
    EXPECT_EQ (loaded.getFirst(), plugin.getLoadedBinary());
    expectBinaryInside (plugin.getLoadedBinary(), bundle);

    juce::String instanceError;
    auto instance = plugin.createInstance (48000.0, 512, instanceError);
    ASSERT_NE (instance, nullptr) << instanceError;
    EXPECT_EQ (instance->getName(), "DirazozU2");
    EXPECT_EQ (plugin.findLoadedPluginBinaries(), loaded);
}

TEST_P (ExactBundleLoadingTest, ValidatorLoadsTheBinaryOfTheBundleGivenWhateverElseIsInstalled)
{
    DecoyInstallation decoys;
    ASSERT_TRUE (decoys.getError().isEmpty()) << decoys.getError();
    const auto bundle = bundleFor (GetParam().bundle, decoys);

    // The validator inherits this process's HOME and LV2_PATH, so it sees the same copies and decoys.
    const auto run = ChildCommand::run (DIRAZOZU2_VALIDATE_BINARY, { "--check", "Identity", bundle.getFullPathName() },
                                        decoys.getHome());
    ASSERT_EQ (run.exitStatus, 0) << run.output;

    const auto binary = run.output.fromFirstOccurrenceOf ("Loaded binary ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (binary.isNotEmpty()) << run.output;
    expectBinaryInside (juce::File (binary), bundle);
}

INSTANTIATE_TEST_SUITE_P (Bundles, ExactBundleLoadingTest, ::testing::ValuesIn (loadingCases),
                          [] (const auto& info) { return std::string (info.param.name); });
