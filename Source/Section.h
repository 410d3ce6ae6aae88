#pragma once

#include <juce_dsp/juce_dsp.h>

/** A second-order section in transposed direct form II on plain floats: the same
    arithmetic as juce::dsp::IIR::Filter<float>, without its per-sample checks. */
struct Section
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& c) noexcept
    {
        const auto* raw = c.coefficients.begin(); // b0 b1 b2 a1 a2, already divided by a0
        b0 = raw[0];
        b1 = raw[1];
        b2 = raw[2];
        a1 = raw[3];
        a2 = raw[4];
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

/** Four such sections side by side, one a lane, as the engine runs them four at a time:
    coefficients and running state, stored lane by lane. A lane never set passes nothing. */
struct SectionLanes
{
    float b0[4] {}, b1[4] {}, b2[4] {}, a1[4] {}, a2[4] {};
    float s1[4] {}, s2[4] {};

    void setCoefficients (int lane, const juce::dsp::IIR::Coefficients<float>& c) noexcept
    {
        const auto* raw = c.coefficients.begin();
        b0[lane] = raw[0];
        b1[lane] = raw[1];
        b2[lane] = raw[2];
        a1[lane] = raw[3];
        a2[lane] = raw[4];
    }

    void reset() noexcept
    {
        std::fill (std::begin (s1), std::end (s1), 0.0f);
        std::fill (std::begin (s2), std::end (s2), 0.0f);
    }
};
