#pragma once

#include "engine/Lanes.h"
#include <juce_dsp/juce_dsp.h>

/** A second-order section in transposed direct form II on plain floats: the same
    arithmetic as juce::dsp::IIR::Filter<float>, without its per-sample checks. */
struct Biquad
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

/** The bare serial chain of the detector, as a floor for the engine's cost: the mid signal
    through the detector's two cascaded low-pass sections, its three one-pole envelopes and
    the smoothed gain, with nothing else (no voice band, no dB levels, no burst logic, no
    split, no look-ahead, no metering), written as fast as it goes: the envelopes side by
    side in SIMD lanes, every choice made without a branch. Each sample's work depends on
    the one before through each section's state, each envelope and the gain. */
struct LimitChain
{
    enum class Parts { all, sectionsOnly, envelopesOnly };

    explicit LimitChain (float sampleRate);

    /** Runs `frames` stereo frames and leaves each one's gain in `gains`. */
    void run (const float* left, const float* right, float* gains, int frames, Parts parts = Parts::all) noexcept;

    template <bool sections, bool envelopes>
    void runParts (const float* left, const float* right, float* gains, int frames) noexcept;

    Biquad first, second;
    lanes::Float4 env = lanes::Float4::broadcast (0.0f); // low, voice, slow low, unused
    float gain = 1.0f;
    lanes::Float4 rise, fall;
    float gainFall, gainRise;
};
