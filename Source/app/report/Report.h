#pragma once

#include "RenderResult.h"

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

/** The terminal's one-line summary of a rendered file. */
juce::String summaryLine (const juce::String& file, const RenderResult& result, const juce::File& output);
} // namespace app
