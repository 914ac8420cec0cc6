// A user's machine in the test's own HOME: copies of the plug-in installed for the user and a decoy LV2 bundle.
#pragma once

#include <juce_core/juce_core.h>

/** Puts, in the HOME the test runner made for this process (never the real one):
    - ~/.lv2/DirazozU2.lv2 and ~/.vst3/DirazozU2.vst3, copies of the built bundles, as the README's install makes;
    - a decoy bundle, a copy of the built LV2 whose manifest declares another URI (sorting before ours) under the same
      name, in ~/.lv2 and in a folder on LV2_PATH.
    The copies are the build's own (tests/hosts/UserInstallation.cmake), linked into HOME file by file; each is a file
    of its own, apart from the built bundle and from the others, so a host's loaded binary still shows which it took.
    Ardour's own LV2 plug-ins in /usr/lib/lv2 (scripts/setup.sh installs Ardour) are the decoys in the system folder. */
class DecoyInstallation
{
public:
    DecoyInstallation();

    juce::File getHome() const;
    juce::File getInstalledLV2() const { return getHome().getChildFile (".lv2/DirazozU2.lv2"); }
    juce::File getInstalledVST3() const { return getHome().getChildFile (".vst3/DirazozU2.vst3"); }

    /** Empty when every copy was made, otherwise what failed. */
    const juce::String& getError() const noexcept { return error; }

private:
    void install (const juce::String& madeCopy, const juce::File& to);

    juce::String error;
};
