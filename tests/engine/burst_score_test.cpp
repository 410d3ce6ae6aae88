#include "engine/BurstScore.h"
#include "Processor.h"
#include "TestSupport.h"
#include "app/AppFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Where the levels alone decide a sample's burst scores, the engine skips the logarithm: the
// scores it takes must be the ones the dB arithmetic gives, bit for bit, at every
// sensitivity, and most of all where a level sits on the edge of a ramp or of the gate.
namespace
{
using lanes::Float4;

/** The processor's constants of a block at `sens`. */
PlosiveProcessor::BlockConstants constantsAt (float sens)
{
    PlosiveProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 16);
    p.apvts.getRawParameterValue ("sens")->store (sens);
    p.prepareToPlay (48000.0, 16);
    juce::AudioBuffer<float> silence (2, 16);
    silence.clear();
    juce::MidiBuffer midi;
    p.processBlock (silence, midi);
    return p.constants;
}

/** Levels as the engine makes them (an envelope plus 1e-9): low, voice, slow. */
Float4 levelsOf (float low, float voice, float slow)
{
    return Float4::set (low + 1.0e-9f, voice + 1.0e-9f, slow + 1.0e-9f, 1.0e-9f);
}

/** Random levels from 1e-8 to 10, and levels on each edge the levels decide: for each ramp's
    full and empty ratio and for the gate, the low level a hair under, on and over it, in
    steps finer than the dB levels' error and out past the margin. */
std::vector<Float4> casesFor (const PlosiveProcessor::BlockConstants& c)
{
    std::vector<Float4> cases;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> decades (-8.0f, 1.0f);
    const auto level = [&] { return std::pow (10.0f, decades (rng)); };

    for (int n = 0; n < 20000; ++n)
        cases.push_back (levelsOf (level(), level(), level()));

    std::vector<float> nudges;

    for (int k = -60; k <= 60; ++k)
        nudges.push_back (1.0f + (float) k * 2.0e-7f);

    for (int k = -40; k <= 40; ++k)
        nudges.push_back (1.0f + (float) k * 1.0e-4f);

    for (int ramp = 0; ramp < 4; ++ramp)
        for (const float ratio : { c.rampFull[ramp], c.rampNone[ramp] })
            for (const float against : { 1.0e-6f, 1.0e-5f, 3.0e-4f, 0.01f, 0.2f })
                for (const float nudge : nudges)
                {
                    const float low = against * ratio * nudge, other = level();
                    const bool slowRamp = ramp % 2 == 0;
                    cases.push_back (levelsOf (low, slowRamp ? other : against, slowRamp ? against : other));
                }

    for (const float gate : { c.gateOpen, c.gateShut })
        for (const float nudge : nudges)
            cases.push_back (levelsOf (gate * nudge, 1.0e-7f, 1.0e-7f));

    return cases;
}
} // namespace

TEST (BurstScore, WhatTheLevelsDecideIsWhatTheLogarithmGives)
{
    using engine::Decided;

    for (float sens = 0.0f; sens <= 100.0f; sens += 5.0f)
    {
        SCOPED_TRACE (sens);
        const auto c = constantsAt (sens);
        const engine::DecidingLevels deciding { Float4::load (c.rampFull), Float4::load (c.rampNone), c.gateOpen, c.gateShut };
        const Float4 thresholds = Float4::set (c.riseThreshold, c.dominanceThreshold, 3.0f, c.dominanceThreshold);
        int seen[4] {}, wrong = 0;
        juce::String first;

        for (const auto& levels : casesFor (c))
            for (const bool inBurst : { false, true })
            {
                const auto decided = engine::decide (levels, deciding, inBurst);
                const auto [score, relaxed] = engine::scoresOf (levels, thresholds);
                ++seen[(int) decided];

                // Outside a burst the relaxed score does not count; with a score of 1 it cannot
                // raise the score. Equal means the same bits.
                const auto is = [] (float v, float want) { return testsupport::bitsOf (v) == testsupport::bitsOf (want); };
                const bool right = decided == Decided::nothing || (decided == Decided::fullScore && is (score, 1.0f))
                                   || (decided == Decided::noScore && is (score, 0.0f) && (! inBurst || is (relaxed, 0.0f)))
                                   || (decided == Decided::relaxedOnly && inBurst && is (score, 0.0f) && is (relaxed, 1.0f));

                if (! right && wrong++ == 0)
                    first << "levels " << levels.lane<0>() << " " << levels.lane<1>() << " " << levels.lane<2>() << (inBurst ? " in a burst" : "")
                          << ": decided " << (int) decided << ", the logarithm gives " << score << " and " << relaxed;
            }

        EXPECT_EQ (wrong, 0) << first;

        // Every kind of decision is met, so that each is held to the arithmetic.
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_GT (seen[kind], 0) << "decision " << kind;
    }
}

namespace
{
/** Makes the levels decide nothing in `p`'s present block constants: every score then comes
    from the dB arithmetic, as before the levels decided any. */
void neverDecide (PlosiveProcessor& p)
{
    auto& c = p.constants;
    std::fill (std::begin (c.rampFull), std::end (c.rampFull), std::numeric_limits<float>::infinity());
    std::fill (std::begin (c.rampNone), std::end (c.rampNone), 0.0f);
    c.gateOpen = std::numeric_limits<float>::infinity();
    c.gateShut = 0.0f;
}

/** Recorded speech with low thumps between and under its words, over noise, as two channels. */
std::vector<std::vector<float>> speechWithThumps (const char* name)
{
    const auto audio = appfixture::readAudio (juce::File (DABRELLE_TEST_DATA_DIR).getChildFile ("speech").getChildFile (name));

    if (audio.channels.empty())
        return {};

    // The clips are at 24 kHz or more; the engine runs at the clip's rate below.
    auto left = audio.channels[0];
    const auto bed = testsupport::noise ((int) left.size(), 0.003f, 5);
    const auto fs = audio.sampleRate;

    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) i / fs, u = std::fmod (t, 0.37);
        const double thump = u < 0.04 ? 0.4 * std::exp (-u / 0.012) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * u) : 0.0;
        left[i] += bed[i] + (float) thump;
    }

    auto right = left;

    for (auto& v : right)
        v *= 0.8f;

    return { left, right };
}
} // namespace

TEST (BurstScore, TheEngineSoundsTheSameAsWhereTheLevelsDecideNothing)
{
    for (const char* name : { "german.flac", "low_male.flac", "high_female.flac" })
        for (const float sens : { 20.0f, 50.0f, 80.0f, 100.0f })
        {
            SCOPED_TRACE (juce::String (name) + " at sensitivity " + juce::String (sens));
            const auto input = speechWithThumps (name);
            ASSERT_FALSE (input.empty());
            const double fs = appfixture::readAudio (juce::File (DABRELLE_TEST_DATA_DIR).getChildFile ("speech").getChildFile (name)).sampleRate;
            auto deciding = testsupport::makeProcessor (fs, { { "sens", sens }, { "amount", 100.0f } });
            auto plain = testsupport::makeProcessor (fs, { { "sens", sens }, { "amount", 100.0f } });

            // The first block makes the constants; from the second on, `plain` decides nothing.
            const auto want = testsupport::process (*plain, input, 256, [&] (int start) { if (start > 0) neverDecide (*plain); });
            const auto got = testsupport::process (*deciding, input, 256);

            ASSERT_GT (deciding->foundCount.load(), 2) << "the thumps are found";
            ASSERT_EQ (got.size(), want.size());

            for (size_t ch = 0; ch < got.size(); ++ch)
            {
                const auto same = [] (float a, float b) { return testsupport::bitsOf (a) == testsupport::bitsOf (b); };
                const auto first = std::mismatch (got[ch].begin(), got[ch].end(), want[ch].begin(), same);
                EXPECT_TRUE (first.first == got[ch].end())
                    << "channel " << ch << " differs first at sample " << (first.first - got[ch].begin());
            }
        }
}
