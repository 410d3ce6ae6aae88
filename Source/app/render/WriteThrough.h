#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace app
{
/** Makes a folder and its parents. Other jobs may be making some of them at the same
    moment, and a step that finds its folder already made fails, so it tries again. */
bool makeFolder (const juce::File& folder);

/** Writes `target` whole or not at all: makes its folder, has `write` fill a temporary file
    beside it, and moves that over the target only when `write` says it succeeded. Whatever
    fails, no partial file is left, and an existing target is untouched. */
bool writeThroughTemporary (const juce::File& target, const std::function<bool (const juce::File& temporary)>& write);
} // namespace app
