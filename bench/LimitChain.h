#pragma once

#include "Section.h"

/** The bare serial chain of the detector, as a floor for the engine's cost: the mid signal
    through the detector's two cascaded low-pass sections, its three one-pole envelopes and
    the smoothed gain, with nothing else (no voice band, no dB levels, no burst logic, no
    split, no look-ahead, no metering). Each sample's work depends on the one before through
    each section's state, each envelope and the gain. */
struct LimitChain
{
    enum class Parts { all, sectionsOnly, envelopesOnly };

    LimitChain (float sampleRate);

    /** Runs `frames` stereo frames and leaves each one's gain in `gains`. */
    void run (const float* left, const float* right, float* gains, int frames, Parts parts = Parts::all) noexcept;

    template <bool sections, bool envelopes>
    void runParts (const float* left, const float* right, float* gains, int frames) noexcept;

    Section first, second;
    float envLow = 0.0f, envSlow = 0.0f, envVoice = 0.0f, gain = 1.0f;
    float lowRise, lowFall, voiceRise, voiceFall, slow, gainFall, gainRise;
};
