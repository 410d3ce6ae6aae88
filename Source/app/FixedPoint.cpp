/*
 * Converts float samples to full-scale 32-bit integers. Groups of four go through SSE2 where it is
 * built in; the rest, or the whole run without SSE2, go through floatToInt(). A change to
 * clipping, rounding or not-a-number in one path belongs in the other too.
 */
#include "FixedPoint.h"

#include "Lanes.h"

#include <cmath>
#include <limits>

#if DABRELLE_LANES_SSE2
 #include <emmintrin.h>
#endif

namespace app
{
namespace
{
int floatToInt (float x) noexcept
{
    // A float's 24 significant bits cannot hold INT_MAX, so the product is formed in double.
    const double v = x;

    if (std::isnan (v))
        return 0;

    if (v <= -1.0)
        return std::numeric_limits<int>::min();

    if (v >= 1.0)
        return std::numeric_limits<int>::max();

    return (int) std::nearbyint (std::numeric_limits<int>::max() * v); // the default rounding: to nearest, ties to even
}
} // namespace

void floatsToInts (const float* source, int* destination, int count) noexcept
{
    int i = 0;

#if DABRELLE_LANES_SSE2
    const __m128d scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
    const __m128 minusOne = _mm_set1_ps (-1.0f), one = _mm_set1_ps (1.0f);
    const __m128i lowest = _mm_set1_epi32 (std::numeric_limits<int>::min()), highest = _mm_set1_epi32 (std::numeric_limits<int>::max());

    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (source + i);
        const __m128i first = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (x), scale));
        const __m128i second = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale));
        __m128i r = _mm_unpacklo_epi64 (first, second);

        // The conversion gives INT_MIN for a value too large for an int, so the masks put in the
        // proper limit lane by lane.
        const __m128i below = _mm_castps_si128 (_mm_cmple_ps (x, minusOne));
        const __m128i above = _mm_castps_si128 (_mm_cmpge_ps (x, one));
        r = _mm_or_si128 (_mm_and_si128 (below, lowest), _mm_andnot_si128 (below, r));
        r = _mm_or_si128 (_mm_and_si128 (above, highest), _mm_andnot_si128 (above, r));
        // Not-a-number compares unordered with itself, which leaves a zero mask and so a 0.
        r = _mm_and_si128 (r, _mm_castps_si128 (_mm_cmpord_ps (x, x)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i), r);
    }
#endif

    for (; i < count; ++i)
        destination[i] = floatToInt (source[i]);
}
} // namespace app
