#pragma once

#include "app/render/Burst.h"

#include <deque>
#include <utility>
#include <vector>

namespace app
{
/** Follows one voice's bursts step by step, and tells those with a voice around them (before
    their start or after their end, within a window) from those on room tone or rumble alone.
    A step has a voice when the voice band's envelope is over the floor and not falling: a
    thump's own sound in the voice band dies away after it (the envelope falls over 60 ms),
    where a voice keeps coming back. */
struct BurstTracker
{
    /** A voice band whose envelope stays under this (-50 dBFS, the level the detector's low
        band must pass) is no voice: room tone, hiss, a quiet room. Speech at any usable level
        lifts the 300-3000 Hz band well over it. */
    static constexpr float kVoiceFloor = 0.0031623f;

    /** How far around a burst a voice is looked for, in seconds. A "p" or "b" opens a syllable
        whose vowel starts within about 100 ms of the release, or closes one a vowel came before,
        and the voice envelope falls over 60 ms: a burst of speech has voice within 300 ms. */
    static constexpr double kVoiceWindow = 0.3;

    /** Voice in the last moment before a burst is its own onset (a crack, a thump's leading
        edge reach the voice band before the low band triggers): a voice before a burst counts
        when it was there this long before it began, in seconds. A "p" is preceded by its
        closure, and a "b" has its vowel after it, which the window after finds. */
    static constexpr double kOnsetGuard = 0.02;

    explicit BurstTracker (int channelOfVoice) : channel (channelOfVoice) {}

    /** A step from `start` to `end` seconds: whether a burst began in it, its largest cut,
        whether a burst still runs at its end, and the low and voice bands' envelopes. */
    void afterStep (bool began, float cutDb, bool runsOn, double start, double end, float low, float voice);

    /** Ends an open burst no later than `at`. */
    void close (double at);

    int channel = 0;
    std::vector<Burst> bursts;
    bool open = false;
    double lastVoiced = -1.0e9; // the end of the last step with a voice, in seconds
    float lastVoice = 0.0f;     // the voice band's envelope at the last step's end
    std::deque<std::pair<double, double>> recent; // the last steps' ends and lastVoiced then, over kOnsetGuard
};
} // namespace app
