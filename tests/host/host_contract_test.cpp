/*
 * Drives PlosiveProcessor the way a host would and checks what it reports and what comes out:
 * names, buses, latency, MIDI and its behaviour at rates from refused to very high. Latency is
 * checked by signal as well as by number, since noise or an impulse goes through a bypassed
 * processor and the measured delay must equal the reported one. The tests share no state; each
 * builds its own processor, directly or through makeProcessor. Several also read the processor's
 * public fields, such as delayWrite and foundCount, so renaming or re-purposing those touches this
 * code.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace testsupport;

// Counts latency announcements only. JUCE sends audioProcessorChanged for other changes too, such
// as parameter info or the program, so the flag in the details has to be tested before counting.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

// One bus each way. A disabled set still adds a bus, one with no channels, which is how the
// layouts without input or output are expressed.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (HostContract, Identity)
{
    PlosiveProcessor p;
    EXPECT_EQ (p.getName(), "VX Dabrelle");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());

    // Fatal on purpose: getBus gives a null pointer for an index that doesn't exist, and the lines
    // below dereference bus 0.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
}

TEST (HostContract, PublishedValuesStartAtZero)
{
    PlosiveProcessor p;
    EXPECT_EQ (p.cutNowDb.load(), 0.0f);
    EXPECT_EQ (p.cutHoldDb.load(), 0.0f);
    EXPECT_EQ (p.foundCount.load(), 0);
    EXPECT_EQ (p.histWrite.load(), 0);

    // Stops at the first slot that isn't zero, with its index in the message, instead of failing
    // once for each slot.
    for (int i = 0; i < PlosiveProcessor::kHistSlots; ++i)
        ASSERT_TRUE (testsupport::isZero (p.histLevel[i].load()) && testsupport::isZero (p.histLow[i].load())
                     && testsupport::isZero (p.histCut[i].load())) << i;
}

TEST (HostContract, LatencyIsFiveMillisecondsAndTheRealDelay)
{
    struct Case { double fs; int latency; };
    // Expected latency is 5 ms rounded to the nearest sample, halves upwards: 44100 Hz gives 220.5
    // and so 221, while 22050 Hz gives 110.25 and so 110.
    const Case cases[] = { { 8000.0, 40 },    { 22050.0, 110 },  { 44100.0, 221 },   { 48000.0, 240 },
                           { 88200.0, 441 },  { 96000.0, 480 },  { 192000.0, 960 },  { 768000.0, 3840 },
                           { 819400.0, 4097 }, { 1000000.0, 5000 }, { 1536000.0, 7680 },
                           // A look-ahead longer than the ring's room beside one pass of the engine.
                           { 1587400.0, 7937 }, { 1600000.0, 8000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        const auto p = makeProcessor (c.fs, { { "bypass", 1.0f } });
        EXPECT_EQ (p->getLatencySamples(), c.latency);
        EXPECT_EQ (p->lookahead, c.latency);

        // Bypassed, every output sample is the input's from exactly the latency before.
        juce::Random random (7);
        std::vector<float> noise (20000);

        for (auto& x : noise)
            x = random.nextFloat() - 0.5f;

        const auto out = process (*p, { noise }, 1000)[0];
        int wrong = 0;

        // The first `latency` outputs must be silence, then the input follows. At 8000 Hz outputs
        // 0 to 39 are zero and output 40 is noise[0]. With 20000 frames, even a latency of 8000
        // leaves 12000 samples compared with real input.
        for (size_t i = 0; i < out.size(); ++i)
            wrong += testsupport::isZero (out[i] - (i < (size_t) c.latency ? 0.0f : noise[i - (size_t) c.latency])) ? 0 : 1;

        EXPECT_EQ (wrong, 0);
    }
}

TEST (HostContract, LatencyIsReportedOnlyWhenItChanges)
{
    PlosiveProcessor p;
    LatencyListener listener;
    p.addListener (&listener);

    EXPECT_EQ (p.getLatencySamples(), 240); // known before the first prepare

    // 240 becomes 221, one change; the second call alters just the block size, so it must announce
    // nothing.
    p.prepareToPlay (44100.0, 512);
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (listener.latencyChanges, 1);
    EXPECT_EQ (p.getLatencySamples(), 221);

    p.prepareToPlay (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (listener.latencyChanges, 2);
    EXPECT_EQ (p.getLatencySamples(), 240);

    // The processor keeps a plain pointer to the listener, and the listener, declared later, is
    // destroyed first.
    p.removeListener (&listener);
}

TEST (HostContract, MonoAndStereoLayoutsOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool ok; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },       { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },    { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    PlosiveProcessor p;

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (c.in, c.out)), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();

    // The same rule through JUCE's own switch of layout: a refused layout must make the call
    // return false.
    EXPECT_TRUE (p.setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    EXPECT_FALSE (p.setBusesLayout (layoutOf (Set::stereo(), Set::mono())));
}

TEST (HostContract, MidiPassesUntouched)
{
    const auto p = makeProcessor();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 10), 40);
    // processBlock gets the buffer by reference and could edit it in place, so the comparison
    // needs a copy taken beforehand.
    const juce::MidiBuffer before (midi);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    p->processBlock (buffer, midi);

    // Equal counts are required before the loop, because `a` advances in step with `before` and
    // would otherwise run past its end.
    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    auto a = midi.begin();
    for (const auto meta : before)
    {
        EXPECT_EQ ((*a).samplePosition, meta.samplePosition);
        EXPECT_EQ ((*a).getMessage().getRawDataSize(), meta.getMessage().getRawDataSize());
        EXPECT_EQ (std::memcmp ((*a).data, meta.data, (size_t) meta.numBytes), 0);
        ++a;
    }
}

// Preparing again resets the audio state (gain, burst flag, ring position) but must keep what has
// been measured for display, even when rate and block size both change.
TEST (HostContract, MeasurementsSurviveAnotherPrepare)
{
    const auto p = makeProcessor();
    process (*p, { voiceWithPops (48000.0, 0.5, { 0.2 }) });
    ASSERT_EQ (p->foundCount.load(), 1);
    const int histWrite = p->histWrite.load();
    const float held = p->cutHoldDb.load();

    p->prepareToPlay (96000.0, 128);
    EXPECT_EQ (p->foundCount.load(), 1);
    EXPECT_EQ (p->histWrite.load(), histWrite);
    EXPECT_EQ (p->cutHoldDb.load(), held);
    EXPECT_EQ (p->gain, 1.0f);
    EXPECT_FALSE (p->inBurst);
    EXPECT_EQ (p->delayWrite, 0);
}

// A buffer can have frames but no channels; its 256 frames must not advance the ring or the
// accumulator count.
TEST (HostContract, BlocksWithoutChannelsAreIgnored)
{
    const auto p = makeProcessor();
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer midi;
    p->processBlock (none, midi);
    EXPECT_EQ (p->delayWrite, 0);
    EXPECT_EQ (p->accCount, 0);
}

namespace
{
struct RateCase
{
    // Also becomes the test's name, so it may hold only letters, digits and underscores and must
    // be unique in the list.
    const char* name;
    double rate;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RateCase's namespace;
// without it a failure prints the parameter as raw bytes.
void PrintTo (const RateCase& c, std::ostream* os) { *os << c.name; }

/** The first frame of `x` whose magnitude is over half of `x`'s largest, or -1. */
int firstPeak (const std::vector<float>& x)
{
    // Stays 0 for silent or empty input, which the loop below turns into -1.
    float largest = 0.0f;

    for (const float v : x)
        largest = std::max (largest, std::abs (v));

    for (size_t i = 0; i < x.size(); ++i)
        if (largest > 0.0f && std::abs (x[i]) > 0.5f * largest)
            return (int) i;

    return -1;
}

bool allFinite (const std::vector<std::vector<float>>& out)
{
    for (const auto& channel : out)
        for (const float v : channel)
            if (! std::isfinite (v))
                return false;

    return true;
}

// Holds no state; it ties the RateCase parameter to the tests, and the instantiation below refers
// to it by name.
class ProcessorRates : public ::testing::TestWithParam<RateCase>
{
};

// Every rate a host may ask for: those the processor runs at report the delay an impulse
// shows, through the Bypass parameter and the host's bypass alike, and give finite audio with
// the cut at full depth; the others are refused, and the processor stays silent and finite at
// the latency it had.
TEST_P (ProcessorRates, LatencyIsTheImpulsesDelayOrTheRateIsRefused)
{
    const auto c = GetParam();
    EXPECT_EQ (PlosiveProcessor::acceptsRate (c.rate), c.accepted);

    // Long enough for the longest look-ahead, in blocks that cross the ring's end many times.
    constexpr int kFrames = 40000;
    std::vector<float> impulse (kFrames, 0.0f);
    impulse[100] = 1.0f;
    const auto voice = testsupport::noise (kFrames, 0.5f, 3);

    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "the host's bypass" : "the Bypass parameter");
        PlosiveProcessor p;
        // Gives the processor a known latency of 240 first, so that a refused rate afterwards has
        // something to keep.
        p.prepareToPlay (48000.0, 512);
        // The parameter is off in the host's round, so the delay seen there comes from
        // processBlockBypassed alone.
        setPlain (p, "bypass", hostBypass ? 0.0f : 1.0f);
        p.prepareToPlay (c.rate, 512);

        juce::AudioBuffer<float> buffer (2, kFrames);
        buffer.clear();
        buffer.copyFrom (0, 0, impulse.data(), kFrames);
        buffer.copyFrom (1, 0, impulse.data(), kFrames);
        juce::MidiBuffer midi;

        for (int start = 0; start < kFrames; start += 1000)
        {
            // Refers to the samples of `buffer` without copying, so each block is processed in
            // place and the whole output ends up in `buffer`.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, std::min (1000, kFrames - start));

            if (hostBypass)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        }

        const std::vector<float> left (buffer.getReadPointer (0), buffer.getReadPointer (0) + kFrames);

        if (c.accepted)
        {
            EXPECT_EQ (p.getLatencySamples(), (int) std::lround (0.005 * c.rate));
            // The impulse went in at frame 100. At 1600000 Hz it comes out at 8100, a delay of
            // 8000; at 1 Hz the latency rounds to 0 and it stays at 100.
            EXPECT_EQ (firstPeak (left) - 100, p.getLatencySamples());
        }
        else
        {
            EXPECT_EQ (p.getLatencySamples(), 240) << "the latency of the last rate it took";
            EXPECT_EQ (firstPeak (left), -1) << "not silent";
        }
    }

    // Unbypassed, at full depth, on noise: every sample a number.
    PlosiveProcessor p;
    // This processor is new, so a refused rate meets it with no accepted prepare before, unlike in
    // the rounds above.
    setPlain (p, "amount", 100.0f);
    setPlain (p, "sens", 100.0f);
    p.prepareToPlay (c.rate, 512);
    const auto out = process (p, { voice, voice }, 512);
    EXPECT_TRUE (allFinite (out));
}

// The limits are tested from both sides: 1 Hz is accepted and 0.5 refused, 1600000 Hz accepted and
// 1600001 refused.
INSTANTIATE_TEST_SUITE_P (
    Rates, ProcessorRates,
    ::testing::Values (RateCase { "1_Hz", 1.0, true }, RateCase { "8_kHz", 8000.0, true }, RateCase { "768_kHz", 768000.0, true },
                       RateCase { "1_MHz", 1000000.0, true }, RateCase { "1536_kHz", 1536000.0, true },
                       RateCase { "1600_kHz", 1600000.0, true }, RateCase { "over_1600_kHz", 1600001.0, false },
                       RateCase { "zero", 0.0, false }, RateCase { "negative", -48000.0, false },
                       RateCase { "under_1_Hz", 0.5, false }, RateCase { "infinite", HUGE_VAL, false },
                       RateCase { "minus_infinite", -HUGE_VAL, false }, RateCase { "NaN", std::nan (""), false }),
    [] (const auto& test) { return std::string (test.param.name); });
} // namespace
