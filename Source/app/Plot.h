#pragma once

#include "Render.h"

namespace app
{
/** Draws a whole file in the activity screen's style: level and low band mirrored about a
    baseline, cut bars hanging from the top, each found plosive marked, a time axis below.
    A string is the error. Written through a temporary file. */
juce::String writePlot (const juce::File& png, const juce::String& title, const RenderResult& result);
} // namespace app
