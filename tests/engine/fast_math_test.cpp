#include "engine/FastMath.h"
#include "engine/Lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The engine's inline logarithm and power of two, and the four-lane logarithm, which must
// give the scalar one's results bit for bit so that the engine's decisions do not depend on
// the processor it runs on.
namespace
{
/** Positive floats from 1e-10 to 1e4, a few thousand to the decade, and the neighbours of
    the mantissa's fold at sqrt (2). */
std::vector<float> positives()
{
    std::vector<float> x;

    for (double e = -10.0; e < 4.0; e += 0.0003)
        x.push_back ((float) std::pow (10.0, e));

    for (int k = -20; k <= 20; ++k)
        for (const float m : { 1.41421356f, 1.0f, 0.70710678f })
            x.push_back (std::ldexp (m, k));

    for (float m = 1.4142f; m < 1.41425f; m = std::nextafter (m, 2.0f))
        x.push_back (m);

    return x;
}
} // namespace

TEST (FastMath, Log2IsWithinItsBoundAndTheLanesGiveTheSameBits)
{
    const auto x = positives();
    double worst = 0.0;

    for (size_t i = 0; i + 4 <= x.size(); i += 4)
    {
        float lanesOut[4];
        lanes::log2 (lanes::Float4::load (x.data() + i)).store (lanesOut);

        for (size_t n = 0; n < 4; ++n)
        {
            const float scalar = fastmath::log2 (x[i + n]);
            ASSERT_EQ (std::memcmp (&scalar, &lanesOut[n], sizeof (float)), 0) << "at " << x[i + n];
            // Within 3e-7 octaves, plus the rounding of a float the size of the result.
            const double exact = std::log2 ((double) x[i + n]);
            worst = std::max (worst, std::abs ((double) scalar - exact) / (3.0e-7 + std::abs (exact) * 0x1p-23));
        }
    }

    EXPECT_LT (worst, 1.0) << "largest error of log2 over its bound";
}

TEST (FastMath, Exp2IsWithinItsBoundAndExactOnWholeNumbers)
{
    double worst = 0.0;

    for (double v = -40.0; v <= 40.0; v += 0.000731)
    {
        const auto x = (float) v;
        const double exact = std::exp2 ((double) x);
        worst = std::max (worst, std::abs ((double) fastmath::exp2 (x) - exact) / exact);
    }

    EXPECT_LT (worst, 3.0e-7) << "largest relative error of exp2";

    for (int n = -40; n <= 40; ++n)
        EXPECT_EQ (fastmath::exp2 ((float) n), std::ldexp (1.0f, n));
}
