#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The arithmetic of the cut meters, shared by the engine's passes and the renderer's steps.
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
} // namespace engine
