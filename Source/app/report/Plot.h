#pragma once

#include "app/render/RenderResult.h"

#include <functional>
#include <vector>

namespace app
{
/** Draws a whole file in the activity screen's style: level and low band mirrored about a
    baseline, cut bars hanging from the top, each found plosive marked, a time axis below.
    A string is the error. Written through a temporary file. */
juce::String writePlot (const juce::File& png, const juce::String& title, const RenderResult& result);

/** The plot's width in pixels for a file of `seconds`: 150 pixels a second, at least 880 and
    at most 8,000 (common viewers and ImageMagick refuse wider images), time compressed beyond. */
int plotWidth (double seconds);

/** The seconds between two ticks of the time axis, so that labels stay apart at `pixelsPerSecond`. */
double tickSeconds (double pixelsPerSecond);

/** A channel label under the plot: where it starts and what it says ("CH 3", or "CH 3 5 8"
    for plosives found on several channels at once, whose labels would otherwise overlap). */
struct ChannelLabel
{
    float x = 0.0f;
    juce::String text;
};

/** The labels for `bursts` (in time order) placed by `xOf`, one per cluster of plosives that
    start within a label's width of each other: a plosive starts a label of its own only where
    the label before it, as drawn (labelSpan), has ended. */
std::vector<ChannelLabel> channelLabels (const std::vector<Burst>& bursts, const std::function<float (double)>& xOf);

/** How far right of its plosive's marker a label reaches as drawn: its offset from the marker,
    its text in the label font, and a gap before the next. */
float labelSpan (const juce::String& text);
} // namespace app
