// The editor settings store's options and its one key, the remembered size ratio.
#include "EditorSettings.h"

juce::PropertiesFile::Options EditorSettings::standardOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "DirazozU2";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = saveDelayMilliseconds;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::PropertiesFile::Options EditorSettings::optionsInFolder (const juce::File& folder)
{
    // Every platform's default location takes the folder name as a child of its settings folder, and a child
    // given as an absolute path is that path itself.
    auto options = standardOptions();
    options.folderName = folder.getFullPathName();
    return options;
}

juce::PropertiesFile* EditorSettings::selectedFile (juce::ApplicationProperties& store)
{
    return store.getCommonSettings (true);
}

double EditorSettings::readSizeRatio (juce::ApplicationProperties& store)
{
    auto* file = selectedFile (store);

    if (file == nullptr)
        return defaultSizeRatio;

    return sanitiseSizeRatio (file->getDoubleValue (sizeRatioKey, defaultSizeRatio));
}

void EditorSettings::writeSizeRatio (juce::ApplicationProperties& store, float ratio)
{
    if (auto* file = selectedFile (store))
        file->setValue (sizeRatioKey, (double) ratio);
}

double EditorSettings::sanitiseSizeRatio (double storedRatio) noexcept
{
    if (! (storedRatio > 0.0)) // also catches a NaN
        return defaultSizeRatio;

    return juce::jlimit (minimumSizeRatio, maximumSizeRatio, storedRatio);
}
