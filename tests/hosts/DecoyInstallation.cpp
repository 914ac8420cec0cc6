// Copies, not links: a link would resolve to the built bundle and hide which binary a host really loaded.
#include "BuildPaths.h"
#include "hosts/DecoyInstallation.h"

#include <cstdlib>

DecoyInstallation::DecoyInstallation()
{
    // Only ever into the runner's temporary HOME, never a user's own folders.
    const auto home = getHome();
    if (! home.getFullPathName().startsWith ("/tmp/dirazozu2-test-home-"))
    {
        error = "HOME is not the test runner's own folder: " + home.getFullPathName();
        return;
    }

    copyBundle (juce::File (DIRAZOZU2_LV2_BUNDLE), getInstalledLV2());
    copyBundle (juce::File (DIRAZOZU2_VST3_BUNDLE), getInstalledVST3());
    makeDecoy (home.getChildFile (".lv2/AAADecoy.lv2"));

    const auto lv2Path = home.getChildFile ("lv2-path");
    makeDecoy (lv2Path.getChildFile ("AAADecoy.lv2"));
    ::setenv ("LV2_PATH", (lv2Path.getFullPathName() + ":" + home.getChildFile (".lv2").getFullPathName()).toRawUTF8(), 1);
}

juce::File DecoyInstallation::getHome() const
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

void DecoyInstallation::copyBundle (const juce::File& from, const juce::File& to)
{
    if (! to.getParentDirectory().createDirectory() || ! from.copyDirectoryTo (to))
        error << "could not copy " << from.getFullPathName() << " to " << to.getFullPathName() << "\n";
}

void DecoyInstallation::makeDecoy (const juce::File& to)
{
    copyBundle (juce::File (DIRAZOZU2_LV2_BUNDLE), to);

    for (const auto& ttl : to.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        if (! ttl.replaceWithText (ttl.loadFileAsString().replace (DIRAZOZU2_LV2URI, decoyUri)))
            error << "could not write " << ttl.getFullPathName() << "\n";
}
