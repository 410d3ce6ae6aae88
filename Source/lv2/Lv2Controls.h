#pragma once

// The control input ports that stand for the processor's parameters, as the audio thread
// reads them: a port's value is applied only when it moves, so that a value set elsewhere
// (the editor, a restored state) holds until the host moves that control.

#include "Lv2Ports.h"

#include <array>
#include <cmath>
#include <cstddef>

class Lv2Controls
{
public:
    /** Starts from the parameters' present values: a port the host leaves at that value
        changes nothing. */
    explicit Lv2Controls (const std::array<float, lv2port::kNumParameters>& present) noexcept : seen (present) {}

    void connect (int index, const float* port) noexcept { ports[(std::size_t) index] = port; }

    /** Calls `apply (index, value)` for each connected port whose value moved since it was
        last seen. A value that is not a number is passed over. */
    template <typename Apply>
    void forEachChange (Apply&& apply) noexcept
    {
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            if (ports[i] == nullptr)
                continue;

            const float v = *ports[i];

            // Compared exactly: any move the host makes is one. A NaN never is.
            if (std::isnan (v) || ! (v < seen[i] || v > seen[i]))
                continue;

            seen[i] = v;
            apply ((int) i, v);
        }
    }

private:
    std::array<const float*, lv2port::kNumParameters> ports {};
    std::array<float, lv2port::kNumParameters> seen;
};
