#pragma once

#include "engine/Lanes.h"
#include "engine/SectionLanes.h"

#include <cmath>

// What a full pass of the engine and the detector alone share, so that both do the same
// arithmetic: sample cleaning and four filter sections in the lanes of a register.
namespace engine
{
using lanes::Float4;
using lanes::Mask4;

/** Samples that are not finite or are absurdly large are heard as silence by the
    filters and envelopes, so one bad sample cannot poison their state. */
inline Float4 sane (Float4 x) noexcept
{
    return lanes::keep (lanes::abs (x) <= Float4::broadcast (1.0e9f), x);
}

inline float sane (float x) noexcept
{
    return std::abs (x) <= 1.0e9f ? x : 0.0f;
}

/** Four sections in the lanes of registers, with the arithmetic of juce::dsp::IIR::Filter. */
struct Sections
{
    explicit Sections (const SectionLanes& l) noexcept
        : b0 (Float4::load (l.b0)), b1 (Float4::load (l.b1)), b2 (Float4::load (l.b2)), a1 (Float4::load (l.a1)),
          a2 (Float4::load (l.a2)), s1 (Float4::load (l.s1)), s2 (Float4::load (l.s2))
    {
    }

    void storeState (SectionLanes& l) const noexcept
    {
        s1.store (l.s1);
        s2.store (l.s2);
    }

    Float4 step (Float4 x) noexcept
    {
        const Float4 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** A step that keeps the new state of the lanes in `commit` only. */
    Float4 step (Float4 x, Mask4 commit) noexcept
    {
        const Float4 y = b0 * x + s1;
        s1 = lanes::select (commit, b1 * x - a1 * y + s2, s1);
        s2 = lanes::select (commit, b2 * x - a2 * y, s2);
        return y;
    }

    Float4 b0, b1, b2, a1, a2, s1, s2;
};
} // namespace engine
