#include "app/formats/FixedPoint.h"

// Lanes.h only says whether SSE2 is there: the conversion below uses SSE2 on pairs of
// doubles, since 2^31 - 1 and the samples scaled by 2^31 need a double's 53 bits, and the
// engine's Float4 holds floats.
#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if DABRELLE_LANES_SSE2
 #include <emmintrin.h>
#endif

namespace app
{
namespace
{
// Full scale is 2^31, as JUCE's readers take it (a 16-bit sample s reads as s / 32768), so an
// integer file read and written again keeps every sample. JUCE's own float path scales by
// 2^31 - 1 and so writes each sample above half scale one step lower.
constexpr double kFullScale = 2147483648.0;
constexpr double kHighest = (double) std::numeric_limits<int>::max();
constexpr double kLowest = (double) std::numeric_limits<int>::min();

int floatToInt (float x) noexcept
{
    const double v = x;

    if (std::isnan (v))
        return 0;

    return (int) std::nearbyint (std::clamp (v * kFullScale, kLowest, kHighest)); // to nearest, ties to even
}
} // namespace

void floatsToInts (const float* source, int* destination, int count) noexcept
{
    int i = 0;

#if DABRELLE_LANES_SSE2
    const __m128d scale = _mm_set1_pd (kFullScale), highest = _mm_set1_pd (kHighest), lowest = _mm_set1_pd (kLowest);

    // Clamped as doubles, so that nothing out of range reaches the conversion; a not-a-number
    // lane comes out of the clamp as a bound and is cleared at the end.
    const auto convert = [&] (__m128 pair)
    {
        const __m128d scaled = _mm_mul_pd (_mm_cvtps_pd (pair), scale);
        return _mm_cvtpd_epi32 (_mm_max_pd (_mm_min_pd (scaled, highest), lowest));
    };

    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (source + i);
        __m128i r = _mm_unpacklo_epi64 (convert (x), convert (_mm_movehl_ps (x, x)));
        r = _mm_and_si128 (r, _mm_castps_si128 (_mm_cmpord_ps (x, x)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i), r);
    }
#endif

    for (; i < count; ++i)
        destination[i] = floatToInt (source[i]);
}
} // namespace app
