#pragma once

namespace app
{
/** One plosive the processor found: from its first triggering sample to the end of its
    hold, and the largest cut applied meanwhile. */
struct Burst
{
    double start = 0.0, end = 0.0; // seconds
    float maxCutDb = 0.0f;
    int channel = 0; // a poly file's channel it was found on, from 1; 0: the file's one (mono or stereo) voice
    bool voiced = true;  // a voice was heard around it; false: it fell on room tone or rumble alone
    float lowPeak = 0.0f; // the low band's largest envelope during it (1 is full scale)
};
} // namespace app
