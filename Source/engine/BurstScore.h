#pragma once

#include "engine/Lanes.h"

#include <juce_core/juce_core.h>

// A sample's burst scores from its three levels: the full arithmetic in dB, and the cases
// the levels decide without a logarithm.
namespace engine
{
/** A sample's score (the rise and dominance ramps' product, 0 under the level gate) and its
    relaxed score (the ramps as a burst relaxes them: the rise over a threshold of 3 dB, the
    dominance 3 dB easier; no gate). */
struct Scores
{
    float score, relaxed;
};

/** The margin of the level tests that stand in for the dB levels where a score is sure to be
    0 or 1, in dB: some hundred times the error of the dB levels (about 1e-5 dB from the
    logarithm, as much again from rounding), and a tiny fraction of a ramp's 6 dB. */
constexpr float kDecidedMarginDb = 0.01f;

constexpr float kDbPerOctave = 6.0205999f; // 20 log10 (2)
constexpr float kFloorLevel = 1.0e-5f;     // -100 dB, the floor of the dB levels

/** The scores from `levels` (low, voice and slow low in lanes 0 to 2, each an envelope plus
    1e-9) and `thresholds` (rise, dominance, 3 and dominance, in dB): the dB levels, floored at
    -100 dB, and the four ramps side by side. */
inline Scores scoresOf (lanes::Float4 levels, lanes::Float4 thresholds) noexcept
{
    using lanes::Float4;
    const Float4 db = lanes::max (Float4::broadcast (kDbPerOctave) * lanes::log2 (levels), Float4::broadcast (-100.0f));

    // The low level's rise over the slow one and its dominance over the voice, then both
    // again as they relax inside a burst (the rise against 3 dB, the dominance 3 dB easier).
    // `db` holds low, voice and slow in lanes 0 to 2, so the differences are low - slow, low -
    // voice, low - slow, low - voice, less the thresholds rise, dominance, 3 and dominance - 3.
    const Float4 excess = lanes::shuffle<0, 0, 0, 0> (db) - lanes::shuffle<2, 1, 2, 1> (db) - thresholds
                          + Float4::set (0.0f, 0.0f, 0.0f, 3.0f);
    const Float4 ramps = lanes::min (lanes::max (excess * Float4::broadcast (1.0f / 6.0f), Float4::broadcast (0.0f)),
                                     Float4::broadcast (1.0f));
    const Float4 products = ramps * lanes::shuffle<1, 1, 3, 3> (ramps); // lane 0: the score; lane 2: relaxed
    return { db.lane<0>() > -50.0f ? products.lane<0>() : 0.0f, products.lane<2>() };
}

/** Where the levels decide the ramps and the gate, by kDecidedMarginDb: the level ratios
    over which each ramp (rise, dominance, and both relaxed) is surely full and at or under
    which it is surely empty, and the low levels over which the gate is surely open and at
    or under which it is surely shut. */
struct DecidingLevels
{
    lanes::Float4 rampFull, rampNone;
    float gateOpen, gateShut;
};

/** What the levels decide of a sample's scores. */
enum class Decided
{
    nothing,     // a logarithm is needed
    fullScore,   // both ramps full over the gate: a score of 1, which a relaxed score cannot raise
    noScore,     // a score of 0, and a relaxed score of 0 (or one that does not count)
    relaxedOnly  // a score of 0 and a relaxed score of 1
};

/** What `levels` decide of the scores, as scoresOf would make them, bit for bit. Outside a
    burst (`inBurst` false) the relaxed score does not count, and a score of 0 is enough. */
forcedinline Decided decide (lanes::Float4 levels, DecidingLevels deciding, bool inBurst) noexcept
{
    using lanes::Float4;

    // Each level floored at -100 dB, as the dB levels are; the lanes: low over slow, voice,
    // slow and voice.
    const Float4 floored = lanes::max (levels, Float4::broadcast (kFloorLevel));
    const Float4 low = lanes::shuffle<0, 0, 0, 0> (floored), against = lanes::shuffle<2, 1, 2, 1> (floored);
    const int full = (low > against * deciding.rampFull).bits();
    const int empty = (low <= against * deciding.rampNone).bits();
    const float lowLevel = levels.lane<0>();

    if ((full & 0b0011) == 0b0011 && lowLevel > deciding.gateOpen)
        return Decided::fullScore;

    if ((empty & 0b0011) != 0 || lowLevel <= deciding.gateShut)
    {
        if (! inBurst || (empty & 0b1100) != 0)
            return Decided::noScore;

        if ((full & 0b1100) == 0b1100)
            return Decided::relaxedOnly;
    }

    return Decided::nothing;
}
} // namespace engine
