// Installing and packaging put exactly the built plug-ins, the Standalone and the renderer where hosts, shells and
// desktops look, with the desktop's files beside them.
#include "BuildPaths.h"
#include "render/ChildCommand.h"
#include "render/RenderFixtures.h"

#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

namespace
{
    const juce::File buildFolder (DIRAZOZU2_BUILD_DIR);
    const juce::File vst3Bundle (DIRAZOZU2_VST3_BUNDLE);
    const juce::File lv2Bundle (DIRAZOZU2_LV2_BUNDLE);
    const juce::File renderBinary (DIRAZOZU2_RENDER_BINARY);

    const juce::String appId = "example.velmora.DirazozU2";

    /** Every file the build made for installing, as paths below the folders it goes to. */
    std::set<juce::String> expectedFiles (const juce::String& vst3Folder, const juce::String& lv2Folder,
                                          const juce::String& binFolder, const juce::String& dataFolder)
    {
        std::set<juce::String> files;

        for (const auto& [bundle, folder] : { std::pair { vst3Bundle, vst3Folder }, std::pair { lv2Bundle, lv2Folder } })
            for (const auto& file : bundle.findChildFiles (juce::File::findFiles, true))
                files.insert (folder + "/" + bundle.getFileName() + "/" + file.getRelativePathFrom (bundle));

        files.insert (binFolder + "/" + renderBinary.getFileName());
        files.insert (binFolder + "/dirazozu2");
        files.insert (dataFolder + "/applications/" + appId + ".desktop");
        files.insert (dataFolder + "/metainfo/" + appId + ".metainfo.xml");
        files.insert (dataFolder + "/man/man1/dirazozu2.1.gz");
        files.insert (dataFolder + "/man/man1/dirazozu2-render.1.gz");
        files.insert (dataFolder + "/doc/dirazozu2/copyright");
        files.insert (dataFolder + "/doc/dirazozu2/changelog.gz");
        files.insert (dataFolder + "/lintian/overrides/dirazozu2");

        // One icon in the hicolor theme for each size the generators draw.
        const juce::File icons (juce::String (DIRAZOZU2_SOURCE_DIR) + "/resources/icons");
        for (const auto& icon : icons.findChildFiles (juce::File::findFiles, false, "*.png"))
            files.insert (dataFolder + "/icons/hicolor/" + icon.getFileNameWithoutExtension() + "/apps/" + appId + ".png");

        return files;
    }

    std::set<juce::String> filesBelow (const juce::File& folder)
    {
        std::set<juce::String> files;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            files.insert (file.getFullPathName());
        return files;
    }
}

TEST (InstallTest, AUserPrefixUsesTheHomePluginFoldersAndAnyOtherPrefixItsOwn)
{
    ASSERT_TRUE (vst3Bundle.isDirectory() && lv2Bundle.isDirectory() && renderBinary.existsAsFile());

    RenderFixtures::ScratchFolder scratch;
    const auto home = (scratch / "home").getFullPathName();
    const auto system = (scratch / "usr").getFullPathName();

    const struct { const char* what; juce::String prefix, vst3, lv2, bin, data; } cases[] {
        { "per-user", home + "/.local", home + "/.vst3", home + "/.lv2", home + "/.local/bin", home + "/.local/share" },
        { "per-user, prefix given with a trailing slash", home + "/.local/", home + "/.vst3", home + "/.lv2", home + "/.local/bin", home + "/.local/share" },
        { "system", system, system + "/lib/vst3", system + "/lib/lv2", system + "/bin", system + "/share" },
    };

    for (const auto& c : cases)
    {
        scratch.get().deleteRecursively();
        (scratch / "home").createDirectory();

        const auto result = ChildCommand::runShell ("export HOME=" + home.quoted ('\'') + "; cmake --install "
                                                        + buildFolder.getFullPathName().quoted ('\'') + " --prefix "
                                                        + c.prefix.quoted ('\''),
                                                    scratch.get());
        ASSERT_EQ (result.exitStatus, 0) << c.what << "\n" << result.output;

        EXPECT_EQ (filesBelow (scratch.get()), expectedFiles (c.vst3, c.lv2, c.bin, c.data)) << c.what << "\n" << result.output;
        EXPECT_EQ (::access ((c.bin + "/dirazozu2-render").toRawUTF8(), X_OK), 0) << c.what;
        EXPECT_EQ (::access ((c.bin + "/dirazozu2").toRawUTF8(), X_OK), 0) << c.what;
    }
}

TEST (InstallTest, TheDebianPackageHoldsThePluginsInTheSystemFoldersAndTheRenderer)
{
    RenderFixtures::ScratchFolder scratch;
    const auto packed = ChildCommand::run ("cpack", { "-G", "DEB", "--config", buildFolder.getChildFile ("CPackConfig.cmake").getFullPathName(),
                                                      "-B", (scratch / "packages").getFullPathName() },
                                           scratch.get(), 300000);
    ASSERT_EQ (packed.exitStatus, 0) << packed.output;

    const auto packages = (scratch / "packages").findChildFiles (juce::File::findFiles, false, "*.deb");
    ASSERT_EQ (packages.size(), 1) << packed.output;

    const auto listing = ChildCommand::run ("dpkg-deb", { "-c", packages[0].getFullPathName() }, scratch.get());
    ASSERT_EQ (listing.exitStatus, 0) << listing.output;

    // "-rwxr-xr-x root/root 17193376 2026-12-13 13:13 ./usr/bin/dirazozu2-render": files start with "-".
    std::set<juce::String> files, executables;
    for (const auto& line : juce::StringArray::fromLines (listing.output))
        if (line.startsWithChar ('-'))
        {
            const auto path = line.fromLastOccurrenceOf (" ./", false, false);
            files.insert ("/" + path);
            if (line.startsWith ("-rwx"))
                executables.insert ("/" + path);
        }

    EXPECT_EQ (files, expectedFiles ("/usr/lib/vst3", "/usr/lib/lv2", "/usr/bin", "/usr/share")) << listing.output;
    EXPECT_EQ (executables.count ("/usr/bin/dirazozu2-render"), 1u) << listing.output;
    EXPECT_EQ (executables.count ("/usr/bin/dirazozu2"), 1u) << listing.output;

    const auto name = ChildCommand::run ("dpkg-deb", { "-f", packages[0].getFullPathName(), "Package" }, scratch.get());
    EXPECT_EQ (name.output.trim(), "dirazozu2");
}
