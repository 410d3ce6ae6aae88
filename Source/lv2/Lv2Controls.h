#pragma once

// The control input ports that stand for the processor's parameters, as the audio thread
// reads them: a port's value is applied only when it moves, so that a value set elsewhere
// (the editor, a restored state) holds until the host moves that control.

#include "lv2/Lv2Ports.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

class Lv2Controls
{
public:
    /** Starts from the parameters' present values: a port the host leaves at that value
        changes nothing. */
    explicit Lv2Controls (const std::array<float, lv2port::kNumParameters>& present) noexcept
    {
        for (std::size_t i = 0; i < present.size(); ++i)
            seen[i].store (present[i], std::memory_order_relaxed);
    }

    void connect (int index, const float* port) noexcept { ports[(std::size_t) index] = port; }

    /** Audio thread: calls `apply (index, value)` for each connected port whose value moved
        since it was last seen. A value that is not a number is passed over. */
    template <typename Apply>
    void forEachChange (Apply&& apply) noexcept
    {
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            if (ports[i] == nullptr)
                continue;

            const float v = *ports[i];

            if (std::isnan (v) || isLastSeen ((int) i, v))
                continue;

            seen[i].store (v, std::memory_order_relaxed);
            apply ((int) i, v);
            applied[i].store (true, std::memory_order_release);
        }
    }

    /** Any thread: whether `value` is the port's value as last taken (its last move, or the
        start), compared exactly: any other value is a move the audio thread has yet to take. */
    bool isLastSeen (int index, float value) const noexcept
    {
        const float s = seen[(std::size_t) index].load (std::memory_order_relaxed);
        return ! (value < s || value > s);
    }

    /** Any thread: whether a move of this port was applied since the last call. */
    bool takeApplied (int index) noexcept { return applied[(std::size_t) index].exchange (false, std::memory_order_acquire); }

private:
    std::array<const float*, lv2port::kNumParameters> ports {};
    std::array<std::atomic<float>, lv2port::kNumParameters> seen;
    std::array<std::atomic<bool>, lv2port::kNumParameters> applied {};
};
