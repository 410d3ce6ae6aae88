/*
 * Feeds made-up voices, pops, tones and broken samples to a processor and checks its audio against
 * the input 240 samples late, and its detector and meter state against worked-out values. Tests
 * build a processor with makeProcessor, push whole channels through process, then read the
 * processor's public members directly. Those that need the exact sample at which a burst starts or
 * ends use traceBursts, which runs blocks of one sample. A processor keeps its state between
 * calls, so tests that call it repeatedly depend on the order of the calls.
 */
#include "engine/BandFilters.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace testsupport;

constexpr double kFs = 48000.0;

/** The input `delay` samples late through the processor's all-pass, times `gain`. */
std::vector<float> allPassedDelayed (const std::vector<float>& x, int delay, float freq, float gain)
{
    // Uncut output has also passed an all-pass at the split frequency, which shifts phase, so a
    // comparison with the plain delayed input would fail.
    juce::dsp::IIR::Filter<float> ap (bandfilters::make (bandfilters::Response::allPass, (float) kFs, freq));
    ap.reset();
    std::vector<float> y (x.size());

    // The filter runs over the leading zeros too, and from its reset state these give zeros. With
    // a delay of 240, y[240] is the first value made from x[0].
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = gain * ap.processSample (i >= (size_t) delay ? x[i - (size_t) delay] : 0.0f);

    return y;
}

/** Runs `x` sample by sample and records the burst state after each sample. */
struct BurstTrace
{
    std::vector<bool> inBurst;
    std::vector<bool> triggered; // the sample's own score re-armed the full hold
    int holdSamples = 0;
};

// Takes x by value because the buffer wraps each sample in place and processBlock overwrites it.
// With blocks of one sample, the members read afterwards belong to exactly that sample.
BurstTrace traceBursts (PlosiveProcessor& p, std::vector<float> x)
{
    BurstTrace trace;
    // 30 ms in whole samples: 1440 at 48 kHz, 1323 at 44.1 kHz. It must equal the processor's own
    // hold length, or triggered would mark the wrong samples.
    trace.holdSamples = (int) (p.sampleRate * 0.03);
    juce::MidiBuffer midi;

    for (auto& sample : x)
    {
        float* ptr = &sample;
        juce::AudioBuffer<float> one (&ptr, 1, 1);
        p.processBlock (one, midi);
        trace.inBurst.push_back (p.inBurst);
        trace.triggered.push_back (p.inBurst && p.holdLeft == trace.holdSamples);
    }

    return trace;
}
} // namespace

TEST (Detector, AmountZeroIsTheAllPassedDelayedInputTimesOutputGain)
{
    const auto x = voiceWithPops (kFs, 1.0, { 0.3, 0.7 });
    const auto p = makeProcessor (kFs, { { "amount", 0.0f }, { "out", -6.0f } });
    const auto out = process (*p, { x, x });
    const auto expected = allPassedDelayed (x, 240, 150.0f, std::pow (10.0f, -6.0f / 20.0f));

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (out[0][i], expected[i]) << i;

    EXPECT_EQ (out[1], out[0]);
    // Both pops still count: an amount of zero takes away the cut, not the detection.
    EXPECT_EQ (p->foundCount.load(), 2);
    EXPECT_FLOAT_EQ (p->cutHoldDb.load(), 0.0f);
}

TEST (Detector, PopsAreCutBelowTheSplitAndTheVoiceIsKept)
{
    const auto x = voiceWithPops (kFs, 1.0, { 0.3, 0.7 });
    const auto p = makeProcessor (kFs);
    const auto out = process (*p, { x })[0];
    const auto dry = allPassedDelayed (x, 240, 150.0f, 1.0f);

    EXPECT_EQ (p->foundCount.load(), 2);

    // Inside each pop the low band drops by a lot; away from the pops the output is the dry path.
    for (const double t : { 0.3, 0.7 })
    {
        // The window opens 5 ms after the pop's time because the output is 240 samples late. For t
        // = 0.3 it covers about samples 14640 to 16560.
        const auto from = (size_t) ((t + 0.005) * kFs), to = (size_t) ((t + 0.045) * kFs);
        EXPECT_LT (rms (out, from, to), 0.5 * rms (dry, from, to)) << t;
    }

    // These samples lie at 0.25 to 0.27 s, ahead of the first pop at 0.3 s, so nothing may be cut
    // yet.
    EXPECT_NEAR (rms (out, 12000, 13000), rms (dry, 12000, 13000), 1.0e-6);
    EXPECT_GT (p->cutHoldDb.load(), 15.0f);
    EXPECT_LE (p->cutHoldDb.load(), 21.0f + 1.0e-3f); // 30 dB x 70 %
}

TEST (Detector, BypassIsTheInputDelayedBitForBit)
{
    auto x = voiceWithPops (kFs, 0.6, { 0.2 });
    x[1000] = std::numeric_limits<float>::quiet_NaN();
    x[1001] = std::numeric_limits<float>::infinity();
    x[1002] = 1.0e-40f; // denormal

    // Output gain and listen are switched on as well, to show that bypass overrides both.
    const auto p = makeProcessor (kFs, { { "bypass", 1.0f }, { "out", 12.0f }, { "listen", 1.0f } });
    const auto out = process (*p, { x, x }, 333);

    for (const auto& ch : out)
    {
        // Compared as bytes because a NaN is unequal even to itself. Bytes also show that the
        // denormal was not flushed to zero.
        EXPECT_EQ (std::memcmp (ch.data() + 240, x.data(), (x.size() - 240) * sizeof (float)), 0);
        EXPECT_TRUE (std::all_of (ch.begin(), ch.begin() + 240, testsupport::isZero));
    }

    EXPECT_EQ (p->cutNowDb.load(), 0.0f);
    EXPECT_EQ (p->foundCount.load(), 1);
    // Slot 10 covers samples 4800 to 5279, well past the broken ones near 1000. A NaN left in the
    // level would make this comparison false.
    EXPECT_GT (p->histLevel[10].load(), 0.0f);
}

TEST (Detector, ListenOutputsOnlyWhatIsRemoved)
{
    // Nothing detected: gain 1, nothing removed, silence.
    const auto voice = voiceWithPops (kFs, 0.5, {});
    const auto quiet = makeProcessor (kFs, { { "listen", 1.0f } });
    const auto silent = process (*quiet, { voice })[0];
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), testsupport::isZero));

    // With pops the removed part comes out, 12 dB louder with the output at +12 dB.
    const auto x = voiceWithPops (kFs, 0.5, { 0.2 });
    const auto unity = process (*makeProcessor (kFs, { { "listen", 1.0f } }), { x })[0];
    const auto louder = process (*makeProcessor (kFs, { { "listen", 1.0f }, { "out", 12.0f } }), { x })[0];
    const auto ratio = std::pow (10.0f, 12.0f / 20.0f);

    // Makes sure there is sound to compare: if both runs were silent, the loop below would pass
    // whatever the gain.
    EXPECT_GT (rms (unity, 9600, 12000), 0.01);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (louder[i], unity[i] * ratio, 1.0e-6f + 1.0e-5f * std::abs (louder[i])) << i;
}

TEST (Detector, LowToneAboveTheGateIsOneBurstForAsLongAsItLasts)
{
    struct Case { float level; int bursts; };
    const Case cases[] = { { 0.3f, 1 }, { 0.05f, 1 }, { 0.002f, 0 } }; // -10.5, -26, -54 dBFS

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        const auto tone = signal (kFs, 48000, [&] (double t)
        {
            // Counting the phase from 0.2 s starts the tone at a zero crossing, and 30 whole
            // cycles later it ends at one, so neither edge adds a click.
            return t >= 0.2 && t < 0.7 ? c.level * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * (t - 0.2)) : 0.0f;
        });

        const auto p = makeProcessor (kFs);
        const auto trace = traceBursts (*p, tone);
        EXPECT_EQ (p->foundCount.load(), c.bursts);

        if (c.bursts == 1)
        {
            const auto first = (size_t) (std::find (trace.inBurst.begin(), trace.inBurst.end(), true) - trace.inBurst.begin());
            EXPECT_NEAR ((double) first / kFs, 0.2, 0.005);
            // Index 33600 is 0.7 s, the end of the tone. The burst must not drop out in between,
            // although the wave crosses zero 120 times a second.
            EXPECT_TRUE (std::all_of (trace.inBurst.begin() + (long) first, trace.inBurst.begin() + 33600, [] (bool b) { return b; }));
            EXPECT_FALSE (trace.inBurst.back());
        }
    }
}

TEST (Detector, HoldEndsHoldSamplesMinusOneAfterTheLastTrigger)
{
    for (const double fs : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (fs);
        const auto p = makeProcessor (fs);
        // Pairs of pops at growing distances: some second pops land inside the first
        // one's hold and re-arm it, later ones start bursts of their own.
        std::vector<double> pops;

        // The second pop follows the first by 50 ms at k = 0 and by 140 ms at k = 6.
        for (int k = 0; k < 7; ++k)
            pops.insert (pops.end(), { 0.2 + 0.5 * k, 0.2 + 0.5 * k + 0.05 + 0.015 * k });

        const auto x = voiceWithPops (fs, 3.8, pops);
        const auto trace = traceBursts (*p, x);
        ASSERT_EQ (trace.holdSamples, fs > 47000.0 ? 1440 : 1323);

        int starts = 0, rearms = 0, ends = 0;
        long lastTrigger = -1;

        for (size_t i = 0; i < trace.inBurst.size(); ++i)
        {
            const bool was = i > 0 && trace.inBurst[i - 1];
            // Lets a run of triggered samples count as a single re-arm, taken at the run's first
            // sample.
            const bool wasTriggered = i > 0 && trace.triggered[i - 1];

            if (trace.inBurst[i] && ! was)
                ++starts;
            else if (trace.triggered[i] && was && ! wasTriggered)
                ++rearms;

            if (trace.triggered[i])
                lastTrigger = (long) i;

            if (was && ! trace.inBurst[i])
            {
                ++ends;
                // The triggering sample is itself the first of the hold. At 48 kHz a last trigger
                // at sample 10000 keeps the burst up to 11439, so i is 11440 and the difference is
                // 1439.
                EXPECT_EQ ((long) i - 1 - lastTrigger, trace.holdSamples - 1);
            }
        }

        EXPECT_EQ (starts, p->foundCount.load());
        EXPECT_GE (starts, 8);
        // Holds because the last pop, at 3.34 s, leaves its burst time to end before the signal
        // does at 3.8 s.
        EXPECT_EQ (ends, starts);
        EXPECT_GE (rearms, 1) << "the second pop should re-arm the first burst's hold";
    }
}

TEST (Detector, OppositeStereoChannelsAreNeverDetected)
{
    const auto x = voiceWithPops (kFs, 0.6, { 0.2 }, 0.8f);
    std::vector<float> minus (x.size());
    // The channels add up to exactly zero at every sample, so their sum is silent although each
    // one carries a pop.
    std::transform (x.begin(), x.end(), minus.begin(), [] (float v) { return -v; });

    const auto p = makeProcessor (kFs);
    const auto out = process (*p, { x, minus });
    EXPECT_EQ (p->foundCount.load(), 0);
    EXPECT_EQ (p->cutHoldDb.load(), 0.0f);

    const auto expected = allPassedDelayed (x, 240, 150.0f, 1.0f);

    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_FLOAT_EQ (out[0][i], expected[i]);
        ASSERT_FLOAT_EQ (out[1][i], -expected[i]);
    }
}

TEST (Detector, HistorySlotsSpanBlockBoundaries)
{
    struct Case { double fs; int slot; };

    for (const auto& c : { Case { 48000.0, 480 }, Case { 44100.0, 441 } })
    {
        SCOPED_TRACE (c.fs);
        const auto p = makeProcessor (c.fs);
        // The level changes after exactly five slots at both rates (2400 / 480 and 2205 / 441), so
        // no slot mixes the two values. The negative part must be recorded by its magnitude, 0.25.
        const auto x = signal (c.fs, 10000, [] (double t) { return t < 0.05 ? 0.5f : -0.25f; });
        process (*p, { x }, 333);

        // 10000 samples fill 20 slots of 480 with 400 left over, or 22 slots of 441 with 298 left
        // over. Blocks of 333 divide neither length, so a partly filled slot has to carry over
        // between calls.
        EXPECT_EQ (p->histWrite.load(), 10000 / c.slot);
        EXPECT_EQ (p->accCount, 10000 % c.slot);
        EXPECT_FLOAT_EQ (p->histLevel[0].load(), 0.5f);
        EXPECT_FLOAT_EQ (p->histLevel[10000 / c.slot - 1].load(), 0.25f);
        EXPECT_GT (p->histLow[0].load(), 0.1f);
        EXPECT_EQ (p->histLevel[10000 / c.slot].load(), 0.0f);
    }
}

TEST (Detector, HistoryRingWrapsAfterFourHundredSlots)
{
    const auto p = makeProcessor (kFs);
    // 403 slots in a ring of 400 leave the write position at 3. A block of 4096 spans more than
    // eight slots, so one call has to close several.
    process (*p, { std::vector<float> (480 * 403, 0.1f) }, 4096);
    EXPECT_EQ (p->histWrite.load(), 3);
}

TEST (Detector, CutHoldsForOneAndAHalfSecondsThenFallsTwelveDbPerSecond)
{
    const auto p = makeProcessor (kFs);
    process (*p, { voiceWithPops (kFs, 0.3, { 0.1 }) }, 480);
    const float held = p->cutHoldDb.load();
    ASSERT_GT (held, 10.0f);

    const std::vector<float> silence (480, 0.0f);
    std::vector<float> holdTrace;

    for (int block = 0; block < 300; ++block) // 3 s in 10 ms blocks
    {
        process (*p, { silence }, 480);
        holdTrace.push_back (p->cutHoldDb.load());
    }

    EXPECT_LT (p->cutNowDb.load(), 0.01f); // the gain has come back
    EXPECT_FLOAT_EQ (holdTrace[100], held); // 1 s later, still held
    // About 1.7 s after the peak it has fallen by roughly 12 dB per second past the hold.
    EXPECT_LT (holdTrace[200], held - 1.0f);
    // Fifty blocks of 10 ms are 0.5 s, which at 12 dB per second is 6 dB. The held cut must still
    // be above zero at the later block, or the difference would come out smaller.
    EXPECT_NEAR (holdTrace[200] - holdTrace[250], 6.0f, 0.05f);
    EXPECT_GE (holdTrace.back(), 0.0f);
}

TEST (Detector, ZeroSampleBlocksClearTheBlockCutAndHoldStill)
{
    const auto p = makeProcessor (kFs);
    // The signal stops 50 ms after the pop's time, while the gain is still down, so that the reset
    // of cutNowDb below can be seen.
    process (*p, { voiceWithPops (kFs, 0.15, { 0.1 }) }, 480);
    ASSERT_GT (p->cutNowDb.load(), 0.0f);
    const int holdLeft = p->cutHoldLeft;
    const float held = p->cutHoldDb.load();

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);

    EXPECT_EQ (p->cutNowDb.load(), 0.0f);
    // An empty block takes up no time, so neither the countdown nor the held value may move.
    EXPECT_EQ (p->cutHoldLeft, holdLeft);
    EXPECT_EQ (p->cutHoldDb.load(), held);
}

TEST (Detector, NonFiniteInputNeverPoisonsTheProcessing)
{
    const auto clean = voiceWithPops (kFs, 0.8, { 0.2, 0.5 });
    auto bad = clean;
    auto zeroed = clean;
    // The last value is finite but close to the float limit of about 3.4e38, so doubling or
    // squaring it overflows. It is expected to be silenced like the other three.
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e38f };

    for (size_t i = 14000; i < 14300; ++i)
    {
        bad[i] = poison[i % 4];
        zeroed[i] = 0.0f;
    }

    const auto outBad = process (*makeProcessor (kFs), { bad, bad });
    const auto outZeroed = process (*makeProcessor (kFs), { zeroed, zeroed });

    // Bad samples are heard as silence: the output is finite throughout and, from the
    // moment the bad stretch has passed the look-ahead, exactly what clean input gives.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (std::all_of (outBad[(size_t) ch].begin(), outBad[(size_t) ch].end(), [] (float v) { return std::isfinite (v); }));
        // A NaN or infinity left in a filter or envelope would last beyond the bad stretch and
        // break this equality.
        EXPECT_EQ (outBad[(size_t) ch], outZeroed[(size_t) ch]);
    }
}
