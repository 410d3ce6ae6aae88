#pragma once

#include <juce_dsp/juce_dsp.h>

/** A second-order section in transposed direct form II on plain floats: the same
    arithmetic as juce::dsp::IIR::Filter<float>, without its per-sample checks, so that
    the compiler can keep it in registers and interleave independent sections. */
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
