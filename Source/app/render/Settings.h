#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace app
{
/** The plug-in's settings for a render, in the plug-in's plain values; the command line
    fills them. */
struct Settings
{
    std::optional<float> sens, amount, freq, out;
    bool listen = false;
    bool bypass = false;
    juce::File state; // a saved-state block of the plug-in, applied before the values above
};
} // namespace app
