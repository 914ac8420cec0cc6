#include "BuildPaths.h"
#include "hosts/DecoyInstallation.h"

#include <cstdlib>
#include <unistd.h>

DecoyInstallation::DecoyInstallation()
{
    // Only ever into the runner's temporary HOME, never a user's own folders.
    const auto home = getHome();
    if (! home.getFullPathName().startsWith ("/tmp/dirazozu2-test-home-"))
    {
        error = "HOME is not the test runner's own folder: " + home.getFullPathName();
        return;
    }

    install ("lv2/DirazozU2.lv2", getInstalledLV2());
    install ("vst3/DirazozU2.vst3", getInstalledVST3());
    install ("decoy-home/AAADecoy.lv2", home.getChildFile (".lv2/AAADecoy.lv2"));

    const auto lv2Path = home.getChildFile ("lv2-path");
    install ("decoy-path/AAADecoy.lv2", lv2Path.getChildFile ("AAADecoy.lv2"));
    ::setenv ("LV2_PATH", (lv2Path.getFullPathName() + ":" + home.getChildFile (".lv2").getFullPathName()).toRawUTF8(), 1);
}

juce::File DecoyInstallation::getHome() const
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

// A hard link where HOME is on the build's file system, a copy where it is not: either way a file with a name and a
// folder of its own, which a symbolic link would not be (it resolves to the build's copy).
void DecoyInstallation::install (const juce::String& madeCopy, const juce::File& to)
{
    const auto from = juce::File (DIRAZOZU2_USER_INSTALLATION).getChildFile (madeCopy);
    const auto files = from.findChildFiles (juce::File::findFiles, true);
    if (files.isEmpty())
        error << "the build made no " << from.getFullPathName() << "\n";

    for (const auto& file : files)
    {
        const auto target = to.getChildFile (file.getRelativePathFrom (from));
        if (! target.getParentDirectory().createDirectory())
            error << "could not make " << target.getParentDirectory().getFullPathName() << "\n";
        else if (::link (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0
                 && ! file.copyFileTo (target))
            error << "could not install " << file.getFullPathName() << " as " << target.getFullPathName() << "\n";
    }
}
