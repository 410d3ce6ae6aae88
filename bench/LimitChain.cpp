#include "LimitChain.h"

#include "BandFilters.h"

#include <cmath>

namespace
{
float onePole (float fs, float seconds) { return 1.0f - std::exp (-1.0f / (fs * seconds)); }
} // namespace

LimitChain::LimitChain (float fs)
    : lowRise (onePole (fs, 0.001f)), lowFall (onePole (fs, 0.025f)), voiceRise (onePole (fs, 0.002f)),
      voiceFall (onePole (fs, 0.060f)), slow (onePole (fs, 0.25f)), gainFall (onePole (fs, 0.001f)),
      gainRise (onePole (fs, 0.040f))
{
    const auto low = bandfilters::make (bandfilters::Response::lowPass, fs, 120.0f);
    first.setCoefficients (*low);
    second.setCoefficients (*low);
}

template <bool sections, bool envelopes>
void LimitChain::runParts (const float* left, const float* right, float* gains, int frames) noexcept
{
    // Locals, so that the compiler keeps the whole chain in registers.
    Section a = first, b = second;
    float eLow = envLow, eSlow = envSlow, eVoice = envVoice, g = gain;

    for (int i = 0; i < frames; ++i)
    {
        const float m = (left[i] + right[i]) * 0.5f;
        const float low = sections ? std::abs (b.process (a.process (m))) : std::abs (m);

        if constexpr (! envelopes)
        {
            gains[i] = low;
            continue;
        }

        eLow += (eLow < low ? lowRise : lowFall) * (low - eLow);
        eSlow += slow * (low - eSlow);
        eVoice += (low > eVoice ? voiceRise : voiceFall) * (low - eVoice);

        // A cut of 12 dB while the low band stands above both of the others.
        const float target = (eLow > 2.0f * eSlow) & (eLow > 0.5f * eVoice) ? 0.25f : 1.0f;
        g += (target < g ? gainFall : gainRise) * (target - g);
        gains[i] = g;
    }

    first = a;
    second = b;
    envLow = eLow;
    envSlow = eSlow;
    envVoice = eVoice;
    gain = g;
}

void LimitChain::run (const float* left, const float* right, float* gains, int frames, Parts parts) noexcept
{
    if (parts == Parts::sectionsOnly)
        runParts<true, false> (left, right, gains, frames);
    else if (parts == Parts::envelopesOnly)
        runParts<false, true> (left, right, gains, frames);
    else
        runParts<true, true> (left, right, gains, frames);
}
