#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace app
{
/** The plug-in's settings for a render, in the plug-in's plain values; the command line
    fills them. */
struct Settings
{
    /** Each parameter's value by its place in the parameter table; none: the state's, or
        the default. */
    std::array<std::optional<float>, parameters::kCount> values;
    juce::File state; // a saved-state block of the plug-in, applied before the values

    /** The value of parameter `id`, which must be in the table (a name that is not throws). */
    std::optional<float>& operator[] (std::string_view id) { return values[index (id)]; }
    const std::optional<float>& operator[] (std::string_view id) const { return values[index (id)]; }

private:
    static std::size_t index (std::string_view id) { return (std::size_t) (&parameters::spec (id) - parameters::kAll); }
};
} // namespace app
