// dirazozu2-measure: measures the real processor at given settings and draws what it does into a PNG.
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "console/UnicodeCommandLine.h"
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "measure/DriveResponse.h"
#include "measure/PlotPanel.h"
#include "measure/ToneResponse.h"
#include "render/OfflineRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <optional>

namespace
{
    constexpr double defaultSampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double lowestHz = 20.0, highestHz = 20000.0;
    constexpr int responsePoints = 600;
    constexpr double defaultLevelDb = -6.0;
    constexpr double defaultSineHz = 1000.0;
    constexpr int harmonicsShown = 10;
    // Harmonics further down than this below full scale are below what a 24-bit file can hold.
    constexpr double harmonicFloorDb = -140.0;
    constexpr int panelWidth = 1000, panelHeight = 560;

    void printUsage()
    {
        std::cout <<
            "Usage: dirazozu2-measure tone|drive [options] --output FILE.png\n"
            "\n"
            "Runs the DirazozU2 processor on test signals and draws what it measured:\n"
            "  tone    the magnitude response of the tone stage (20 Hz high-pass, high band, low band, postgain)\n"
            "          from 20 Hz to 20 kHz, always with the drive off\n"
            "  drive   the transfer curve and harmonic spectrum of a sine through the chain, always with the\n"
            "          drive on\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE        the PNG to write\n"
            "  -p, --preset FILE        take settings from a preset (.rcp) or a saved plug-in state\n"
            "  -s, --set ID=VALUE       set a parameter by ID; presets and --set apply in order, later ones win\n"
            "  -v, --vary ID=A,B,...    one curve per value of this parameter, set after the other settings\n"
            "      --level DB           drive: peak level of the sine in dBFS (default -6)\n"
            "      --frequency HZ       drive: frequency of the sine (default 1000)\n"
            "      --rate HZ            sample rate to measure at (default 48000)\n"
            "      --rates HZ,HZ,...    tone: one curve per sample rate, overlaid, to compare the rates\n"
            "      --quality Q[,Q]      drive quality, standard or high; two, separated by a comma, measure both\n"
            "                           and draw their spectra side by side\n"
            "  -h, --help               show this text\n";
    }

    int fail (const juce::String& message)
    {
        std::cerr << "dirazozu2-measure: " << message << std::endl;
        return 1;
    }

    struct Setting
    {
        std::optional<juce::File> stateFile;
        juce::String parameterID, value;
    };

    struct Options
    {
        juce::String mode;
        juce::File output;
        std::vector<Setting> settings;
        juce::String varyID;
        juce::StringArray varyValues;
        double levelDb = defaultLevelDb, frequency = defaultSineHz, sampleRate = defaultSampleRate;
        std::vector<double> rates; // tone: several rates overlaid; empty for the one sampleRate
        std::vector<bool> highQualities; // drive quality per measurement; empty for what the settings give
        bool help = false;
    };

    bool parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();
        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        value = std::strtod (utf8.c_str(), &end);
        return trimmed.isNotEmpty() && end == utf8.c_str() + utf8.size() && std::isfinite (value);
    }

    juce::String parseArguments (const juce::StringArray& args, Options& options)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            juce::String value;
            const auto takeValue = [&]() -> bool
            {
                if (i + 1 >= args.size())
                    return false;
                value = args[++i];
                return value.isNotEmpty();
            };
            const auto takeNumber = [&] (double& number, double minimum, double maximum) -> bool
            {
                return takeValue() && parseNumber (value, number) && number >= minimum && number <= maximum;
            };

            if (arg == "-h" || arg == "--help")
                options.help = true;
            else if (arg == "-o" || arg == "--output")
            {
                if (! takeValue()) return arg + " needs a file name";
                options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            }
            else if (arg == "-p" || arg == "--preset")
            {
                if (! takeValue()) return arg + " needs a preset file";
                options.settings.push_back ({ juce::File::getCurrentWorkingDirectory().getChildFile (value), {}, {} });
            }
            else if (arg == "-s" || arg == "--set")
            {
                if (! takeValue() || ! value.contains ("="))
                    return arg + " needs ID=VALUE, for example --set highband=6";
                options.settings.push_back ({ std::nullopt, value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                              value.fromFirstOccurrenceOf ("=", false, false) });
            }
            else if (arg == "-v" || arg == "--vary")
            {
                if (! takeValue() || ! value.contains ("="))
                    return arg + " needs ID=A,B,..., for example --vary highband=-15,0,15";
                options.varyID = value.upToFirstOccurrenceOf ("=", false, false).trim();
                options.varyValues = juce::StringArray::fromTokens (value.fromFirstOccurrenceOf ("=", false, false), ",", {});
                options.varyValues.trim();
                options.varyValues.removeEmptyStrings();
                if (options.varyValues.isEmpty())
                    return arg + " needs at least one value after " + options.varyID + "=";
            }
            else if (arg == "--level")
            {
                if (! takeNumber (options.levelDb, -120.0, 20.0)) return arg + " needs a level in dBFS from -120 to 20";
            }
            else if (arg == "--frequency")
            {
                if (! takeNumber (options.frequency, 10.0, 20000.0)) return arg + " needs a frequency from 10 to 20000 Hz";
            }
            else if (arg == "--rate")
            {
                if (! takeNumber (options.sampleRate, 22050.0, 192000.0)) return arg + " needs a sample rate from 22050 to 192000 Hz";
            }
            else if (arg == "--rates")
            {
                if (! takeValue()) return arg + " needs sample rates, for example --rates 44100,48000,96000";
                for (const auto& text : juce::StringArray::fromTokens (value, ",", {}))
                {
                    double rate = 0.0;
                    if (! parseNumber (text, rate) || rate < 22050.0 || rate > 192000.0)
                        return arg + " needs sample rates from 22050 to 192000 Hz, separated by commas";
                    options.rates.push_back (rate);
                }
            }
            else if (arg == "--quality")
            {
                if (! takeValue()) return arg + " needs standard or high";
                options.highQualities.clear();
                for (const auto& text : juce::StringArray::fromTokens (value, ",", {}))
                {
                    if (text.trim() != "standard" && text.trim() != "high")
                        return arg + " needs standard or high, or both separated by a comma";
                    options.highQualities.push_back (text.trim() == "high");
                }
                if (options.highQualities.empty() || options.highQualities.size() > 2)
                    return arg + " needs standard or high, or both separated by a comma";
            }
            else if (arg.startsWith ("-"))
                return "unknown option " + arg + " (see --help)";
            else if (options.mode.isNotEmpty())
                return "only one of tone or drive can be measured at a time";
            else if (arg == "tone" || arg == "drive")
                options.mode = arg;
            else
                return "unknown measurement \"" + arg + "\": tone or drive";
        }

        return {};
    }

    /** A processor with the user's settings, then one value of the varied parameter, then the stage the
        measurement needs switched on or off. */
    juce::String makeProcessor (const Options& options, const juce::String& varyValue, bool driveOn,
                                std::unique_ptr<RavazazidAudioProcessor>& processor, juce::StringArray& notes,
                                std::optional<bool> highQuality = std::nullopt)
    {
        // The model parser prints a summary of each network while the processor is built: not for the console here.
        auto* const consoleOutput = std::cout.rdbuf (nullptr);
        processor = std::make_unique<RavazazidAudioProcessor>();
        std::cout.rdbuf (consoleOutput);

        OfflineRenderer renderer (*processor);

        for (const auto& setting : options.settings)
        {
            const auto error = setting.stateFile.has_value() ? renderer.loadState (*setting.stateFile)
                                                             : renderer.setParameter (setting.parameterID, setting.value, notes);
            if (error.isNotEmpty())
                return error;
        }

        if (options.varyID.isNotEmpty())
            if (const auto error = renderer.setParameter (options.varyID, varyValue, notes); error.isNotEmpty())
                return error;

        if (highQuality.has_value())
            processor->setDriveQuality (*highQuality ? RavazazidAudioProcessor::DriveQuality::high
                                                     : RavazazidAudioProcessor::DriveQuality::standard);

        // The switch's "on" means the drive stage is taken out.
        return renderer.setParameter (ParameterIds::power, driveOn ? "0" : "1", notes);
    }

    std::optional<bool> firstQuality (const Options& options)
    {
        return options.highQualities.empty() ? std::nullopt : std::optional<bool> (options.highQualities.front());
    }

    juce::Colour seriesColour (const juce::String& varyID, int index, int count)
    {
        // The colours of the plug-in's knob rings and drive print.
        const juce::Colour highBand (0xff5aaec8), lowBand (0xffd98c45), drive (0xfff0a444), preDrive (0xffd8493c);

        if (varyID == ParameterIds::driveType)
            return std::array<juce::Colour, 3> { highBand, drive, preDrive }[(size_t) (index % 3)];

        const auto base = varyID == ParameterIds::highBand ? highBand : varyID == ParameterIds::lowBand ? lowBand : drive;
        const auto t = count > 1 ? (float) index / (float) (count - 1) : 1.0f;
        // From the panel's grey print at the lowest setting to the bright section colour at the highest, so the
        // order reads without the legend.
        return PlotPanel::scaleColour.darker (0.3f).interpolatedWith (base.brighter (0.3f), t);
    }

    juce::String legendFor (const Options& options, const juce::String& value)
    {
        return options.varyID.isEmpty() ? juce::String() : options.varyID + " = " + value;
    }

    juce::String settingsText (const Options& options)
    {
        juce::StringArray parts;
        for (const auto& setting : options.settings)
            parts.add (setting.stateFile.has_value() ? setting.stateFile->getFileName() : setting.parameterID + " = " + setting.value);
        return parts.isEmpty() ? juce::String() : " (" + parts.joinIntoString (", ") + ")";
    }

    std::vector<double> decibelTicks (double low, double high, double& minimum, double& maximum)
    {
        const auto span = high - low;
        const auto step = span > 60.0 ? 20.0 : span > 30.0 ? 10.0 : span > 12.0 ? 3.0 : 1.0;
        minimum = std::floor (low / step) * step;
        maximum = std::ceil (high / step) * step;
        return PlotPanel::ticksFrom (minimum, maximum, step);
    }

    juce::String numberText (double value)
    {
        return std::abs (value - std::round (value)) < 1.0e-9 ? juce::String ((int) std::round (value)) : juce::String (value, 2);
    }

    juce::String kilohertzText (double hz)
    {
        // 44.1, 48, 22.05: as many decimals as the rate has.
        auto text = juce::String (hz / 1000.0, 3);
        while (text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        return text.trimCharactersAtEnd (".") + " kHz";
    }

    juce::String measureTone (const Options& options, std::vector<PlotPanel>& panels, juce::StringArray& notes)
    {
        const auto frequencies = ToneResponse::logSpaced (lowestHz, highestHz, responsePoints);
        const auto values = options.varyID.isEmpty() ? juce::StringArray { "" } : options.varyValues;
        std::vector<PlotPanel::Series> curves;
        double low = 0.0, high = 0.0;

        const auto rates = options.rates.empty() ? std::vector<double> { options.sampleRate } : options.rates;
        const auto curveCount = values.size() * (int) rates.size();

        for (int i = 0; i < values.size(); ++i)
            for (size_t r = 0; r < rates.size(); ++r)
            {
                std::unique_ptr<RavazazidAudioProcessor> processor;
                if (const auto error = makeProcessor (options, values[i], false, processor, notes, firstQuality (options));
                    error.isNotEmpty())
                    return error;

                auto legend = legendFor (options, values[i]);
                if (! options.rates.empty())
                    legend = (legend.isEmpty() ? juce::String() : legend + ", ") + kilohertzText (rates[r]);

                const auto index = i * (int) rates.size() + (int) r;
                PlotPanel::Series curve { legend, options.varyID.isEmpty() && ! options.rates.empty()
                                                      ? seriesColour (ParameterIds::driveType, index, curveCount)
                                                      : seriesColour (options.varyID, index, curveCount) };

                // A rate below 40 kHz ends its curve short of the plot's 20 kHz edge, at its own Nyquist frequency.
                auto heard = frequencies;
                heard.erase (std::remove_if (heard.begin(), heard.end(), [&] (double f) { return f > 0.49 * rates[r]; }), heard.end());

                // The 20 Hz corner of the high-pass sits at the plot's edge; the flat part decides the scale.
                for (const auto& point : ToneResponse::measure (*processor, rates[r], blockSize, heard))
                {
                    curve.points.push_back ({ point.frequency, point.decibels });
                    low = juce::jmin (low, point.decibels);
                    high = juce::jmax (high, point.decibels);
                }

                // The flat setting is the reference the others are read against.
                if (double value = 0.0; options.varyID.isNotEmpty() && parseNumber (values[i], value) && value == 0.0)
                    curve.style = PlotPanel::Style::dashedLine;

                curves.push_back (std::move (curve));
            }

        PlotPanel::Axis x { "frequency (Hz)", lowestHz, highestHz, true, PlotPanel::frequencyTicks (lowestHz, highestHz),
                            PlotPanel::frequencyText };
        PlotPanel::Axis y { "gain (dB)" };
        y.ticks = decibelTicks (low - 1.0, high + 1.0, y.minimum, y.maximum);
        y.tickText = numberText;

        PlotPanel panel ("Tone stage, drive off" + settingsText (options), x, y);
        for (auto& curve : curves)
            panel.add (std::move (curve));

        panels.push_back (std::move (panel));
        return {};
    }

    juce::String measureDrive (const Options& options, std::vector<PlotPanel>& panels, juce::StringArray& notes)
    {
        const auto values = options.varyID.isEmpty() ? juce::StringArray { "" } : options.varyValues;
        const auto qualities = options.highQualities.empty() ? std::vector<std::optional<bool>> { std::nullopt }
                                                             : std::vector<std::optional<bool>> (options.highQualities.begin(),
                                                                                                 options.highQualities.end());
        std::vector<PlotPanel::Series> curves, spectra, wholeSpectra;
        double outputPeak = 0.0, strongest = harmonicFloorDb;
        double frequency = options.frequency;

        for (int i = 0; i < values.size(); ++i)
            for (size_t q = 0; q < qualities.size(); ++q)
        {
            std::unique_ptr<RavazazidAudioProcessor> processor;
            if (const auto error = makeProcessor (options, values[i], true, processor, notes, qualities[q]); error.isNotEmpty())
                return error;

            const auto result = DriveResponse::measure (*processor, options.sampleRate, blockSize, options.levelDb,
                                                        options.frequency, harmonicsShown);
            frequency = result.frequency;
            const auto colour = qualities.size() > 1 ? (q == 0 ? PlotPanel::scaleColour.darker (0.3f) : juce::Colour (0xfff0a444))
                                                     : seriesColour (options.varyID, i, values.size());
            juce::StringArray legendParts;
            if (options.varyID.isNotEmpty())
                legendParts.add (legendFor (options, values[i]));
            if (qualities[q].has_value())
                legendParts.add (*qualities[q] ? "High" : "Standard");
            const auto legend = legendParts.joinIntoString (", ");
            const auto aliasing = "not harmonic " + juce::String (result.nonHarmonicDb, 1) + " dB";

            std::cout << (legend.isEmpty() ? juce::String() : legend + ": ") << "power not harmonic, relative to the whole output: "
                      << juce::String (result.nonHarmonicDb, 1) << " dB" << std::endl;

            PlotPanel::Series curve { legend, colour };
            for (const auto& point : result.transfer)
            {
                curve.points.push_back ({ point.input, point.output });
                outputPeak = juce::jmax (outputPeak, std::abs (point.output));
            }
            curve.points.push_back (curve.points.front()); // one closed period
            curves.push_back (std::move (curve));

            PlotPanel::Series bars { legend, colour, PlotPanel::Style::bars };
            for (size_t h = 0; h < result.harmonicsDb.size(); ++h)
            {
                bars.points.push_back ({ (double) (h + 1), juce::jmax (harmonicFloorDb, result.harmonicsDb[h]) });
                strongest = juce::jmax (strongest, result.harmonicsDb[h]);
            }
            spectra.push_back (std::move (bars));

            // The whole spectrum, where what folded back shows between the harmonics.
            PlotPanel::Series line { legend.isEmpty() ? aliasing : legend + ", " + aliasing, colour };
            const auto binHz = options.sampleRate / (double) (1 << DriveResponse::fftOrder);
            for (size_t bin = 1; bin < result.spectrumDb.size(); ++bin)
                line.points.push_back ({ (double) bin * binHz / 1000.0, juce::jmax (harmonicFloorDb, result.spectrumDb[bin]) });
            wholeSpectra.push_back (std::move (line));
        }

        const auto inputPeak = std::pow (10.0, options.levelDb / 20.0);
        const auto niceLimit = [] (double peak)
        {
            // The smallest round number a little above the peak, so the curve ends just inside the frame.
            const auto decade = std::pow (10.0, std::floor (std::log10 (peak * 1.02)));
            for (const auto multiple : { 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0 })
                if (decade * multiple >= peak * 1.02)
                    return decade * multiple;
            return decade * 10.0;
        };

        const auto level = numberText (options.levelDb) + " dBFS";
        const auto inputLimit = niceLimit (inputPeak), outputLimit = niceLimit (juce::jmax (outputPeak, 1.0e-6));
        const auto quarterTicks = [] (double limit)
        {
            const auto decade = std::pow (10.0, std::floor (std::log10 (limit / 3.0)));
            auto step = decade * 5.0;
            for (const auto multiple : { 1.0, 2.0, 2.5, 5.0 })
                if (decade * multiple >= limit / 5.0) { step = decade * multiple; break; }
            const auto edge = std::floor (limit / step + 1.0e-9) * step;
            return PlotPanel::ticksFrom (-edge, edge, step);
        };
        const auto sampleText = [] (double value) { return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); };

        PlotPanel transfer ("Transfer curve, sine at " + level + settingsText (options),
                            { "input sample (full scale = 1)", -inputLimit, inputLimit, false, quarterTicks (inputLimit), sampleText },
                            { "output sample", -outputLimit, outputLimit, false, quarterTicks (outputLimit), sampleText });
        for (auto& curve : curves)
            transfer.add (std::move (curve));

        PlotPanel::Axis harmonicAxis { "harmonic of " + numberText (std::round (frequency)) + " Hz", 0.5, harmonicsShown + 0.5, false,
                                       PlotPanel::ticksFrom (1.0, harmonicsShown, 1.0), numberText };
        PlotPanel::Axis levelAxis { "level (dBFS)" };
        levelAxis.ticks = decibelTicks (harmonicFloorDb, juce::jmax (0.0, strongest + 6.0), levelAxis.minimum, levelAxis.maximum);
        levelAxis.tickText = numberText;

        PlotPanel harmonics ("Harmonic spectrum, sine at " + level, harmonicAxis, levelAxis);
        for (auto& bars : spectra)
            harmonics.add (std::move (bars));

        panels.push_back (std::move (transfer));
        panels.push_back (std::move (harmonics));

        // Compared qualities get a panel each, side by side: overlaid, the lower one would hide under the other.
        const auto nyquistKHz = options.sampleRate / 2000.0;
        const auto spectrumPanel = [&] (const juce::String& title)
        {
            PlotPanel::Axis frequencyAxis { "frequency (kHz)", 0.0, nyquistKHz, false,
                                            PlotPanel::ticksFrom (0.0, nyquistKHz, nyquistKHz > 30.0 ? 10.0 : 5.0), numberText };
            PlotPanel::Axis spectrumLevel { "level (dBFS)" };
            spectrumLevel.ticks = decibelTicks (harmonicFloorDb, juce::jmax (0.0, strongest + 6.0), spectrumLevel.minimum, spectrumLevel.maximum);
            spectrumLevel.tickText = numberText;
            return PlotPanel (title, frequencyAxis, spectrumLevel);
        };

        if (qualities.size() > 1)
        {
            for (size_t k = 0; k < wholeSpectra.size(); ++k)
            {
                auto panel = spectrumPanel ("Spectrum, " + juce::String (qualities[k % qualities.size()].value_or (false) ? "High" : "Standard"));
                panel.add (std::move (wholeSpectra[k]));
                panels.push_back (std::move (panel));
            }
        }
        else
        {
            auto panel = spectrumPanel ("Spectrum, sine at " + level);
            for (auto& line : wholeSpectra)
                panel.add (std::move (line));
            panels.push_back (std::move (panel));
        }

        return {};
    }

    juce::String writePicture (const std::vector<PlotPanel>& panels, const juce::File& file)
    {
        juce::Image image (juce::Image::RGB, panelWidth * (int) panels.size(), panelHeight, true);
        juce::Graphics g (image);
        // The plug-in's own typeface, so the pictures read the same on every machine.
        const juce::Font font (juce::Typeface::createSystemTypefaceFor (BinaryData::preset_font_ttf,
                                                                       (size_t) BinaryData::preset_font_ttfSize));

        for (size_t i = 0; i < panels.size(); ++i)
            panels[i].draw (g, juce::Rectangle<int> ((int) i * panelWidth, 0, panelWidth, panelHeight).toFloat(), font);

        if (! file.getParentDirectory().createDirectory())
            return "cannot create the folder of " + file.getFullPathName().quoted();

        juce::MemoryOutputStream png;
        if (! juce::PNGImageFormat().writeImageToStream (image, png) || ! file.replaceWithData (png.getData(), png.getDataSize()))
            return "cannot write " + file.getFullPathName().quoted();

        return {};
    }
}

int main (int argc, char* argv[])
{
    const UnicodeCommandLine commandLine (argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    Options options;

    if (const auto error = parseArguments (commandLine.getArguments(), options); error.isNotEmpty())
        return fail (error);

    if (options.help)
    {
        printUsage();
        return 0;
    }

    if (options.mode.isEmpty())
        return fail ("say what to measure: tone or drive (see --help)");

    if (options.output == juce::File())
        return fail ("--output FILE.png is needed");

    if (! options.output.hasFileExtension ("png"))
        return fail ("the output " + options.output.getFullPathName().quoted() + " must be a .png file");

    std::vector<PlotPanel> panels;
    juce::StringArray notes;
    const auto error = options.mode == "tone" ? measureTone (options, panels, notes) : measureDrive (options, panels, notes);

    if (error.isNotEmpty())
        return fail (error);

    notes.removeDuplicates (false);
    for (const auto& note : notes)
        std::cerr << "dirazozu2-measure: " << note << std::endl;

    if (const auto writeError = writePicture (panels, options.output); writeError.isNotEmpty())
        return fail (writeError);

    std::cout << "Wrote " << options.output.getFullPathName() << std::endl;
    return 0;
}
