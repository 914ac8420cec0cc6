// The embedded resource catalogue: every file decodes to the format, size and frame layout its users rely on.
#include "BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
    // Compared with == on doubles below, which works because 44100 has an exact binary form.
    constexpr double catalogueSampleRate = 44100.0;

    // One embedded WAV and what its header must say. The data pointer refers to bytes compiled
    // into the binary, so nothing here is owned or freed.
    struct AudioCase
    {
        const char* name;
        const char* data;
        int size;
        int channels;
        int frames;
    };

    // The order matters: the unit impulse test takes element 5, the one mono row. The size is
    // written out, so a surplus row fails to compile, while a missing one would leave a zeroed row
    // with null pointers at the end.
    const std::array<AudioCase, 21> audioCases { {
        { "lowband_ir_00_wav", BinaryData::lowband_ir_00_wav, BinaryData::lowband_ir_00_wavSize, 2, 4768 },
        { "lowband_ir_01_wav", BinaryData::lowband_ir_01_wav, BinaryData::lowband_ir_01_wavSize, 2, 4613 },
        { "lowband_ir_02_wav", BinaryData::lowband_ir_02_wav, BinaryData::lowband_ir_02_wavSize, 2, 5111 },
        { "lowband_ir_03_wav", BinaryData::lowband_ir_03_wav, BinaryData::lowband_ir_03_wavSize, 2, 5587 },
        { "lowband_ir_04_wav", BinaryData::lowband_ir_04_wav, BinaryData::lowband_ir_04_wavSize, 2, 5968 },
        { "unit_impulse_wav", BinaryData::unit_impulse_wav, BinaryData::unit_impulse_wavSize, 1, 44100 },
        { "lowband_ir_06_wav", BinaryData::lowband_ir_06_wav, BinaryData::lowband_ir_06_wavSize, 2, 6601 },
        { "lowband_ir_07_wav", BinaryData::lowband_ir_07_wav, BinaryData::lowband_ir_07_wavSize, 2, 6781 },
        { "lowband_ir_08_wav", BinaryData::lowband_ir_08_wav, BinaryData::lowband_ir_08_wavSize, 2, 6897 },
        { "lowband_ir_09_wav", BinaryData::lowband_ir_09_wav, BinaryData::lowband_ir_09_wavSize, 2, 6940 },
        { "lowband_ir_10_wav", BinaryData::lowband_ir_10_wav, BinaryData::lowband_ir_10_wavSize, 2, 6978 },
        { "highband_ir_00_wav", BinaryData::highband_ir_00_wav, BinaryData::highband_ir_00_wavSize, 2, 7173 },
        { "highband_ir_01_wav", BinaryData::highband_ir_01_wav, BinaryData::highband_ir_01_wavSize, 2, 7275 },
        { "highband_ir_02_wav", BinaryData::highband_ir_02_wav, BinaryData::highband_ir_02_wavSize, 2, 7377 },
        { "highband_ir_03_wav", BinaryData::highband_ir_03_wav, BinaryData::highband_ir_03_wavSize, 2, 7223 },
        { "highband_ir_04_wav", BinaryData::highband_ir_04_wav, BinaryData::highband_ir_04_wavSize, 2, 7325 },
        { "highband_ir_06_wav", BinaryData::highband_ir_06_wav, BinaryData::highband_ir_06_wavSize, 2, 7322 },
        { "highband_ir_07_wav", BinaryData::highband_ir_07_wav, BinaryData::highband_ir_07_wavSize, 2, 7221 },
        { "highband_ir_08_wav", BinaryData::highband_ir_08_wav, BinaryData::highband_ir_08_wavSize, 2, 7375 },
        { "highband_ir_09_wav", BinaryData::highband_ir_09_wav, BinaryData::highband_ir_09_wavSize, 2, 7273 },
        { "highband_ir_10_wav", BinaryData::highband_ir_10_wav, BinaryData::highband_ir_10_wavSize, 2, 7427 },
    } };

    // Holds no size, because the parser finds the end of the text by its terminating zero.
    struct ModelCase
    {
        const char* name;
        const char* text;
    };

    const std::array<ModelCase, 3> modelCases { {
        { "test1_json", BinaryData::test1_json },
        { "test2_json", BinaryData::test2_json },
        { "test3_json", BinaryData::test3_json },
    } };

    /** One row of the network topology every embedded model document shares. */
    struct LayerShape
    {
        const char* type;
        const char* activation;
        // The kernel's row count; outputs is the length of each row and also the number of biases.
        int inputs;
        int outputs;
        int dilation; // 0: a dense layer, which has no kernel size or dilation
    };

    // Each row takes as many inputs as the row before it gives: 1 to 24, three times 24 to 24,
    // then 24 to 1. Changing one width means changing its neighbour too.
    const std::array<LayerShape, 5> sharedTopology { {
        { "conv1d", "relu", 1, 24, 1 },
        { "conv1d", "relu", 24, 24, 10 },
        { "conv1d", "relu", 24, 24, 100 },
        { "conv1d", "relu", 24, 24, 1000 },
        { "dense", "", 24, 1, 0 },
    } };

    // Expected layout of one picture. Frames are stacked top to bottom, so the width is that of
    // one frame and the height is frames times frameHeight: 129 frames of 180 make 23220 pixels.
    struct ImageCase
    {
        const char* name;
        const char* data;
        int size;
        int frameWidth;
        int frameHeight;
        int frames;
        bool transparentAroundControl; // a film strip or picture drawn over the background art
    };

    const std::array<ImageCase, 11> imageCases { {
        { "background_png", BinaryData::background_png, BinaryData::background_pngSize, 600, 670, 1, false },
        { "highband_knob_png", BinaryData::highband_knob_png, BinaryData::highband_knob_pngSize, 180, 180, 129, true },
        { "lowband_knob_png", BinaryData::lowband_knob_png, BinaryData::lowband_knob_pngSize, 180, 180, 129, true },
        { "predrive_knob_png", BinaryData::predrive_knob_png, BinaryData::predrive_knob_pngSize, 90, 90, 129, true },
        { "postgain_knob_png", BinaryData::postgain_knob_png, BinaryData::postgain_knob_pngSize, 90, 90, 129, true },
        { "drivetype_switch_png", BinaryData::drivetype_switch_png, BinaryData::drivetype_switch_pngSize, 90, 90, 3, true },
        { "save_button_png", BinaryData::save_button_png, BinaryData::save_button_pngSize, 60, 60, 2, true },
        { "delete_button_png", BinaryData::delete_button_png, BinaryData::delete_button_pngSize, 60, 60, 2, true },
        { "previous_button_png", BinaryData::previous_button_png, BinaryData::previous_button_pngSize, 60, 60, 2, true },
        { "next_button_png", BinaryData::next_button_png, BinaryData::next_button_pngSize, 60, 60, 2, true },
        { "power_lamp_png", BinaryData::power_lamp_png, BinaryData::power_lamp_pngSize, 30, 30, 2, true },
    } };

    // Opens a row's bytes without copying them (the stream's false), so they must outlive the
    // reader, as embedded data does. The reader owns the stream once it is made; the final true
    // has the stream deleted when the bytes are not a WAV, and the result is then null.
    std::unique_ptr<juce::AudioFormatReader> readerFor (const AudioCase& wav)
    {
        juce::WavAudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (
            format.createReaderFor (new juce::MemoryInputStream (wav.data, (size_t) wav.size, false), true));
    }

    // Reads a whole file into a buffer shaped by its own header, not by the table. The row must be
    // one that opens, since the reader is used without a null check.
    juce::AudioBuffer<float> decode (const AudioCase& wav)
    {
        auto reader = readerFor (wav);
        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Fills from frame 0 of both file and buffer; the two flags ask for the left and right
        // channels. The 24-bit integers arrive as floats scaled to the range -1 to 1.
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        return samples;
    }
}

// Checks the headers only; no samples are decoded here.
TEST (ResourceCatalogueTest, EveryImpulseResponseDecodesToItsChannelsAndFramesAt44100)
{
    for (const auto& wav : audioCases)
    {
        // All rows run through the same lines, so the trace is what tells which file a failure
        // belongs to.
        SCOPED_TRACE (wav.name);
        const auto reader = readerFor (wav);
        // Ends the test at the first file that does not open, as the checks below dereference the
        // reader.
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, (unsigned int) wav.channels);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) wav.frames);
        EXPECT_EQ (reader->sampleRate, catalogueSampleRate);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_FALSE (reader->usesFloatingPointData);
    }
}

// Decodes each two-channel file and compares left with right, sample by sample and without a
// tolerance.
TEST (ResourceCatalogueTest, StereoImpulseResponsesCarryTheSameResponseInBothChannels)
{
    for (const auto& wav : audioCases)
    {
        // The mono unit impulse has no channel 1 to compare.
        if (wav.channels != 2)
            continue;

        SCOPED_TRACE (wav.name);
        const auto samples = decode (wav);
        // Counted first and checked once, so a file with unlike channels gives one failure with a
        // number and not thousands of them.
        int differing = 0;

        for (int i = 0; i < samples.getNumSamples(); ++i)
            differing += samples.getSample (0, i) != samples.getSample (1, i) ? 1 : 0;

        EXPECT_EQ (differing, 0);
        // Two silent channels would also be equal, so the peak must be above zero.
        EXPECT_GT (samples.getMagnitude (0, 0, samples.getNumSamples()), 0.0f);
    }
}

// Frame 0 is checked with a tolerance, the remaining 44099 frames against exact zero.
TEST (ResourceCatalogueTest, UnitImpulseHasOneNonZeroSampleAtFrameZero)
{
    const auto& unit = audioCases[5];
    // Guards the fixed index: if the table is reordered, the test stops here and does not judge
    // another file.
    ASSERT_STREQ (unit.name, "unit_impulse_wav");
    const auto samples = decode (unit);

    // 8388607 is 1 - 2^-23 of full scale; JUCE's 24-bit conversion lands within 2e-7 of 1 whichever path it takes.
    EXPECT_NEAR (samples.getSample (0, 0), 1.0f, 1.0e-6f);

    // An integer zero converts to exactly 0.0f, so even one stray lowest bit is counted.
    int nonZeroAfterFirst = 0;
    for (int i = 1; i < samples.getNumSamples(); ++i)
        nonZeroAfterFirst += samples.getSample (0, i) != 0.0f ? 1 : 0;

    EXPECT_EQ (nonZeroAfterFirst, 0);
}

// Walks each document layer by layer against sharedTopology, down to the kernel dimensions and the
// type of each weight. The weight values themselves are not compared.
TEST (ResourceCatalogueTest, EveryModelDocumentParsesWithTheSharedTopology)
{
    for (const auto& model : modelCases)
    {
        SCOPED_TRACE (model.name);
        // Parsed as the drive model selector parses it: the NUL-terminated embedded text.
        const auto document = nlohmann::json::parse (model.text);

        // The document is const, and operator[] on a const JSON object must not be given an absent
        // key, so its presence is checked first.
        ASSERT_TRUE (document.contains ("in_shape"));
        EXPECT_EQ (document["in_shape"], nlohmann::json::parse ("[null, null, 1]"));
        const auto& layers = document["layers"];
        // Must be fatal: the loop indexes layers by the table's size.
        ASSERT_EQ (layers.size(), sharedTopology.size());

        for (size_t i = 0; i < sharedTopology.size(); ++i)
        {
            SCOPED_TRACE ("layer " + std::to_string (i + 1));
            const auto& expected = sharedTopology[i];
            const auto& layer = layers[i];
            EXPECT_EQ (layer["type"], expected.type);
            EXPECT_EQ (layer["activation"], expected.activation);
            // The list becomes a JSON array, for example [null, null, 24] for the first layer.
            EXPECT_EQ (layer["shape"], (nlohmann::json { nullptr, nullptr, expected.outputs }));

            // A pair: the kernel first, then the biases, one for each output.
            const auto& weights = layer["weights"];
            ASSERT_EQ (weights.size(), 2u);
            // A copy, not a reference, because the convolution branch replaces it with its own
            // first element.
            auto kernel = weights[0];

            if (expected.dilation != 0)
            {
                EXPECT_EQ (layer["kernel_size"], nlohmann::json::array ({ 1 }));
                EXPECT_EQ (layer["dilation"], nlohmann::json::array ({ expected.dilation }));
                // A convolution kernel has an extra outer dimension as long as the kernel size,
                // here 1. Taking it off leaves inputs by outputs, as in a dense layer: the second
                // layer goes from 1 x 24 x 24 to 24 x 24, and the dense one is 24 x 1 from the
                // start.
                ASSERT_EQ (kernel.size(), 1u);
                kernel = kernel[0];
            }
            else
            {
                EXPECT_FALSE (layer.contains ("kernel_size"));
                EXPECT_FALSE (layer.contains ("dilation"));
            }

            ASSERT_EQ (kernel.size(), (size_t) expected.inputs);
            for (const auto& row : kernel)
            {
                ASSERT_EQ (row.size(), (size_t) expected.outputs);
                // A weight written as an integer, such as 0 where 0.0 is meant, fails this check.
                for (const auto& value : row)
                    EXPECT_TRUE (value.is_number_float());
            }

            EXPECT_EQ (weights[1].size(), (size_t) expected.outputs);
        }

        EXPECT_EQ (document["in_shape"].back(), 1);
        EXPECT_EQ (layers.back()["shape"].back(), 1);
    }
}

// Decodes each picture, then checks its size, alpha channel and two opposite corners of its first
// and last frames.
TEST (ResourceCatalogueTest, EveryImageDecodesToItsPixelSizeAndFrameLayout)
{
    for (const auto& picture : imageCases)
    {
        SCOPED_TRACE (picture.name);
        // JUCE chooses the decoder from the bytes themselves; data it cannot decode gives an
        // invalid image.
        const auto image = juce::ImageFileFormat::loadFrom (picture.data, (size_t) picture.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), picture.frameWidth);
        EXPECT_EQ (image.getHeight(), picture.frames * picture.frameHeight);
        // Holds for the background too, although its sampled corners must be opaque.
        EXPECT_TRUE (image.hasAlphaChannel());

        // Strips show the background through their corners; the background itself is opaque everywhere.
        const juce::uint8 cornerAlpha = picture.transparentAroundControl ? 0 : 255;
        // With a single frame both passes look at frame 0. For the three-frame switch they look at
        // 0 and 2, whose tops are at 0 and 180.
        for (const int frame : { 0, picture.frames - 1 })
        {
            const int top = frame * picture.frameHeight;
            EXPECT_EQ (image.getPixelAt (0, top).getAlpha(), cornerAlpha) << "frame " << frame;
            EXPECT_EQ (image.getPixelAt (picture.frameWidth - 1, top + picture.frameHeight - 1).getAlpha(),
                       cornerAlpha)
                << "frame " << frame;
        }
    }
}

// Loads the font from memory and follows sample characters from text to glyph to outline.
TEST (ResourceCatalogueTest, PresetFontLoadsAsBasicSansSerif7WithLatin1Glyphs)
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::preset_font_ttf,
                                                                  (size_t) BinaryData::preset_font_ttfSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Basic Sans Serif 7");
    EXPECT_EQ (typeface->getStyle(), "Regular");

    // A preset name may use any printable ASCII or Latin-1 letter; each must have an outline of its own.
    for (const auto* text : { "A", "z", "0", "\xc3\xa9", "\xc3\x9f" })
    {
        SCOPED_TRACE (text);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // Decoded as UTF-8, so the two-byte samples count as one character and must give one glyph
        // each.
        typeface->getGlyphPositions (juce::String::fromUTF8 (text), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);

        juce::Path outline;
        // Both checks are needed, since an outline that is found may still be empty and draw
        // nothing.
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.isEmpty());
    }
}
