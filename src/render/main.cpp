// dirazozu2-render: runs the plug-in's processor offline over an audio file, or over built-in demo material.
#include <juce_audio_formats/juce_audio_formats.h>

#include "core/PluginProcessor.h"
#include "render/DemoSignal.h"
#include "render/OfflineRenderer.h"

#include <iostream>

namespace
{
    constexpr int defaultBlockSize = 512;
    constexpr double demoSampleRate = 44100.0;

    // The demo shows the drive: the stage on, the medium network, a little lift at both ends of the spectrum.
    const std::pair<const char*, const char*> demoSettings[] {
        { "poweR power", "0" }, { "drivetype", "5" }, { "predrive", "-12" },
        { "highband", "3" },    { "lowband", "2" },   { "postgain", "-3" },
    };

    void printUsage()
    {
        std::cout <<
            "Usage: dirazozu2-render [options] [input.wav|input.aiff]\n"
            "\n"
            "Runs the DirazozU2 processor over the input file at the file's own sample rate and writes a WAV.\n"
            "Without an input file it renders built-in demo material with the drive switched on.\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE      output WAV (default: <input>-dirazozu2.wav, or dirazozu2-demo.wav)\n"
            "  -s, --set ID=VALUE     set a parameter by ID before rendering; may be repeated\n"
            "                         (IDs: highband lowband predrive postgain drivetype \"poweR power\")\n"
            "  -b, --block-size N     samples per processing block (default 512)\n"
            "      --float            write 32-bit float instead of 24-bit integer\n"
            "  -h, --help             show this text\n";
    }

    int fail (const juce::String& message)
    {
        std::cerr << "dirazozu2-render: " << message << std::endl;
        return 1;
    }

    struct Options
    {
        juce::File input, output;
        juce::StringPairArray settings;
        juce::StringArray settingOrder;
        int blockSize = defaultBlockSize;
        bool floatOutput = false;
        bool help = false;
    };

    juce::String parseArguments (const juce::StringArray& args, Options& options)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto needsValue = [&] (juce::String& value) -> bool
            {
                if (i + 1 >= args.size())
                    return false;
                value = args[++i];
                return true;
            };
            juce::String value;

            if (arg == "-h" || arg == "--help")
                options.help = true;
            else if (arg == "--float")
                options.floatOutput = true;
            else if (arg == "-o" || arg == "--output")
            {
                if (! needsValue (value)) return arg + " needs a file name";
                options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            }
            else if (arg == "-s" || arg == "--set")
            {
                if (! needsValue (value) || ! value.contains ("="))
                    return arg + " needs ID=VALUE, for example --set predrive=-20";
                const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                options.settingOrder.add (id);
                options.settings.set (id, value.fromFirstOccurrenceOf ("=", false, false));
            }
            else if (arg == "-b" || arg == "--block-size")
            {
                if (! needsValue (value) || ! value.containsOnly ("0123456789") || value.getIntValue() < 1
                    || value.getIntValue() > 65536)
                    return arg + " needs a whole number of samples from 1 to 65536";
                options.blockSize = value.getIntValue();
            }
            else if (arg.startsWith ("-"))
                return "unknown option " + arg + " (see --help)";
            else if (options.input != juce::File())
                return "only one input file can be given";
            else
                options.input = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        }

        return {};
    }

    bool readInput (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "input file " + file.getFullPathName().quoted() + " does not exist";
            return false;
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            error = "cannot read " + file.getFullPathName().quoted() + " as WAV or AIFF audio";
            return false;
        }

        if (reader->numChannels < 1 || reader->numChannels > 2)
        {
            error = "the input has " + juce::String (reader->numChannels) + " channels; mono or stereo is needed";
            return false;
        }

        if (reader->lengthInSamples > std::numeric_limits<int>::max())
        {
            error = "the input is too long to render in one piece";
            return false;
        }

        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        sampleRate = reader->sampleRate;
        return true;
    }

    bool writeOutput (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat,
                      juce::String& error)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName().quoted();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              asFloat ? 32 : 24, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + file.getFullPathName().quoted();
            return false;
        }

        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "writing " + file.getFullPathName().quoted() + " failed";
            return false;
        }

        return true;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;

    if (const auto error = parseArguments (args, options); error.isNotEmpty())
        return fail (error);

    if (options.help)
    {
        printUsage();
        return 0;
    }

    const auto demo = options.input == juce::File();
    juce::AudioBuffer<float> input;
    double sampleRate = demoSampleRate;

    if (demo)
        input = DemoSignal::make (sampleRate);
    else if (juce::String error; ! readInput (options.input, input, sampleRate, error))
        return fail (error);

    RavazazidAudioProcessor processor;
    OfflineRenderer renderer (processor);
    juce::StringArray notes;

    if (demo)
        for (const auto& [id, value] : demoSettings)
            renderer.setParameter (id, value, notes);

    for (const auto& id : options.settingOrder)
        if (const auto error = renderer.setParameter (id, options.settings[id], notes); error.isNotEmpty())
            return fail (error);

    for (const auto& note : notes)
        std::cerr << "dirazozu2-render: " << note << std::endl;

    if (options.output == juce::File())
        options.output = demo ? juce::File::getCurrentWorkingDirectory().getChildFile ("dirazozu2-demo.wav")
                              : options.input.getSiblingFile (options.input.getFileNameWithoutExtension()
                                                              + "-dirazozu2.wav");

    // Progress only for material long enough to wait for.
    const auto showProgress = input.getNumSamples() > sampleRate * 30.0;
    int lastPercent = -1;
    const auto output = renderer.render (input, sampleRate, options.blockSize, [&] (double done)
    {
        const auto percent = (int) (done * 100.0);
        if (showProgress && percent / 10 != lastPercent / 10)
            std::cerr << "\rrendering: " << percent << "%" << (percent == 100 ? "\n" : "") << std::flush;
        lastPercent = percent;
    });

    if (juce::String error; ! writeOutput (options.output, output, sampleRate, options.floatOutput, error))
        return fail (error);

    if (demo)
    {
        std::cout << "Rendered the demo with";
        for (const auto& [id, value] : demoSettings)
            std::cout << " " << id << "=" << value;
        std::cout << "\n";
    }

    std::cout << "Wrote " << options.output.getFullPathName() << std::endl;
    return 0;
}
