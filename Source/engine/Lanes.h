/*
 * Lets filter, envelope and score code handle four floats per operation without branching. Values
 * enter a Float4 by load, set or broadcast, pass through arithmetic and comparisons, and leave by
 * store or lane. A comparison gives a Mask4, which select and keep use to choose per lane and
 * which bits() turns into an integer for ordinary tests. The preprocessor picks one of two sets of
 * the same types and functions, so a change to one set needs its match in the other. Everything
 * works on plain values with no shared state.
 */
#pragma once

#include "engine/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Four floats worked on side by side: SSE2 where the target has it (every x86-64), plain
// arrays everywhere else or when DABRELLE_SCALAR_LANES is defined. Both give the same
// results bit for bit: each lane does the very IEEE operations the scalar code would.
#if ! DABRELLE_SCALAR_LANES && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
 #define DABRELLE_LANES_SSE2 1
 #include <emmintrin.h>
#else
 // Defined as 0 so that other headers can test it with #if. DenormalsOff tests it too, so forcing
 // scalar lanes also moves that class to JUCE's guard.
 #define DABRELLE_LANES_SSE2 0
#endif

namespace lanes
{
#if DABRELLE_LANES_SSE2

/** Four floats. */
struct Float4
{
    __m128 v;

    // The unaligned load lets callers pass ordinary float arrays, such as those in SectionLanes.
    static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    // setr takes its arguments in lane order, so `a` lands in lane 0.
    static Float4 set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }

    /** [p[0], p[1], 0, 0] */
    static Float4 pair (const float* p) noexcept
    {
        // Reads just the eight bytes of two floats, with no alignment needed, and zeroes the upper
        // lanes, so `p` may point at the last pair of an array.
        return { _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))) };
    }

    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    template <int n>
    float lane() const noexcept
    {
        // Copies lane n into lane 0 first, because the conversion reads only the lowest lane.
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (n, n, n, n)));
    }
};

/** Four lanes of all ones (true) or all zeros (false). */
struct Mask4
{
    __m128 v;

    /** Lanes n with bit n of `bits` set are true. */
    static Mask4 fromBits (int bits) noexcept
    {
        const auto lane = [bits] (int n) { return (bits >> n & 1) != 0 ? -1 : 0; };
        // The integers are reinterpreted, not converted: -1 is all ones as bits, while -1.0f is
        // not. Bits 0b0011 make lanes 0 and 1 true.
        return { _mm_castsi128_ps (_mm_setr_epi32 (lane (0), lane (1), lane (2), lane (3))) };
    }

    /** Bit n set where lane n is true. */
    int bits() const noexcept { return _mm_movemask_ps (v); }
};

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

/** The smaller and the larger of each pair: b where either is NaN. */
inline Float4 min (Float4 a, Float4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
// The order of the operands matters: scoresOf passes its floor as `b`, so a NaN level comes out as
// -100 dB.
inline Float4 max (Float4 a, Float4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

// Clears the sign bit, the only bit set in -0.0f; a NaN stays a NaN.
inline Float4 abs (Float4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

inline Mask4 operator> (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
// False where either side is NaN, as > is, so the two are not opposites. The lane version of sane
// relies on this to turn NaN into 0.
inline Mask4 operator<= (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline Mask4 operator& (Mask4 a, Mask4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }

/** a where the mask is true, b elsewhere. */
inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept
{
    // A bitwise blend, which works because each mask lane is all ones or all zeros. Both inputs
    // are computed whichever one is taken.
    return { _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)) };
}

/** a where the mask is true, 0 elsewhere. */
inline Float4 keep (Mask4 m, Float4 a) noexcept { return { _mm_and_ps (m.v, a.v) }; }

/** [a0, a1, b0, b1] */
inline Float4 lowHalves (Float4 a, Float4 b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }

/** [a2, a3, a2, a3] */
inline Float4 highHalf (Float4 a) noexcept { return { _mm_movehl_ps (a.v, a.v) }; }

/** [a_i, a_j, a_k, a_l] */
template <int i, int j, int k, int l>
Float4 shuffle (Float4 a) noexcept
{
    // The macro wants the highest lane first, hence the reversed order: shuffle<2, 1, 2, 1> gives
    // [a2, a1, a2, a1].
    return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (l, k, j, i)) };
}

/** fastmath::log2 on each lane, operation for operation. */
inline Float4 log2 (Float4 x) noexcept
{
    // Inputs must be positive and normal, since a sign bit would be shifted into the exponent.
    const __m128i bits = _mm_castps_si128 (x.v);
    const __m128i exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    const Float4 mantissa { _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007FFFFF)),
                                                           _mm_set1_epi32 (0x3F800000))) };
    // Folding keeps m near 1, where the short series is accurate. For x = 6 the exponent is 2 and
    // the mantissa 1.5, which becomes 0.75 with exponent 3: 3 - 0.415 = 2.585.
    const Mask4 fold = mantissa > Float4::broadcast (1.41421356f);
    const Float4 m = select (fold, mantissa * Float4::broadcast (0.5f), mantissa);
    // The scalar code adds the 1 as an integer before converting; here it is added as a float, and
    // such small whole numbers are exact either way.
    const Float4 e = Float4 { _mm_cvtepi32_ps (exponent) } + keep (fold, Float4::broadcast (1.0f));

    const Float4 one = Float4::broadcast (1.0f);
    const Float4 z = (m - one) / (m + one);
    const Float4 z2 = z * z;
    // The brackets follow fastmath::log2 exactly; regrouping the terms could change the rounding
    // and break the match between the two.
    const Float4 series = one + z2 * (Float4::broadcast (0.33333333f) + z2 * (Float4::broadcast (0.2f) + z2 * Float4::broadcast (0.14285714f)));
    const Float4 ln = Float4::broadcast (2.0f) * z * series;
    return e + ln * Float4::broadcast (1.44269504f);
}

#else

// The plain-array counterpart, with v[0] as lane 0.
struct Float4
{
    float v[4];

    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Float4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Float4 pair (const float* p) noexcept { return { { p[0], p[1], 0.0f, 0.0f } }; }
    void store (float* p) const noexcept { std::memcpy (p, v, sizeof (v)); }

    template <int n>
    float lane() const noexcept
    {
        return v[n];
    }
};

struct Mask4
{
    // Here a mask lane is a bool and not a bit pattern, so code outside should go through select,
    // keep and bits() and leave `v` alone.
    bool v[4];

    static Mask4 fromBits (int bits) noexcept { return { { (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0 } }; }
    // Packs the lanes as the SSE2 movemask does: lanes 0 and 1 true give 3.
    int bits() const noexcept { return (int) v[0] | (int) v[1] << 1 | (int) v[2] << 2 | (int) v[3] << 3; }
};

// Applies `op` to matching lanes; the lambdas passed in carry the actual arithmetic.
template <typename Op>
Float4 eachLane (Float4 a, Float4 b, Op op) noexcept
{
    return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
}

template <typename Op>
Mask4 eachTest (Float4 a, Float4 b, Op op) noexcept
{
    return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
}

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return eachLane (a, b, [] (float x, float y) { return x + y; }); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return eachLane (a, b, [] (float x, float y) { return x - y; }); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return eachLane (a, b, [] (float x, float y) { return x * y; }); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return eachLane (a, b, [] (float x, float y) { return x / y; }); }
inline Float4 min (Float4 a, Float4 b) noexcept { return eachLane (a, b, [] (float x, float y) { return x < y ? x : y; }); }
// Equal values and NaN fail the test and give y, the same choice the SSE2 instruction makes.
// std::max would treat these cases differently.
inline Float4 max (Float4 a, Float4 b) noexcept { return eachLane (a, b, [] (float x, float y) { return x > y ? x : y; }); }

// `a` is passed twice only to fit eachLane's two operands; the second is ignored.
inline Float4 abs (Float4 a) noexcept { return eachLane (a, a, [] (float x, float) { return std::fabs (x); }); }

inline Mask4 operator> (Float4 a, Float4 b) noexcept { return eachTest (a, b, [] (float x, float y) { return x > y; }); }
inline Mask4 operator<= (Float4 a, Float4 b) noexcept { return eachTest (a, b, [] (float x, float y) { return x <= y; }); }
inline Mask4 operator& (Mask4 a, Mask4 b) noexcept { return { { a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3] } }; }

inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept
{
    return { { m.v[0] ? a.v[0] : b.v[0], m.v[1] ? a.v[1] : b.v[1], m.v[2] ? a.v[2] : b.v[2], m.v[3] ? a.v[3] : b.v[3] } };
}

// Dropped lanes become +0.0f, the same bits that the SSE2 AND leaves.
inline Float4 keep (Mask4 m, Float4 a) noexcept { return select (m, a, Float4::broadcast (0.0f)); }
inline Float4 lowHalves (Float4 a, Float4 b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
inline Float4 highHalf (Float4 a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }

template <int i, int j, int k, int l>
Float4 shuffle (Float4 a) noexcept
{
    return { { a.v[i], a.v[j], a.v[k], a.v[l] } };
}

inline Float4 log2 (Float4 x) noexcept
{
    // Calls the scalar function directly, so a change to fastmath::log2 takes effect here at once
    // but must be repeated by hand in the SSE2 version.
    return { { fastmath::log2 (x.v[0]), fastmath::log2 (x.v[1]), fastmath::log2 (x.v[2]), fastmath::log2 (x.v[3]) } };
}

#endif
} // namespace lanes
