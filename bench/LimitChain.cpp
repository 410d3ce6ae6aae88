#include "LimitChain.h"

#include "engine/BandFilters.h"

#include <cmath>

namespace
{
float onePole (float fs, float seconds) { return 1.0f - std::exp (-1.0f / (fs * seconds)); }
} // namespace

using lanes::Float4;

LimitChain::LimitChain (float fs)
    : rise (Float4::set (onePole (fs, 0.001f), onePole (fs, 0.002f), onePole (fs, 0.25f), 0.0f)),
      fall (Float4::set (onePole (fs, 0.025f), onePole (fs, 0.060f), onePole (fs, 0.25f), 0.0f)),
      gainFall (onePole (fs, 0.001f)), gainRise (onePole (fs, 0.040f))
{
    const auto low = bandfilters::make (bandfilters::Response::lowPass, fs, 120.0f);
    first.setCoefficients (*low);
    second.setCoefficients (*low);
}

template <bool sections, bool envelopes>
void LimitChain::runParts (const float* left, const float* right, float* gains, int frames) noexcept
{
    // Locals, so that the compiler keeps the whole chain in registers.
    Biquad a = first, b = second;
    Float4 e = env, g = Float4::broadcast (gain);
    const Float4 up = rise, down = fall, gFall = Float4::broadcast (gainFall), gRise = Float4::broadcast (gainRise);
    const Float4 one = Float4::broadcast (1.0f), cut = Float4::broadcast (0.25f);
    const Float4 twice = Float4::broadcast (2.0f), half = Float4::broadcast (0.5f);

    const auto lowBand = [&] (int i) noexcept
    {
        const float m = (left[i] + right[i]) * 0.5f;
        return std::abs (sections ? b.process (a.process (m)) : m);
    };

    const auto follow = [&] (float low, int i) noexcept
    {
        if constexpr (! envelopes)
        {
            gains[i] = low;
            return;
        }

        // The three envelopes, each rising or falling at its own rate.
        const Float4 x = Float4::broadcast (low);
        e = e + lanes::select (x > e, up, down) * (x - e);

        // A cut of 12 dB while the low envelope stands above both of the others.
        const Float4 lowEnv = lanes::shuffle<0, 0, 0, 0> (e);
        const auto standsOut = (lowEnv > twice * lanes::shuffle<2, 2, 2, 2> (e)) & (lowEnv > half * lanes::shuffle<1, 1, 1, 1> (e));
        const Float4 target = lanes::select (standsOut, cut, one);
        g = g + lanes::select (g > target, gFall, gRise) * (target - g);
        gains[i] = g.lane<0>();
    };

    // The sections run one sample ahead of the envelopes, and come first in each step: two
    // independent chains close together in the program, which the processor overlaps best.
    float low = frames > 0 ? lowBand (0) : 0.0f;

    for (int i = 0; i + 1 < frames; ++i)
    {
        const float next = lowBand (i + 1);
        follow (low, i);
        low = next;
    }

    if (frames > 0)
        follow (low, frames - 1);

    first = a;
    second = b;
    env = e;
    gain = g.lane<0>();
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
