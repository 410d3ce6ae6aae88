#include "engine/ReferenceEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

// The engine against the straightforward one while a host moves the parameters between
// blocks, and its published meters against the reference's, block by block.
namespace
{
using namespace testsupport;

void apply (PlosiveProcessor& p, const ReferenceEngine::Settings& s)
{
    setPlain (p, "sens", s.sens);
    setPlain (p, "amount", s.amount);
    setPlain (p, "freq", s.freq);
    setPlain (p, "out", s.outDb);
    setPlain (p, "bypass", s.bypass ? 1.0f : 0.0f);
    setPlain (p, "listen", s.listen ? 1.0f : 0.0f);
}

std::vector<std::vector<float>> slice (const std::vector<std::vector<float>>& x, size_t start, size_t n)
{
    std::vector<std::vector<float>> out;

    for (const auto& ch : x)
        out.emplace_back (ch.begin() + (long) start, ch.begin() + (long) (start + n));

    return out;
}

std::vector<std::vector<float>> processBlock (PlosiveProcessor& p, std::vector<std::vector<float>> x)
{
    float* ptrs[2] = { x[0].data(), x.back().data() };
    juce::AudioBuffer<float> buffer (ptrs, (int) x.size(), (int) x[0].size());
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return x;
}

/** Largest difference between the processor's published meters and the reference's. */
struct MeterGaps
{
    float cutNow = 0.0f, cutHold = 0.0f, histLevel = 0.0f, histLow = 0.0f, histCut = 0.0f;
    int histWriteMismatches = 0;

    void take (PlosiveProcessor& p, const ReferenceEngine& r)
    {
        cutNow = std::max (cutNow, std::abs (p.cutNowDb.load() - r.cutNowDb));
        cutHold = std::max (cutHold, std::abs (p.cutHoldDb.load() - r.cutHoldDb));
        histWriteMismatches += p.histWrite.load() != r.histWrite ? 1 : 0;

        for (size_t k = 0; k < (size_t) ReferenceEngine::kHistSlots; ++k)
        {
            histLevel = std::max (histLevel, std::abs (p.histLevel[k].load() - r.histLevel[k]));
            histLow = std::max (histLow, std::abs (p.histLow[k].load() - r.histLow[k]) / std::max (r.histLow[k], 1.0e-3f));
            histCut = std::max (histCut, std::abs (p.histCut[k].load() - r.histCut[k]));
        }
    }

    void expectWithinFloatNoise() const
    {
        EXPECT_LE (cutNow, 0.01f);
        EXPECT_LE (cutHold, 0.01f);
        EXPECT_LE (histLevel, 1.0e-6f);
        EXPECT_LE (histLow, 1.0e-3f); // relative, above -60 dB
        EXPECT_LE (histCut, 0.01f);
        EXPECT_EQ (histWriteMismatches, 0);
    }
};
} // namespace

TEST (EngineAutomation, EveryParameterMovedBetweenBlocksMatchesTheReference)
{
    constexpr double fs = 48000.0;
    const auto left = voiceWithPops (fs, 4.0, { 0.2, 0.6, 1.0, 1.45, 1.9, 2.4, 2.8, 3.3, 3.7 }, 0.5f, 0.05f);
    auto right = left;
    for (auto& v : right)
        v *= 0.6f;
    const std::vector<std::vector<float>> input { left, right };

    ReferenceEngine::Settings s;
    const auto p = makeProcessor (fs);
    apply (*p, s);
    ReferenceEngine reference (fs, s);

    std::mt19937 rng (17);
    std::uniform_int_distribution<int> sizes (1, 700);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    float worst = 0.0f;
    MeterGaps gaps;
    int blocks = 0, splitChanges = 0;

    for (size_t pos = 0; pos < left.size(); ++blocks)
    {
        const auto n = std::min ((size_t) sizes (rng), left.size() - pos);
        const float t = (float) pos / (float) left.size();

        // The split swept up and back in whole hertz; the others jump now and then.
        const float freq = std::round (60.0f + 240.0f * (1.0f - std::abs (2.0f * t - 1.0f)));
        splitChanges += std::abs (freq - s.freq) > 0.5f ? 1 : 0;
        s.freq = freq;
        s.sens = std::round (30.0f + 60.0f * unit (rng));
        s.amount = std::round (40.0f + 60.0f * unit (rng));
        s.outDb = std::round (-60.0f + 120.0f * unit (rng)) / 10.0f;
        s.bypass = unit (rng) < 0.1f;
        s.listen = unit (rng) < 0.1f;

        apply (*p, s);
        reference.setSettings (s);
        const auto expected = reference.process (slice (input, pos, n));
        const auto actual = processBlock (*p, slice (input, pos, n));

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < n; ++i)
                worst = std::max (worst, std::abs (actual[ch][i] - expected[ch][i]));

        gaps.take (*p, reference);
        pos += n;
    }

    EXPECT_LE (worst, 1.0e-4f);
    EXPECT_EQ (p->foundCount.load(), reference.foundCount);
    gaps.expectWithinFloatNoise();

    // The run gave the engines something to disagree on.
    EXPECT_GE (reference.foundCount, 5);
    EXPECT_GE (splitChanges, 200) << "over " << blocks << " blocks";
}

TEST (EngineAutomation, MetersFollowTheReferenceThroughHoldAndFall)
{
    // Pops, then 4 s of quiet voice: the held cut stays 1.5 s and then falls 12 dB a second.
    // In the second run bypass comes on before the last pop: that pop cuts nothing, and the
    // held cut must still fall.
    for (const bool bypassLater : { false, true })
    {
        SCOPED_TRACE (bypassLater ? "bypassed from 0.65 s" : "active throughout");
        constexpr double fs = 44100.0;
        const auto x = voiceWithPops (fs, 5.5, { 0.2, 0.5, 0.8 }, 0.6f, 0.03f);
        ReferenceEngine::Settings s { 70.0f, 100.0f, 150.0f, 0.0f, false, false };
        const auto p = makeProcessor (fs);
        apply (*p, s);
        ReferenceEngine reference (fs, s);
        MeterGaps gaps;
        float peakHold = 0.0f;

        for (size_t pos = 0; pos < x.size(); pos += 512)
        {
            const auto n = std::min<size_t> (512, x.size() - pos);

            if (bypassLater && pos >= (size_t) (0.65 * fs) && ! s.bypass)
            {
                s.bypass = true;
                apply (*p, s);
                reference.setSettings (s);
            }

            reference.process (slice ({ x }, pos, n));
            processBlock (*p, slice ({ x }, pos, n));
            gaps.take (*p, reference);
            peakHold = std::max (peakHold, reference.cutHoldDb);
        }

        gaps.expectWithinFloatNoise();
        EXPECT_EQ (p->foundCount.load(), reference.foundCount);

        // The signal took the meters through a deep cut, its hold and its fall to nothing.
        EXPECT_GE (peakHold, 20.0f);
        EXPECT_LE (reference.cutHoldDb, 0.01f);
    }
}
