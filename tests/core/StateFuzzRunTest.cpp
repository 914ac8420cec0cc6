// A short, repeatable randomised run over the committed seed blocks: mutated states restored as host blocks and
// as preset files must be refused without a trace or accepted as well-formed trees (the long run is tests/fuzz).
#include "BuildPaths.h"
#include "StateRestoreCheck.h"

#include "core/StateReader.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The seeds sit in the source tree; __FILE__ cannot find them, as it is relative to whichever folder the
    // generator compiles in when ccache rewrites paths.
    juce::File seedFolder()
    {
        return juce::File (DIRAZOZU2_SOURCE_DIR).getChildFile ("tests/data/state-corpus");
    }

    std::vector<juce::MemoryBlock> loadSeeds()
    {
        std::vector<juce::MemoryBlock> seeds;
        for (const auto& entry : juce::RangedDirectoryIterator (seedFolder(), false, "*.state"))
        {
            juce::MemoryBlock block;
            entry.getFile().loadFileAsData (block);
            seeds.push_back (block);
        }
        return seeds;
    }

    // Values that sit on the edges of the format's counts and sizes.
    constexpr juce::uint8 interestingBytes[] { 0x00, 0x01, 0x02, 0x04, 0x05, 0x07, 0x08, 0x09, 0x7f, 0x80, 0x81, 0xff };

    juce::MemoryBlock mutate (const juce::MemoryBlock& seed, const std::vector<juce::MemoryBlock>& seeds, juce::Random& random)
    {
        std::vector<juce::uint8> bytes (static_cast<const juce::uint8*> (seed.getData()),
                                        static_cast<const juce::uint8*> (seed.getData()) + seed.getSize());

        for (int step = 1 + random.nextInt (3); --step >= 0;)
        {
            const auto size = (int) bytes.size();
            const auto at = size > 0 ? random.nextInt (size) : 0;

            switch (random.nextInt (7))
            {
                case 0: if (size > 0) bytes[(size_t) at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                case 1: if (size > 0) bytes[(size_t) at] = interestingBytes[random.nextInt ((int) std::size (interestingBytes))]; break;
                case 2: bytes.insert (bytes.begin() + at, (juce::uint8) random.nextInt (256)); break;
                case 3: if (size > 0) bytes.erase (bytes.begin() + at, bytes.begin() + juce::jmin (size, at + 1 + random.nextInt (8))); break;
                case 4: bytes.resize ((size_t) random.nextInt (size + 1)); break;
                case 5:
                {
                    const auto length = juce::jmin (size - at, 1 + random.nextInt (16));
                    std::vector<juce::uint8> copy (bytes.begin() + at, bytes.begin() + at + length);
                    bytes.insert (bytes.begin() + random.nextInt (size + 1), copy.begin(), copy.end());
                    break;
                }
                default:
                {
                    const auto& other = seeds[(size_t) random.nextInt ((int) seeds.size())];
                    const auto* otherBytes = static_cast<const juce::uint8*> (other.getData());
                    const auto from = random.nextInt ((int) other.getSize());
                    bytes.resize ((size_t) at);
                    bytes.insert (bytes.end(), otherBytes + from, otherBytes + other.getSize());
                    break;
                }
            }
        }

        return { bytes.data(), bytes.size() };
    }
}

TEST (StateFuzzRunTest, TheSeedsAreThereAndTheFreshOneIsAFreshProcessorsState)
{
    const PresetTestSupport::ScopedHome home;
    const auto seeds = loadSeeds();
    ASSERT_GE (seeds.size(), 11u) << seedFolder().getFullPathName();

    // Written by the seed script from the format's description, not by JUCE.
    juce::MemoryBlock fresh;
    ASSERT_TRUE (seedFolder().getChildFile ("fresh.state").loadFileAsData (fresh));
    RavazazidAudioProcessor p;
    EXPECT_EQ (PresetTestSupport::PresetFixture::stateOf (p), fresh);
}

TEST (StateFuzzRunTest, MutatedStatesAreRefusedWithoutATraceOrAcceptedWhole)
{
    const PresetTestSupport::ScopedHome home;
    const auto seeds = loadSeeds();
    ASSERT_FALSE (seeds.empty()) << seedFolder().getFullPathName();

    RavazazidAudioProcessor p;
    StateRestoreCheck check (p, home.getFolder());

    // Fixed seed: a failure here is a failure on every run, with the input printed.
    juce::Random random (0x5eed2026);
    constexpr int inputs = 4000;
    int accepted = 0;

    for (int i = 0; i < inputs; ++i)
    {
        const auto input = i < (int) seeds.size() ? seeds[(size_t) i]
                                                  : mutate (seeds[(size_t) random.nextInt ((int) seeds.size())], seeds, random);
        const auto asPreset = i % 8 == 0;
        const auto broken = asPreset ? check.loadAsPreset (input.getData(), input.getSize())
                                     : check.restore (input.getData(), input.getSize());
        ASSERT_EQ (broken, "") << "input " << i << (asPreset ? " as a preset: " : ": ") << input.toBase64Encoding();

        if (StateReader::read (input.getData(), input.getSize()).isValid())
            ++accepted;
    }

    // Both sides of the reader must have been exercised for the run to mean anything.
    EXPECT_GT (accepted, inputs / 100);
    EXPECT_LT (accepted, inputs - inputs / 100);
}
