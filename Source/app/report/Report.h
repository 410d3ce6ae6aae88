#pragma once

#include "app/render/RenderResult.h"

namespace app
{
struct FileReport
{
    juce::String file;
    RenderResult result;
};

/** Writes one row per plosive of every file, as CSV or JSON by the file's ending; a string
    is the error. Written through a temporary file. */
juce::String writeReport (const juce::File& report, const std::vector<FileReport>& files);

/** The warning for a file whose output clipped (or, in an analysis that writes nothing, would
clip at the input's depth): how much, and what to do about it. */
juce::String clippingWarning (const juce::String& file, const RenderResult& result, bool analysed);

/** The note for a file with plosives where no voice was around them (room tone or rumble over
    the detector's level gate): how many, how loud the low band is there, and what to do; empty
    when there are none. */
juce::String roomToneNote (const juce::String& file, const RenderResult& result);

/** The warning for a file whose DC offset is large enough to hide plosives, with its size and
    what to do; empty otherwise. */
juce::String dcOffsetWarning (const juce::String& file, const RenderResult& result);

/** The terminal's one-line summary of a rendered file. */
juce::String summaryLine (const juce::String& file, const RenderResult& result, const juce::File& output);
} // namespace app
