#pragma once

#include "Voices.h"

namespace app
{
/** Starts a file's voices as if they had been listening for a while, so that a low sound
    present from the first sample (rumble, room tone, a hum) is the background it is and not
    one endless plosive. In a host the plug-in has heard the audio before a clip; a file
    starts cold.

    Each voice's detector hears its opening (`opening`, the file's first second or what there
    is of it) alone, without the rest of the engine. The median of its low-band envelope over
    that time, past the first 100 ms where the filters settle, becomes the voice's low level
    and its background: a median passes over the opening's pops, which are short. Its voice
    level is the voice band's envelope after the first 5 ms, what was speaking as the file
    began: the opening's later speech must not stand over a pop at its very start. A file
    shorter than the opening starts cold, and bypassed voices are left as they are. */
void warmStart (Voices& voices, const juce::AudioBuffer<float>& opening, double rate);

/** What a voice's detector hears of `channels` channels of `opening` from `first`, started
    cold: its low-band envelope sample by sample, and its voice envelope after the first 5 ms. */
struct Heard
{
    std::vector<float> low;
    float voiceAtStart = 0.0f;
};

Heard hear (const juce::AudioBuffer<float>& opening, int first, int channels, double rate);

/** How much of a file's opening the warm start listens to, in seconds. */
constexpr double kWarmStartSeconds = 1.0;

/** How much of it the voice level is taken from, in seconds: 5 ms, over which the voice
    envelope (2 ms to rise) comes to the level there. */
constexpr double kVoiceAtStartSeconds = 0.005;
} // namespace app
