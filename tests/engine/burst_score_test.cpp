#include "BurstScore.h"
#include "Processor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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
