// One voice's bursts followed step by step, and whether a voice was around each.
#include "app/render/BurstTracker.h"

#include <juce_core/juce_core.h>

namespace app
{
void BurstTracker::afterStep (bool began, float cutDb, bool runsOn, double start, double end, float low, float voice)
{
    if (began)
    {
        // The voice as it was kOnsetGuard before the burst's start.
        double voicedBefore = -1.0e9;

        for (const auto& [stepEnd, voicedThen] : recent)
            if (stepEnd <= start - kOnsetGuard)
                voicedBefore = voicedThen;

        close (start);
        open = true;
        bursts.push_back ({ start, end, 0.0f, channel, voicedBefore + kVoiceWindow >= start, 0.0f });
    }

    // A voice after a burst's end, within the window, was around it. A running burst's own
    // sound is no voice: a loud pop reaches into the voice band.
    const bool voiced = voice >= kVoiceFloor && voice >= lastVoice;
    lastVoice = voice;

    if (voiced)
    {
        for (auto b = bursts.rbegin() + (open ? 1 : 0); b < bursts.rend() && b->end + kVoiceWindow >= start; ++b)
            b->voiced = true;

        if (! open)
            lastVoiced = end;
    }

    recent.emplace_back (end, lastVoiced);

    // One entry at or before the guard's start is kept: it is the one a burst looks back to.
    while (recent.size() > 1 && recent[1].first <= end - kOnsetGuard)
        recent.pop_front();

    if (! open)
        return;

    auto& b = bursts.back();
    b.maxCutDb = juce::jmax (b.maxCutDb, cutDb);
    b.lowPeak = juce::jmax (b.lowPeak, low);
    b.end = end;

    if (! runsOn)
        open = false;
}

void BurstTracker::close (double at)
{
    if (open)
        bursts.back().end = juce::jmin (bursts.back().end, at);

    open = false;
}
} // namespace app
