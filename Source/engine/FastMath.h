#pragma once

#include <cstdint>
#include <cstring>

namespace fastmath
{
/** log2 of a positive, normal float, within about 3e-7 of the true value: the exponent
    from the bits, the mantissa folded into [0.707, 1.414) and its logarithm from four
    terms of the atanh series. Inline, so that several can run side by side. */
inline float log2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    int exponent = (int) (bits >> 23) - 127;
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy (&m, &bits, sizeof (m));

    if (m > 1.41421356f)
    {
        m *= 0.5f;
        ++exponent;
    }

    const float z = (m - 1.0f) / (m + 1.0f);
    const float z2 = z * z;
    const float ln = 2.0f * z * (1.0f + z2 * (0.33333333f + z2 * (0.2f + z2 * 0.14285714f)));
    return (float) exponent + ln * 1.44269504f;
}

/** 2 to the power x for |x| < 100, within about 2e-7 relative: the nearest integer n by
    the 1.5 * 2^23 rounding trick, 2^n from its bits, and 2^(x - n), x - n in [-0.5, 0.5],
    from seven terms of the series summed in Estrin's order, whose steps overlap: its
    latency is about half that of Horner's order. */
inline float exp2 (float x) noexcept
{
    constexpr float kRound = 12582912.0f; // 1.5 * 2^23: adding it leaves the nearest integer
    const float n = (x + kRound) - kRound;
    const float f = (x - n) * 0.69314718f;
    const float f2 = f * f;
    const float low = (1.0f + f) + f2 * (0.5f + f * 0.16666667f);
    const float high = (0.041666668f + f * 0.0083333338f) + f2 * 0.0013888889f;
    const float p = low + (f2 * f2) * high;
    const auto bits = (std::uint32_t) ((int) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}
} // namespace fastmath
