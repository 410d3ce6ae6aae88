#pragma once

#include "Lanes.h"
#include "Section.h"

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

    Section first, second;
    lanes::Float4 env = lanes::Float4::broadcast (0.0f); // low, voice, slow low, unused
    float gain = 1.0f;
    lanes::Float4 rise, fall;
    float gainFall, gainRise;
};
