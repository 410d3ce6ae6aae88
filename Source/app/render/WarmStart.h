#pragma once

#include "engine/DetectorPass.h"
#include "app/render/Engines.h"

#include <vector>

namespace app
{
/** What a voice's detector hears of `channels` channels of a file's opening from channel
    `first`, started cold and fed piece by piece: its low-band envelope sample by sample, and
    its voice envelope after the first 5 ms. */
class Hearing
{
public:
    Hearing (double rate, int first, int channels);

    /** The next `n` frames of `audio`. */
    void add (const juce::AudioBuffer<float>& audio, int n);

    std::vector<float> low;
    float voiceAtStart = 0.0f;

private:
    engine::Detector detector;
    const int first, channels, head;
};

/** Starts a file's voices as if they had been listening for a while, so that a low sound
    present from the first sample (rumble, room tone, a hum) is the background it is and not
    one endless plosive. In a host the plug-in has heard the audio before a clip; a file
    starts cold.

    Each voice's detector hears the file's opening (its first kWarmStartSeconds) alone,
    without the rest of the engine, slice by slice as it is read. The median of its low-band
    envelope over that time, past the first 100 ms where the filters settle, becomes the
    voice's low level and its background: a median passes over the opening's pops, which are
    short. Its voice level is the voice band's envelope after the first 5 ms, what was
    speaking as the file began: the opening's later speech must not stand over a pop at its
    very start. A file shorter than the opening starts cold (see needed()), and bypassed
    engines are left as they are. */
class WarmStart
{
public:
    WarmStart (Engines& engines, double rate);

    /** Whether a file of `length` frames at `rate` starts warm: one shorter than the opening
        may be one word, whose pop would be most of what the median sees, and starts cold, as
        the plug-in. */
    static bool needed (juce::int64 length, double rate);

    /** The opening's frames: hear() must be given all of them before prime(). */
    int frames() const { return openingFrames; }

    /** The next `n` frames of the opening, all its channels. */
    void hear (const juce::AudioBuffer<float>& audio, int n);

    /** Primes the voices from what they heard. */
    void prime();

private:
    Engines& engines;
    const double rate;
    const int openingFrames;
    std::vector<Hearing> hearings; // one a processed voice, in the engines' order
};

/** How much of a file's opening the warm start listens to, in seconds. */
constexpr double kWarmStartSeconds = 1.0;

/** How much of it the voice level is taken from, in seconds: 5 ms, over which the voice
    envelope (2 ms to rise) comes to the level there. */
constexpr double kVoiceAtStartSeconds = 0.005;
} // namespace app
