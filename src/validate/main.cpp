// dirazozu2-validate: loads a built VST3 or LV2 bundle as a host does and runs a strict host's checks on it.
#include "HostedPlugin.h"
#include "PluginValidator.h"
#include "ValidationReport.h"
#include "console/UnicodeCommandLine.h"

#include <iostream>

namespace
{
    juce::File bundleFromArgument (const juce::String& path)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
       #if JUCE_WINDOWS
        // Under Wine the test suite passes the build's Unix paths, which Windows reads as rooted in the current
        // drive; JUCE asserts on such half-absolute paths, so the drive is added here.
        const auto windowsPath = path.replaceCharacter ('/', '\\');
        if (windowsPath.startsWithChar ('\\') && ! windowsPath.startsWith ("\\\\"))
            return juce::File (cwd.getFullPathName().substring (0, 2) + windowsPath);
       #endif
        return cwd.getChildFile (path);
    }

    void printUsage (const juce::StringArray& checkNames)
    {
        std::cout <<
            "Usage: dirazozu2-validate [--quality standard|high] [--check NAME ...] [--verbose] BUNDLE.vst3|BUNDLE.lv2\n"
            "\n"
            "Loads the plug-in from that bundle alone, whatever else is installed, through JUCE's hosting, prints\n"
            "the binary it loaded, and checks identity, bus layouts, processing at 22050 to 192000 Hz in blocks of\n"
            "1 to 4096 samples (finite, no subnormals, bounded, and no heap call, lock or file or console I/O in\n"
            "the audio callback), automation, state, the editor (on Linux needs a DISPLAY; skipped without) and\n"
            "the instance life cycle. --quality high runs every check with each instance switched to the High\n"
            "drive quality through its state, as a host restoring a session would (default standard), and fails\n"
            "unless the instances then report High's latency. What the plug-in prints on standard output while an\n"
            "instance is made (DirazozU2's network summaries) is hidden; --verbose shows it. Exits with status 1 if\n"
            "any check fails or the bundle cannot be loaded, 2 on a usage error.\n"
            "\n"
            "Checks: " << checkNames.joinIntoString (" ") << "\n";
    }
}

int main (int argc, char** argv)
{
    const UnicodeCommandLine commandLine (argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    const auto& arguments = commandLine.getArguments();
    juce::StringArray only;
    juce::String bundlePath;
    auto quality = HostedPlugin::Quality::standard;
    auto verbose = false;
    auto usageError = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--check" && i + 1 < arguments.size())
            only.add (arguments[++i]);
        else if (argument == "--quality" && i + 1 < arguments.size() && juce::StringArray { "standard", "high" }.contains (arguments[i + 1]))
            quality = arguments[++i] == "high" ? HostedPlugin::Quality::high : HostedPlugin::Quality::standard;
        else if (argument == "--verbose")
            verbose = true;
        else if (argument.startsWith ("-") || bundlePath.isNotEmpty())
            usageError = true;
        else
            bundlePath = argument;
    }

    HostedPlugin plugin (bundleFromArgument (bundlePath), quality);
    plugin.setPluginOutputShown (verbose);
    // A failure in High repeats only in High.
    const auto qualityOption = quality == HostedPlugin::Quality::high ? juce::String ("--quality high ") : juce::String();
    ValidationReport report ("dirazozu2-validate " + qualityOption + plugin.getBundle().getFullPathName().quoted());
    PluginValidator validator (plugin, report);

    if (usageError || bundlePath.isEmpty())
    {
        printUsage (validator.getCheckNames());
        return 2;
    }

    if (const auto error = plugin.load(); error.isNotEmpty())
    {
        std::cerr << "dirazozu2-validate: " << error << std::endl;
        return 1;
    }

    std::cout << "Validating " << plugin.getFormatName() << " " << plugin.getBundle().getFullPathName() << " in "
              << HostedStateQuality::getName (quality) << " drive quality" << std::endl;
    std::cout << "Loaded binary " << plugin.getLoadedBinary().getFullPathName() << std::endl;

    if (! validator.run (only))
    {
        std::cerr << "dirazozu2-validate: unknown check in " << only.joinIntoString (", ") << std::endl;
        printUsage (validator.getCheckNames());
        return 2;
    }

    if (report.getChecksMissingObservations() > 0)
        std::cout << report.getChecksMissingObservations() << " checks could not observe, on this platform: "
                  << report.getNotObserved().joinIntoString ("; ") << std::endl;

    std::cout << report.getPassedChecks() << " checks passed, " << report.getFailedChecks() << " failed" << std::endl;
    return report.getFailedChecks() == 0 ? 0 : 1;
}
