#pragma once

#include "engine/Lanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

#if DABRELLE_LANES_SSE2
 #include <xmmintrin.h>
#endif

/** Flush-to-zero and denormals-are-zero for a scope, and the caller's mode back at its end.
    A caller that has them on already (most hosts' audio threads, the renderer) pays one read
    of the control register; on x86 it is read and written inline, where JUCE's guard takes
    three calls a block. */
class DenormalsOff
{
public:
#if DABRELLE_LANES_SSE2
    DenormalsOff() noexcept
    {
        if (! wereOff())
            _mm_setcsr (before | kFlushAndZero);
    }

    ~DenormalsOff()
    {
        if (! wereOff())
            _mm_setcsr (before);
    }

private:
    static constexpr unsigned int kFlushAndZero = 0x8040; // FTZ and DAZ, as JUCE's guard sets them

    bool wereOff() const noexcept { return (before & kFlushAndZero) == kFlushAndZero; }

    const unsigned int before = _mm_getcsr();
#else
    DenormalsOff() noexcept
    {
        if (! juce::FloatVectorOperations::areDenormalsDisabled())
            guard.emplace();
    }

private:
    std::optional<juce::ScopedNoDenormals> guard;
#endif

    JUCE_DECLARE_NON_COPYABLE (DenormalsOff)
};
