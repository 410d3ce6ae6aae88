#pragma once

#include "Processor.h"

namespace engine
{
/** Gain reduction in dB for a gain, as the meters show it. */
inline float cutDb (float gain)
{
    return -juce::Decibels::gainToDecibels (gain + 1.0e-6f, -100.0f);
}

/** The cut the meters show for the smallest gain of a stretch of audio: none, and no
    logarithm, without a gain below 1. */
inline float meteredCutDb (float smallestGain)
{
    return smallestGain < 1.0f ? juce::jmax (0.0f, cutDb (smallestGain)) : 0.0f;
}

/** One pass of up to PlosiveProcessor::kChunk samples through the whole engine: look-ahead,
    detector, bursts, gain, split, output and metering, on one or two channels in place.
    Returns the pass's smallest gain, or 1 when bypassed. */
float runPass (PlosiveProcessor& p, float* const* io, int numChannels, int len, const PlosiveProcessor::BlockConstants& block) noexcept;
}
