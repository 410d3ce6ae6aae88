/*
 * Runs the same signals through the processor and through ReferenceEngine and requires nearly
 * equal samples, equal burst counts and burst starts at most two samples apart. signals supplies
 * the material for each sample rate, and runProcessor feeds it to the processor either in random
 * blocks, for the audio, or one sample at a time, for the burst starts. Two further tests support
 * that comparison: one shows that the reference does find bursts in the speech signal, the other
 * checks both engines' filter coefficients against double-precision values.
 */
#include "engine/BandFilters.h"
#include "engine/ReferenceEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>

// The processor's engine against the straightforward transcription of the detector and
// remover: the same output within 1e-4 of full scale, the same bursts.
namespace
{
using namespace testsupport;

struct Signal
{
    const char* name;
    std::vector<std::vector<float>> channels;
};

// Builds the signals anew for each rate, with pop times in seconds so that they fall at the same
// moments. The speech signal has to stay first, because TheOracleFindsBurstsInTheTestSignals picks
// it by index 0.
std::vector<Signal> signals (double fs)
{
    const int n = (int) (1.5 * fs);
    const auto speech = voiceWithPops (fs, 1.5, { 0.2, 0.55, 0.9, 1.3 }, 0.5f, 0.06f);
    const auto quietPops = voiceWithPops (fs, 1.5, { 0.3, 1.0 }, 0.08f, 0.01f);
    const auto steps = signal (fs, n, [] (double t)
    {
        // Each level lasts 0.3 s, which is 21 whole cycles at 70 Hz. The level therefore changes
        // at zero crossings, and the steps test the detector's envelopes without adding clicks.
        const float level = t < 0.3 ? 0.0f : t < 0.6 ? 0.2f : t < 0.9 ? 0.01f : t < 1.2 ? 0.4f : 0.0f;
        return level * (float) std::sin (juce::MathConstants<double>::twoPi * 70.0 * t);
    });
    auto noisy = noise (n, 0.05f, 3);
    const auto pops = voiceWithPops (fs, 1.5, { 0.4, 1.1 }, 0.6f, 0.0f);

    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += pops[i];

    std::vector<float> right (speech.size());
    // Scaling one side makes the two channels differ, so swapped channels or a cut computed from
    // the wrong level would show up.
    std::transform (speech.begin(), speech.end(), right.begin(), [] (float v) { return 0.7f * v; });

    return { { "speech with pops", { speech } }, { "stereo speech", { speech, right } }, { "quiet pops", { quietPops } },
             { "tone steps", { steps, steps } }, { "noise with pops", { noisy } } };
}

/** Runs the processor one sample at a time (for exact burst starts) or in random blocks. */
std::vector<std::vector<float>> runProcessor (PlosiveProcessor& p, std::vector<std::vector<float>> x, bool sampleBySample,
                                              std::vector<long>& starts)
{
    // A fixed seed gives the same block sizes on every call, so a failure can be repeated.
    std::mt19937 rng (9);
    std::uniform_int_distribution<int> sizes (1, 700);
    juce::MidiBuffer midi;
    const auto length = (long) x[0].size();

    for (long pos = 0; pos < length;)
    {
        const int n = sampleBySample ? 1 : (int) std::min<long> (sizes (rng), length - pos);
        // For mono, x.back() is x[0], so the second pointer is valid but goes unused, as the
        // buffer is told to have one channel.
        float* ptrs[2] = { x[0].data() + pos, x.back().data() + pos };
        juce::AudioBuffer<float> block (ptrs, (int) x.size(), n);
        const int before = p.foundCount.load();
        p.processBlock (block, midi);

        // Records the start of the block in which the count rose. That is the exact burst start
        // only with blocks of one sample; in a longer block the burst may begin later, and two
        // bursts would leave one entry.
        if (p.foundCount.load() != before)
            starts.push_back (pos);

        pos += n;
    }

    return x;
}
} // namespace

TEST (EngineAccuracy, MatchesTheStraightforwardEngine)
{
    struct Setting { const char* name; ReferenceEngine::Settings s; };
    // The values stand in the order sens, amount, freq, outDb, bypass, listen.
    const Setting settings[] = {
        { "defaults", {} },
        { "sensitive and deep", { 90.0f, 100.0f, 230.0f, 6.0f, false, false } },
        { "listen", { 60.0f, 80.0f, 100.0f, -3.0f, false, true } },
        { "bypass", { 50.0f, 70.0f, 150.0f, 0.0f, true, false } },
    };

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& sig : signals (fs))
        {
            for (const auto& setting : settings)
            {
                SCOPED_TRACE (juce::String (fs) + " Hz, " + sig.name + ", " + setting.name);
                ReferenceEngine reference (fs, setting.s);
                // The reference gets the whole signal in one call while the processor gets random
                // blocks, so a result that depends on block boundaries also shows as a difference.
                const auto expected = reference.process (sig.channels);

                const auto p = makeProcessor (fs, { { "sens", setting.s.sens }, { "amount", setting.s.amount }, { "freq", setting.s.freq },
                                                    { "out", setting.s.outDb }, { "bypass", setting.s.bypass ? 1.0f : 0.0f },
                                                    { "listen", setting.s.listen ? 1.0f : 0.0f } });
                std::vector<long> starts;
                const auto actual = runProcessor (*p, sig.channels, false, starts);

                float worst = 0.0f;

                for (size_t ch = 0; ch < actual.size(); ++ch)
                    for (size_t i = 0; i < actual[ch].size(); ++i)
                        worst = std::max (worst, std::abs (actual[ch][i] - expected[ch][i]));

                EXPECT_LE (worst, 1.0e-4f);
                EXPECT_EQ (p->foundCount.load(), reference.foundCount);

                // Burst starts, found sample by sample.
                const auto q = makeProcessor (fs, { { "sens", setting.s.sens }, { "amount", setting.s.amount }, { "freq", setting.s.freq } });
                std::vector<long> exactStarts;
                runProcessor (*q, sig.channels, true, exactStarts);
                // Has to stop the test on a mismatch, because the loop below indexes both lists
                // with the same b.
                ASSERT_EQ (exactStarts.size(), reference.burstStarts.size());

                for (size_t b = 0; b < exactStarts.size(); ++b)
                    EXPECT_LE (std::abs (exactStarts[b] - reference.burstStarts[b]), 2) << "burst " << b;
            }
        }
    }
}

TEST (EngineAccuracy, TheOracleFindsBurstsInTheTestSignals)
{
    // Guards the test above against signals that give the engines nothing to disagree on.
    ReferenceEngine reference (48000.0, {});
    reference.process (signals (48000.0)[0].channels);
    EXPECT_EQ (reference.foundCount, 4);
}

TEST (EngineAccuracy, FilterCoefficientsAreTheFormulasValues)
{
    // The processor's sections and the reference's, each against the formulas evaluated in
    // double: equal up to single-precision rounding, so neither can carry a wrong formula.
    using R = ReferenceEngine::Response;
    const std::pair<R, bandfilters::Response> kinds[] = { { R::lowPass, bandfilters::Response::lowPass },
                                                          { R::highPass, bandfilters::Response::highPass },
                                                          { R::allPass, bandfilters::Response::allPass } };
    double worst = 0.0;

    for (const double fs : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const double f : { 60.0, 87.0, 120.0, 150.0, 233.0, 300.0, 3000.0 })
        {
            for (const auto& [reference, product] : kinds)
            {
                const auto exact = ReferenceEngine::exactCoefficients (reference, fs, f);
                const auto ours = bandfilters::make (product, (float) fs, (float) f);
                const auto theirs = ReferenceEngine::coefficients (reference, fs, f);

                for (size_t k = 0; k < 5; ++k)
                {
                    // Gaps are relative, but the divisor never falls below 1e-3. A coefficient
                    // near 1e-6 may thus be off by 2e-9 in absolute terms, and one that is exactly
                    // zero causes no division by zero.
                    const double scale = std::max (std::abs (exact[k]), 1.0e-3);
                    const double gapOurs = std::abs ((double) ours->coefficients[(int) k] - exact[k]) / scale;
                    const double gapTheirs = std::abs ((double) theirs->coefficients[(int) k] - exact[k]) / scale;
                    EXPECT_LE (gapOurs, 2.0e-6) << fs << " Hz, " << f << " Hz, coefficient " << k;
                    EXPECT_LE (gapTheirs, 2.0e-6) << fs << " Hz, " << f << " Hz, coefficient " << k;
                    // Collected for the printed line only; the pass or fail decision is made per
                    // coefficient above.
                    worst = std::max ({ worst, gapOurs, gapTheirs });
                }
            }
        }
    }

    std::cout << "largest coefficient gap from the double-precision formulas: " << worst << "\n";
}
