// The processor: parameter set, host-facing answers, gain staging, high-pass, channel handling.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "support/AllocationTracker.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 44100.0;
    // The 0.05 s ramp in samples at the test rate. The sum with 7500 below gives 9705, so a buffer
    // checked from settledAfter must be longer than that or its loop compares nothing.
    constexpr int rampSamples = 2205; // floor (0.05 s x 44100 Hz)
    // After the level and blend ramps and the tail of the longest band response (7427 frames).
    constexpr int settledAfter = rampSamples + 7500;

    // Levels at or below -100 dB count as silence and give exactly 0; above that, -36 dB gives
    // 10^(-1.8), about 0.0158.
    float dbToGain (double db) { return db > -100.0 ? std::pow (10.0f, (float) db * 0.05f) : 0.0f; }

    // Takes the value in real units and converts it, because the host-facing setter expects 0 to
    // 1: a post gain of 0 dB in -24 to 24 is sent as 0.5. The fatal assertion leaves this helper,
    // not the calling test, and needs the helper to return void.
    void setParameter (RavazazidAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Fills every channel with the same wave, starting at phase 0. The frequency is relative to
    // the fixed test rate, so a test that runs at another rate must scale it first.
    juce::AudioBuffer<float> sine (int channels, int length, double frequency, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        return b;
    }

    // Runs the processor over a copy of input, block by block, as a host would.
    juce::AudioBuffer<float> render (RavazazidAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
    {
        // Processing happens in place, so the work is done on a copy and the caller can still
        // compare against its untouched input.
        juce::AudioBuffer<float> out (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            // The view points into out's memory instead of copying it, which is how each block's
            // result ends up in out. The last block is cut to what remains: 176400 samples in
            // blocks of 512 end with one of 272.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start,
                                           juce::jmin (blockSize, out.getNumSamples() - start));
            p.processBlock (view, midi);
        }
        return out;
    }

    void prepare (RavazazidAudioProcessor& p, int blockSize, double sampleRate = rate)
    {
        // Stores the rate and block size in the base class before the processor prepares itself,
        // in the order a host wrapper does it. Calling prepareToPlay alone would leave
        // getSampleRate and getBlockSize at their old values.
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
    }

    // The 20 Hz first-order high-pass written out from its design equations, independent of JUCE's filter.
    std::vector<float> referenceHighPass (const float* x, int n, double sampleRate)
    {
        // The constant is 20 times pi, so k is the prewarped 20 Hz corner. At 44100 Hz k is about
        // 0.001425, which makes b0 about 0.99858 and a1 about -0.99715. b1 is the exact negative
        // of b0, so a constant input dies away to zero.
        const auto k = std::tan (62.831856f / (float) sampleRate);
        const auto b0 = 1.0f / (k + 1.0f), b1 = -1.0f / (k + 1.0f), a1 = (k - 1.0f) / (k + 1.0f);
        std::vector<float> y ((size_t) n);
        // The history starts at zero, as in a freshly prepared filter; the results can be compared
        // only with a processor that was prepared just before its render.
        float x1 = 0.0f, y1 = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            y[(size_t) i] = b0 * x[i] + b1 * x1 - a1 * y1;
            x1 = x[i];
            y1 = y[(size_t) i];
        }
        return y;
    }

    double rmsOver (const juce::AudioBuffer<float>& b, int channel, int start)
    {
        // Measures from start to the end of the buffer, so start has to lie inside it. The tests
        // use it to leave the fade-in out of the level.
        return b.getRMSLevel (channel, start, b.getNumSamples() - start);
    }
}

TEST (ParameterSetTest, SixParametersInTableOrderWithTheirExactDefinitions)
{
    // One expected parameter per row, in the order the host sees them. The interval of the bool
    // row is not compared.
    struct Row { const char* id; const char* name; const char* label; float min, max, interval, def; bool isBool; };
    const Row table[] {
        { "highband", "HiBand", "HighBand", -15, 15, 0.001f, 0, false },
        { "lowband", "LoBand", "LowBand", -15, 15, 0.001f, 0, false },
        { "predrive", "PreAmp", "PreDrive", -48, 15, 0.001f, -36, false },
        { "postgain", "Post Gain", "PostGain", -24, 24, 0.1f, 0, false },
        { "drivetype", "Drive Switch", "DriveType", 4, 6, 1, 4, false },
        { "poweR power", "Main Power", "poweR Power", 0, 1, 1, 1, true },
    };

    RavazazidAudioProcessor p;
    const auto& parameters = p.getParameters();
    // Fatal, because the loop below indexes six entries and would read past the end of a shorter
    // list.
    ASSERT_EQ (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        const auto& row = table[i];
        // The host-facing list holds base-class pointers; the ID and the range are reachable only
        // through the ranged type.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, row.isBool);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        if (! row.isBool)
            EXPECT_FLOAT_EQ (range.interval, row.interval);

        // Exactly: a band at 0 dB must select its flat response alone.
        EXPECT_EQ (p.getValueTreeState().getRawParameterValue (row.id)->load(), row.def);
    }

    // This type name is the first text in a saved state, so changing it changes the bytes of every
    // session saved afterwards.
    EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "Dirazozu2");
}

TEST (ParameterSetTest, DriveTypeAutomationOnlyEverYieldsFourFiveOrSix)
{
    RavazazidAudioProcessor p;
    auto* driveType = p.getValueTreeState().getParameter (ParameterIds::driveType);
    auto* raw = p.getValueTreeState().getRawParameterValue (ParameterIds::driveType);

    // Sweeps the host's whole 0 to 1 span in 1001 steps. The range maps 0.2 to 4.4 and 0.8 to 5.6,
    // which lie nearest to 4 and 6. Between those two points the test demands a whole drive type
    // but leaves open where one changes to the next.
    for (int step = 0; step <= 1000; ++step)
    {
        const auto normalised = (float) step / 1000.0f;
        driveType->setValueNotifyingHost (normalised);
        const auto value = raw->load();
        ASSERT_TRUE (value == 4.0f || value == 5.0f || value == 6.0f) << normalised << " gave " << value;

        if (normalised < 0.2f) EXPECT_EQ (value, 4.0f);
        if (normalised > 0.8f) EXPECT_EQ (value, 6.0f);
    }
}

TEST (HostIdentityTest, AnswersTheHostsQuestions)
{
    RavazazidAudioProcessor p;
    EXPECT_EQ (p.getName(), "DirazozU2");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsMPE());
    // The high-pass and the band responses do ring on after the input stops, but the host is told
    // there is no tail. This pins the reported figure, not the measured one.
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_TRUE (p.hasEditor());

    // Fatal, since the checks below dereference bus 0 in each direction and would crash without
    // it.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
}

TEST (HostIdentityTest, OneUnnamedProgramThatNothingChanges)
{
    RavazazidAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    // An index outside the single program gives the same empty name instead of failing.
    EXPECT_EQ (p.getProgramName (5), "");

    // Selecting a program that doesn't exist and renaming the one that does must both leave no
    // trace.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
}

TEST (HostIdentityTest, ProgramIsNamedDefaultWhenRunningAsVST3)
{
    // The wrapper type is fixed at construction; make a processor the way the VST3 wrapper does.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    RavazazidAudioProcessor asVst3;
    // The type is a static setting read by the next constructor, so it is put back at once.
    // Otherwise processors created later on this thread would also take themselves for VST3 and
    // report another program name.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (asVst3.getProgramName (0), "Default");
}

TEST (HostIdentityTest, AcceptsMonoStereoAndMonoToStereoOnly)
{
    using Set = juce::AudioChannelSet;
    // An input and output layout with the expected answer. The accepted ones have one or two
    // channels each way and never fewer outputs than inputs; a disabled bus on either side is
    // refused.
    struct Case { Set in, out; bool accepted; };
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    // One processor serves all cases because asking about a layout does not apply it.
    RavazazidAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (GainStagingTest, LevelTargetsFollowPowerDriveAndTrim)
{
    // With power on, the output level is the post gain alone. With power off it is the post gain,
    // minus the pre-drive divided by 1.2, minus 6 for drive type 6, plus 5. A pre-drive of -48
    // gives +40, so the third case is -24 + 40 - 6 + 5 = 15 dB.
    struct Case { float power, preDrive, postGain, driveType; double outputDb; };
    const Case cases[] {
        { 1, -36, 0, 4, 0.0 },      // defaults: the drive stage is skipped
        { 0, -36, 0, 4, 35.0 },     // 0 + 30 + 0 + 5
        { 0, -48, -24, 6, 15.0 },   // -24 + 40 - 6 + 5
        { 1, -48, -24, 6, -24.0 },
        { 0, 15, 24, 5, 16.5 },     // 24 - 12.5 + 0 + 5
    };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps one case's levels from carrying over into the next.
        RavazazidAudioProcessor p;
        prepare (p, 64);
        setParameter (p, ParameterIds::power, c.power);
        setParameter (p, ParameterIds::preDrive, c.preDrive);
        setParameter (p, ParameterIds::postGain, c.postGain);
        setParameter (p, ParameterIds::driveType, c.driveType);

        // Parameters are set after preparing, and a silent block is run before the levels are
        // read. Its 64 samples cover a small part of the 2205-sample ramp, so the values compared
        // below are the ramps' targets and not the levels reached so far.
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        p.processBlock (block, midi);

        // The pre gain is expected to follow the pre-drive with power on as well, even though the
        // drive stage is then skipped.
        EXPECT_FLOAT_EQ (p.getPreGain().getGainLinear(), dbToGain (c.preDrive)) << c.outputDb;
        EXPECT_FLOAT_EQ (p.getOutputGain().getGainLinear(), dbToGain (c.outputDb)) << c.outputDb;
    }
}

TEST (GainStagingTest, FadesInFromSilenceThenPassesAtUnityThroughTheHighPass)
{
    RavazazidAudioProcessor p;
    prepare (p, 256);
    // 16384 samples leave 6679 to compare after settledAfter. The fade-in bound below is twice a
    // linear ramp at the sine's peak: sample 31 may reach at most 32 / 2205, about 0.0145.
    const auto input = sine (2, 16384, 997.0);
    const auto out = render (p, input, 256);

    // The output level ramps up from silence over 2205 samples (the bands glide from their position-0 weights
    // to flat over the same time), so the first samples are nearly silent.
    for (int i = 0; i < 32; ++i)
        ASSERT_LE (std::abs (out.getSample (0, i)), 0.5f * 2.0f * (float) (i + 1) / rampSamples) << "sample " << i;

    // Once the ramps are done and the longest response's tail has passed: the high-passed input at unity gain.
    const auto expectedFilter = referenceHighPass (input.getReadPointer (0), input.getNumSamples(), rate);
    for (int i = settledAfter; i < input.getNumSamples(); ++i)
    {
        // The tolerance lies about 88 dB below the 0.5 peak. It leaves room for rounding in the
        // band responses but not for a wrong level or corner frequency.
        ASSERT_NEAR (out.getSample (0, i), expectedFilter[(size_t) i], 2e-5f) << "sample " << i;
        ASSERT_NEAR (out.getSample (1, i), out.getSample (0, i), 1e-6f);
    }
}

TEST (GainStagingTest, PowerSwitchedOnIgnoresDriveSettings)
{
    const auto input = sine (2, 4096, 440.0);
    std::vector<juce::AudioBuffer<float>> outputs;

    // The first pair holds the default drive settings, so its output is the reference for the
    // other two.
    for (const auto& [preDrive, driveType] : { std::pair { -36.0f, 4.0f }, { 10.0f, 6.0f }, { -48.0f, 5.0f } })
    {
        RavazazidAudioProcessor p;
        prepare (p, 128);
        setParameter (p, ParameterIds::preDrive, preDrive);
        setParameter (p, ParameterIds::driveType, driveType);
        outputs.push_back (render (p, input, 128));
    }

    // Compares from the first sample and for exact equality, so the drive settings may not leak in
    // during the ramps either.
    for (size_t k = 1; k < outputs.size(); ++k)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (outputs[k].getSample (0, i), outputs[0].getSample (0, i));
}

TEST (GainStagingTest, SwitchingPowerOffGlidesToTheDrivePathLevel)
{
    // Power on until settled, then the drive path: -36 dB in, +35 dB out, so a small signal ends 1 dB down.
    RavazazidAudioProcessor p;
    prepare (p, 64);
    // The switch at block 100 falls on sample 6400, well past the first 2205-sample ramp, and 6400
    // more samples follow for the second one. The small amplitude matters: -36 dB takes 0.1 down
    // to about 0.0016, where the drive stage should act almost as a plain gain.
    const auto input = sine (2, 64 * 200, 1000.0, 0.1f);
    auto out = input;
    juce::MidiBuffer midi;

    // Dividing by the input's level over the same 64 samples is needed because a block holds about
    // 1.45 periods, so the input's own level varies from block to block.
    const auto blockLevel = [&] (int b) { return out.getRMSLevel (0, b * 64, 64) / input.getRMSLevel (0, b * 64, 64); };

    for (int b = 0; b < 200; ++b)
    {
        // Changed between two blocks, so block 99 is the last with power on and block 100 the
        // first without.
        if (b == 100)
            setParameter (p, ParameterIds::power, 0.0f);

        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, b * 64, 64);
        p.processBlock (view, midi);
    }

    EXPECT_NEAR (juce::Decibels::gainToDecibels (blockLevel (99)), 0.0, 0.05);
    // Both levels start their 0.05 s ramps at the switch: nothing jumps in the first block.
    EXPECT_LT (juce::Decibels::gainToDecibels (blockLevel (100)), -20.0);
    // -36 dB in and +35 dB out leave -1 dB. The tolerance is wider than for power on because the
    // signal now passes through the drive stage.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (blockLevel (199)), -1.0, 0.3);
}

TEST (HighPassTest, IsAboutThreeDecibelsDownAtTwentyHertzAndFlatAtOneKilohertz)
{
    struct Case { double frequency; double expectedDb; double tolerance; };
    // A first-order high-pass at 20 Hz has the gain f / sqrt (f² + 20²). At 5 Hz that is 5 / 20.6,
    // about 0.243 or -12.3 dB; at 20 Hz it is 0.707 or -3.01 dB.
    const Case cases[] { { 20.0, -3.01, 0.1 }, { 1000.0, 0.0, 0.01 }, { 5.0, -12.3, 0.3 } };

    for (const auto& c : cases)
    {
        RavazazidAudioProcessor p;
        prepare (p, 512);
        const auto length = (int) rate * 4;
        const auto input = sine (2, length, c.frequency);
        const auto out = render (p, input, 512);
        // The measured two seconds hold a whole number of periods at each test frequency, 10 of
        // them at 5 Hz, so the RMS is not skewed by a partial wave.
        const auto start = length / 2; // past the fade-in and the filter's settling
        const auto db = juce::Decibels::gainToDecibels (rmsOver (out, 0, start) / rmsOver (input, 0, start));
        EXPECT_NEAR (db, c.expectedDb, c.tolerance) << c.frequency << " Hz";
    }
}

TEST (HighPassTest, FollowsTheSampleRateOfEachPreparation)
{
    RavazazidAudioProcessor p;
    // The same processor is prepared twice on purpose. Coefficients left over from 44100 Hz would
    // move the corner to about 43.5 Hz at 96000 Hz, and 20 Hz would then come out near -7.6 dB.
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        prepare (p, 256, sampleRate);
        // sine divides by the fixed 44100, so 20 Hz at 96000 is requested as 9.1875 Hz.
        const auto input = sine (2, (int) sampleRate, 20.0 * rate / sampleRate); // 20 Hz at the new rate
        juce::AudioBuffer<float> out (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, juce::jmin (256, out.getNumSamples() - start));
            p.processBlock (view, midi);
        }
        // Measures the second half of a one-second signal, clear of the 0.05 s fade-in and ten
        // whole periods long.
        const auto db = juce::Decibels::gainToDecibels (out.getRMSLevel (0, out.getNumSamples() / 2, out.getNumSamples() / 2)
                                                        / input.getRMSLevel (0, out.getNumSamples() / 2, out.getNumSamples() / 2));
        EXPECT_NEAR (db, -3.01, 0.15) << sampleRate;
    }
}

TEST (ChannelHandlingTest, OutputsWithoutAnInputStartEachBlockCleared)
{
    RavazazidAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be in place before prepare, so that the processor prepares for the
    // channels it will really get.
    ASSERT_TRUE (p.setBusesLayout (layout));
    prepare (p, 128);

    juce::AudioBuffer<float> block (2, 128);
    juce::MidiBuffer midi;
    // 30 blocks make 3840 samples, so the check covers both the fade-in and the time after it.
    for (int n = 0; n < 30; ++n)
    {
        for (int i = 0; i < 128; ++i)
        {
            block.setSample (0, i, 0.25f);
            block.setSample (1, i, 0.9f); // stale data a host left in the output
        }
        p.processBlock (block, midi);
        // Exact zero: even a faint remainder of the 0.9 would mean the spare output was processed
        // or scaled instead of cleared.
        EXPECT_EQ (block.getMagnitude (1, 0, 128), 0.0f) << "block " << n;
        // The high-pass steadily shrinks the constant 0.25, but over this length it does not reach
        // zero. Channel 0 must therefore still carry signal, which shows that clearing stops at
        // the spare output.
        EXPECT_GT (block.getMagnitude (0, 0, 128), 0.0f);
    }
}

TEST (ChannelHandlingTest, MonoLayoutFiltersAndScalesChannelZero)
{
    RavazazidAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (layout));
    // Blocks of 100 also try a size that is not a power of two.
    prepare (p, 100);

    const auto input = sine (1, 16000, 200.0);
    const auto out = render (p, input, 100);
    const auto expected = referenceHighPass (input.getReadPointer (0), 16000, rate);

    for (int i = settledAfter; i < 16000; ++i)
        ASSERT_NEAR (out.getSample (0, i), expected[(size_t) i], 2e-5f);
}

TEST (ChannelHandlingTest, MidiIsAcceptedAndIgnoredAndZeroLengthBlocksPass)
{
    // Two processors with the same history, so any difference in their output comes from the MIDI
    // or from the empty block.
    RavazazidAudioProcessor withMidi, without;
    prepare (withMidi, 64);
    prepare (without, 64);

    juce::MidiBuffer midi, none;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    const auto midiBefore = midi;

    // Goes to one processor only. If an empty block moved a ramp or a filter on, the comparison
    // below would fail.
    juce::AudioBuffer<float> empty (2, 0);
    withMidi.processBlock (empty, midi);

    auto a = sine (2, 64, 300.0), b = a;
    withMidi.processBlock (a, midi);
    without.processBlock (b, none);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));

    // Fatal, because the loop below walks both buffers in step and would run past the end of the
    // copy if events had been added.
    ASSERT_EQ (midi.getNumEvents(), midiBefore.getNumEvents());
    auto it = midiBefore.begin();
    for (const auto event : midi)
    {
        EXPECT_EQ (event.samplePosition, (*it).samplePosition);
        EXPECT_EQ (event.getMessage().getRawDataSize(), (*it).getMessage().getRawDataSize());
        ++it;
    }
}

TEST (RealTimeSafetyTest, BlocksUpToThePreparedSizeNeitherAllocateNorFree)
{
    RavazazidAudioProcessor p;
    constexpr int maxBlock = 512;
    prepare (p, maxBlock);
    // Power off brings the drive stage into the measured path. The change is made before tracking
    // starts, so what the parameter call itself allocates is not counted.
    setParameter (p, ParameterIds::power, 0.0f);

    // The samples and the MIDI space are allocated here, once, so that the loop only wraps
    // existing memory.
    juce::AudioBuffer<float> storage (2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    // Covers the full prepared size, an empty block, a single sample and odd lengths. The full
    // size comes back after shorter blocks, which would expose buffers that are resized to fit
    // each block.
    const int lengths[] { 512, 1, 64, 0, 511, 333, 512, 17 };

    for (const auto length : lengths)
    {
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, 0, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                block.setSample (c, i, 0.3f * std::sin ((float) i * 0.1f));

        // Created after the block is filled, so that just the processing call lies between it and
        // the count read below.
        AllocationTracker tracker;
        p.processBlock (block, midi);
        EXPECT_EQ (tracker.getHeapCalls(), 0) << "block of " << length;
    }
}
