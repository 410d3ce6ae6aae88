#pragma once

#include <juce_dsp/juce_dsp.h>

/** Four second-order sections side by side, one a lane, as the engine runs them four at a
    time (transposed direct form II, the arithmetic of juce::dsp::IIR::Filter<float>):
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
