// dirazozu2-render: runs the plug-in's processor offline over audio files, or over built-in demo material.
#include <juce_audio_formats/juce_audio_formats.h>

#include "console/UnicodeCommandLine.h"
#include "core/PluginProcessor.h"
#include "render/DemoSignal.h"
#include "render/OfflineRenderer.h"
#include "render/SignalLevels.h"

#include <iostream>
#include <optional>
#include <vector>

namespace
{
    // Turns a command line into rendered WAV files: the arguments are parsed into Options, output
    // paths are planned and inputs opened as a check, a processor is built and given its settings,
    // and then each input is read, rendered, written and measured. Helpers report trouble as text,
    // either returned or put in an error parameter, and main passes it to fail, which gives exit
    // status 1. Checks come before the first write because files already written stay on disk when
    // a later one fails. With no input file the same path runs once on generated material.
    constexpr int defaultBlockSize = 512;
    constexpr int maxBlockSize = 65536;
    constexpr double demoSampleRate = 44100.0;
    // Shorter material renders before anyone could read a progress line.
    constexpr double progressAfterSeconds = 30.0;

    // The demo shows the drive: the stage on, the medium network driven into its bend on the peaks, a little lift
    // at both ends of the spectrum.
    const std::pair<const char*, const char*> demoSettings[] {
        { "poweR power", "0" }, { "drivetype", "5" }, { "predrive", "6" },
        { "highband", "3" },    { "lowband", "2" },   { "postgain", "-4" },
    };

    void printUsage()
    {
        std::cout <<
            "Usage: dirazozu2-render [options] [input.wav|input.aiff ...]\n"
            "\n"
            "Runs the DirazozU2 processor over each input file at the file's own sample rate and writes a WAV.\n"
            "Without an input file it renders built-in demo material with the drive switched on.\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE      output WAV of a single input (default: <input>-dirazozu2.wav, or\n"
            "                         dirazozu2-demo.wav)\n"
            "  -d, --output-dir DIR   write each input's result as DIR/<input name>.wav\n"
            "  -p, --preset FILE      take every setting from a preset (.rcp) or a saved plug-in state\n"
            "  -s, --set ID=VALUE     set a parameter by ID; may be repeated (IDs: highband lowband predrive\n"
            "                         postgain drivetype \"poweR power\"). Presets and --set apply in the order\n"
            "                         given, so later ones win\n"
            "  -l, --list             list the parameters with their ranges, defaults and the values the\n"
            "                         settings given so far produce, then stop\n"
            "  -b, --block-size N     samples per processing block (default 512)\n"
            "  -q, --quality Q        drive quality, standard or high (oversampled, less aliasing, adds\n"
            "                         latency, which the output is compensated for); overrides presets\n"
            "      --float            write 32-bit float instead of 24-bit integer\n"
            "  -h, --help             show this text\n"
            "\n"
            "Any error ends the program with exit status 1; every input is checked before the first is rendered.\n";
    }

    int fail (const juce::String& message)
    {
        std::cerr << "dirazozu2-render: " << message << std::endl;
        return 1;
    }

    struct Setting
    {
        std::optional<juce::File> stateFile; // a preset, or else one parameter
        juce::String parameterID, value;
    };

    struct Options
    {
        juce::Array<juce::File> inputs;
        // A default-constructed juce::File in either of these means that the option was not given;
        // planOutputs tests for that.
        juce::File output, outputDir;
        std::vector<Setting> settings;
        int blockSize = defaultBlockSize;
        bool floatOutput = false;
        std::optional<bool> highQuality; // the drive quality; otherwise what the settings give
        bool help = false;
        bool list = false;
    };

    juce::File fromWorkingDirectory (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Fills options from left to right and returns an empty string, or a message about the first
    // argument it cannot use. A repeated single-value option keeps its last value, while presets,
    // --set and inputs accumulate. Whether files exist is left to later steps.
    juce::String parseArguments (const juce::StringArray& args, Options& options)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            juce::String value;
            // Moves i on to the option's value, so the loop does not read that value as an
            // argument of its own. arg was bound to the option before the move, so messages still
            // name the option.
            const auto takeValue = [&]() -> bool
            {
                if (i + 1 >= args.size())
                    return false;
                value = args[++i];
                return true;
            };

            if (arg == "-h" || arg == "--help")
                options.help = true;
            else if (arg == "-l" || arg == "--list")
                options.list = true;
            else if (arg == "--float")
                options.floatOutput = true;
            else if (arg == "-o" || arg == "--output")
            {
                if (! takeValue() || value.isEmpty()) return arg + " needs a file name";
                options.output = fromWorkingDirectory (value);
            }
            else if (arg == "-d" || arg == "--output-dir")
            {
                if (! takeValue() || value.isEmpty()) return arg + " needs a folder name";
                options.outputDir = fromWorkingDirectory (value);
            }
            else if (arg == "-p" || arg == "--preset")
            {
                if (! takeValue() || value.isEmpty()) return arg + " needs a preset file";
                options.settings.push_back ({ fromWorkingDirectory (value), {}, {} });
            }
            else if (arg == "-s" || arg == "--set")
            {
                if (! takeValue() || ! value.contains ("="))
                    return arg + " needs ID=VALUE, for example --set predrive=-20";
                // Splits at the first equals sign, so the value may hold others: a=b=c gives the
                // ID a and the value b=c. Only the ID is trimmed, and spaces inside it stay, as
                // "poweR power" needs.
                options.settings.push_back ({ std::nullopt, value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                              value.fromFirstOccurrenceOf ("=", false, false) });
            }
            else if (arg == "-b" || arg == "--block-size")
            {
                // The digit test alone would pass an empty string, hence isEmpty. Six characters
                // at most keep getIntValue from overflowing: 000512 is accepted as 512, 65537
                // fails the range test and 9999999999 fails on its length.
                if (! takeValue() || value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 6
                    || value.getIntValue() < 1 || value.getIntValue() > maxBlockSize)
                    return arg + " needs a whole number of samples from 1 to " + juce::String (maxBlockSize);
                options.blockSize = value.getIntValue();
            }
            else if (arg == "-q" || arg == "--quality")
            {
                if (! takeValue() || (value != "standard" && value != "high"))
                    return arg + " needs standard or high";
                // Kept out of settings so that configure can apply it last, wherever it stands on
                // the command line.
                options.highQuality = value == "high";
            }
            else if (arg.startsWith ("-") && arg != "-")
                return "unknown option " + arg + " (see --help)";
            else if (arg.isEmpty())
                return "an empty input file name was given";
            else
                options.inputs.add (fromWorkingDirectory (arg));
        }

        return {};
    }

    // Returns a reader that has passed the checks, or null with error filled in. main calls it for
    // each input ahead of rendering and drops the reader; readInput calls it again, so a file
    // changed in between is checked once more.
    std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& file,
                                                        juce::String& error)
    {
        const auto name = file.getFullPathName().quoted();

        if (! file.existsAsFile())
        {
            error = "input file " + name + " does not exist";
            return {};
        }

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        // The rate test is a negated range so that NaN fails it too. The length limit is what lets
        // readInput cast the sample count to int, the type juce::AudioBuffer uses for its size.
        if (reader == nullptr)
            error = "cannot read " + name + " as WAV or AIFF audio";
        else if (reader->numChannels < 1 || reader->numChannels > 2)
            error = name + " has " + juce::String (reader->numChannels) + " channels; mono or stereo is needed";
        else if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
            error = name + " has a sample rate of " + juce::String (reader->sampleRate) + " Hz; 8 kHz to 768 kHz is needed";
        else if (reader->lengthInSamples < 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
            error = name + " is too long to render in one piece";
        else
            return reader;

        return {};
    }

    bool readInput (juce::AudioFormatManager& formats, const juce::File& file, juce::AudioBuffer<float>& audio,
                    double& sampleRate, juce::String& error)
    {
        const auto reader = openInput (formats, file, error);

        if (reader == nullptr)
            return false;

        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

        if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        {
            error = "reading " + file.getFullPathName().quoted() + " failed";
            return false;
        }

        sampleRate = reader->sampleRate;
        return true;
    }

    bool writeOutput (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat,
                      juce::String& error)
    {
        const auto name = file.getFullPathName().quoted();

        if (! file.getParentDirectory().createDirectory())
        {
            error = "cannot create the folder of " + name;
            return false;
        }

        // An existing file has to go first: a juce::FileOutputStream opened on one continues at
        // its end, which would put the new WAV after the old data. A folder of that name is
        // refused, not deleted.
        if (file.isDirectory() || (file.exists() && ! file.deleteFile()))
        {
            error = "cannot replace " + name;
            return false;
        }

        auto stream = file.createOutputStream();

        if (stream == nullptr)
        {
            error = "cannot write " + name;
            return false;
        }

        juce::WavAudioFormat wav;
        // JUCE's WAV writer stores 32-bit samples as floating point and 24-bit ones as integers,
        // so the bit depth alone selects the format. On failure it returns null and the stream
        // still belongs to the unique_ptr.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              asFloat ? 32 : 24, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + name;
            return false;
        }

        stream.release(); // the writer owns the stream now

        // Flushing here lets a late write error be reported; the writer's destructor could not
        // return one.
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        {
            error = "writing " + name + " failed";
            return false;
        }

        return true;
    }

    /** Works out every output file, so that a batch fails before its first file rather than halfway. */
    juce::String planOutputs (const Options& options, bool demo, juce::Array<juce::File>& outputs)
    {
        if (options.output != juce::File() && options.outputDir != juce::File())
            return "give either --output or --output-dir, not both";

        if (options.inputs.size() > 1 && options.output != juce::File())
            return "--output names one file, but " + juce::String (options.inputs.size())
                   + " inputs were given; use --output-dir";

        if (options.outputDir.existsAsFile())
            return "output folder " + options.outputDir.getFullPathName().quoted() + " is a file";

        if (demo)
        {
            const juce::String demoName ("dirazozu2-demo.wav");
            outputs.add (options.output != juce::File() ? options.output
                         : options.outputDir != juce::File() ? options.outputDir.getChildFile (demoName)
                                                             : fromWorkingDirectory (demoName));
            return {};
        }

        for (const auto& input : options.inputs)
        {
            // Input /a/song.aiff becomes song.wav in the --output-dir folder, or
            // /a/song-dirazozu2.wav beside the input when neither output option is given.
            const auto stem = input.getFileNameWithoutExtension();
            outputs.add (options.output != juce::File() ? options.output
                         : options.outputDir != juce::File() ? options.outputDir.getChildFile (stem + ".wav")
                                                             : input.getSiblingFile (stem + "-dirazozu2.wav"));
        }

        for (int i = 0; i < outputs.size(); ++i)
        {
            // Compared with the whole list of inputs, because one input's result can land on
            // another: with --output-dir b, a/x.wav is written to b/x.wav, which may itself be an
            // input.
            if (options.inputs.contains (outputs[i]))
                return "the output " + outputs[i].getFullPathName().quoted() + " would overwrite an input";

            // indexOf finds the first equal entry, so a different index means a duplicate.
            // song.wav and song.aiff in one folder both give song-dirazozu2.wav; the second, at
            // index 1, finds 0.
            if (outputs.indexOf (outputs[i]) != i)
                return "two inputs would both be written to " + outputs[i].getFullPathName().quoted();
        }

        return {};
    }

    void printParameters (const OfflineRenderer& renderer)
    {
        const auto column = [] (const juce::String& text, int width) { return text.paddedRight (' ', width) + " "; };
        const auto number = [] (double value)
        {
            // Three decimals are printed first so that the point stops the trimming of zeros:
            // 10.000 becomes "10." and then 10, and 0.500 becomes 0.5.
            return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        };

        std::cout << column ("ID", 13) << column ("name", 12) << column ("minimum", 7) << column ("maximum", 7)
                  << column ("step", 5) << column ("default", 7) << "value\n";

        for (const auto& id : renderer.getParameterIDs())
        {
            const auto& parameter = *renderer.findParameter (id);
            const auto& range = parameter.getNormalisableRange();
            const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());

            std::cout << column (id.quoted(), 13) << column (parameter.getName (64), 12) << column (number (range.start), 7)
                      << column (number (range.end), 7) << column (number (range.interval > 0.0f ? range.interval : 1.0f), 5)
                      << column (number (defaultValue), 7) << number (OfflineRenderer::getPlainValue (parameter)) << "\n";
        }
    }
}

int main (int argc, char* argv[])
{
    const UnicodeCommandLine commandLine (argc, argv);
    // Declared before the formats, readers and processors, so it is destroyed after them and JUCE
    // is up for as long as they live.
    juce::ScopedJuceInitialiser_GUI juce;

    Options options;

    if (const auto error = parseArguments (commandLine.getArguments(), options); error.isNotEmpty())
        return fail (error);

    if (options.help)
    {
        printUsage();
        return 0;
    }

    const auto demo = options.inputs.isEmpty();
    juce::Array<juce::File> outputs;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (! options.list)
    {
        if (const auto error = planOutputs (options, demo, outputs); error.isNotEmpty())
            return fail (error);

        // Open every input before rendering any, so a batch with one bad file writes nothing.
        for (const auto& input : options.inputs)
            if (juce::String error; openInput (formats, input, error) == nullptr)
                return fail (error);
    }

    // Every file gets a processor of its own, as if a host had just loaded the plug-in: a reused one would start
    // the next file from the last one's levels instead of from its ramps.
    const auto configure = [&] (std::unique_ptr<RavazazidAudioProcessor>& processor, juce::StringArray& notes)
    {
        // The model parser prints a summary of each network while the processor is built: not for the console here.
        auto* const consoleOutput = std::cout.rdbuf (nullptr);
        processor = std::make_unique<RavazazidAudioProcessor>();
        // With a null buffer std::cout is in a failed state and discards what it is given. Setting
        // the buffer again also clears that state, so later output appears.
        std::cout.rdbuf (consoleOutput);

        // Used for settings only. They have to stay in the processor, since rendering and listing
        // each make another OfflineRenderer on it.
        OfflineRenderer renderer (*processor);

        // Demo settings go in first so that the user's can replace them: --set postgain=0 wins
        // over the -4 above. --list leaves them out and shows the defaults plus the settings
        // given.
        if (demo && ! options.list)
            for (const auto& [id, value] : demoSettings)
                renderer.setParameter (id, value, notes);

        for (const auto& setting : options.settings)
        {
            // Each entry is either a file or one parameter, and the first error stops the rest.
            // After --set predrive=3 --preset p.rcp, the preset is applied last.
            const auto error = setting.stateFile.has_value() ? renderer.loadState (*setting.stateFile)
                                                             : renderer.setParameter (setting.parameterID, setting.value, notes);
            if (error.isNotEmpty())
                return error;
        }

        // Comes after the settings because a loaded state may set the quality too; without the
        // option that quality stands.
        if (options.highQuality.has_value())
            processor->setDriveQuality (*options.highQuality ? RavazazidAudioProcessor::DriveQuality::high
                                                             : RavazazidAudioProcessor::DriveQuality::standard);

        // Written as a juce::String because the lambda's return type is deduced and must match the
        // return of error above; {} would give it none.
        return juce::String();
    };

    std::unique_ptr<RavazazidAudioProcessor> processor;
    juce::StringArray notes;

    // Builds the processor for --list or the first file, and finds a bad setting before any output
    // exists. Later files repeat the configuration, and their notes are dropped because they were
    // shown here.
    if (const auto error = configure (processor, notes); error.isNotEmpty())
        return fail (error);

    for (const auto& note : notes)
        std::cerr << "dirazozu2-render: " << note << std::endl;

    if (options.list)
    {
        printParameters (OfflineRenderer (*processor));
        return 0;
    }

    if (demo)
    {
        std::cout << "Rendering the demo with";
        for (const auto& [id, value] : demoSettings)
            std::cout << " " << id << "=" << value;
        std::cout << (options.settings.empty() ? "" : ", then the settings given") << "\n";
    }

    for (int index = 0; index < outputs.size(); ++index)
    {
        juce::AudioBuffer<float> input;
        double sampleRate = demoSampleRate;
        const auto name = demo ? juce::String ("demo") : options.inputs[index].getFileName();

        if (demo)
            input = DemoSignal::make (sampleRate);
        else if (juce::String error; ! readInput (formats, options.inputs[index], input, sampleRate, error))
            return fail (error);

        const auto prefix = outputs.size() > 1 ? "[" + juce::String (index + 1) + "/" + juce::String (outputs.size()) + "] "
                                               : juce::String();
        const auto showProgress = input.getNumSamples() > sampleRate * progressAfterSeconds;
        int lastTenth = -1;

        // The settings already applied without error once; a file changed since then still fails cleanly here.
        if (juce::StringArray ignored; index > 0)
            if (const auto error = configure (processor, ignored); error.isNotEmpty())
                return fail (error);

        const auto output = OfflineRenderer (*processor).render (input, sampleRate, options.blockSize, [&] (double done)
        {
            // Truncates to whole tenths: 0.37 gives 3 and prints 30%. A line appears only when the
            // tenth changes, the carriage return overwrites the one before, and 100% ends it with
            // a newline.
            const auto tenth = (int) (done * 10.0);
            if (showProgress && tenth != lastTenth)
                std::cerr << "\r" << prefix << name << ": " << tenth * 10 << "%" << (tenth == 10 ? "\n" : "") << std::flush;
            lastTenth = tenth;
        });

        if (juce::String error; ! writeOutput (outputs[index], output, sampleRate, options.floatOutput, error))
            return fail (error);

        // Measured on the float buffer, not on the written file, so peaks above full scale still
        // show after 24-bit output has been clipped.
        const auto levelsOut = SignalLevels::of (output);
        std::cout << prefix << "Wrote " << outputs[index].getFullPathName() << "\n"
                  << "  in:  " << SignalLevels::of (input).describe() << "\n"
                  << "  out: " << levelsOut.describe() << std::endl;

        // 0 dBFS is a sample of 1.0; a peak of 1.25 gives about 1.9 dB. 24-bit samples cannot hold
        // it, floats can, so --float needs no warning.
        if (! options.floatOutput && levelsOut.getPeakDb() > 0.0)
            std::cerr << "dirazozu2-render: the output of " << name << " peaks above full scale and is clipped in "
                         "24 bits; lower postgain or use --float" << std::endl;
    }

    return 0;
}
