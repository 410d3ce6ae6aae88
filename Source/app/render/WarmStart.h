#pragma once

#include "Voices.h"

namespace app
{
/** Starts a file's voices as if they had been listening for a while, so that a low sound
    present from the first sample (rumble, room tone, a hum) is the background it is and not
    one endless plosive. In a host the plug-in has heard the audio before a clip; a file
    starts cold.

    Each voice's opening (`opening`, the file's first second or what there is of it) runs
    through a scratch processor of the voice's settings. The median of its low-band envelope
    over that time, past the first 100 ms where the filters settle, becomes the voice's low
    level and its background, and the scratch processor's voice level at the end its voice
    level. A median passes over the opening's pops: they are short. A file shorter than the
    opening starts cold, and bypassed voices are left as they are. */
void warmStart (Voices& voices, const juce::AudioBuffer<float>& opening, double rate);

/** How much of a file's opening the warm start listens to, in seconds. */
constexpr double kWarmStartSeconds = 1.0;
} // namespace app
