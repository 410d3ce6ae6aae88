#pragma once

#include <juce_core/juce_core.h>

namespace app
{
/** The render's steps of about 1 ms, which the report and the plot follow, read from the
    processors' sample logs; the processors run in blocks of whole steps, about 512 samples,
    over slices read and written in the background. */
struct Steps
{
    explicit Steps (double rate) : step (juce::jmax (1, (int) (rate / 1000.0))), block (step * juce::jmax (1, 512 / step)) {}

    const int step, block;
    static constexpr int slice = 32768;
};

} // namespace app
