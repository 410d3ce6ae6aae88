#pragma once

#include <juce_core/juce_core.h>

namespace vx
{
/** The user's window-size file, shared by every instance of the maker's plug-ins.
    Only builds the path; touches nothing on disk. */
juce::File uiScaleFile();

/** The scale a window-size file asks for: 0.85 for "85", 0.75 for "75" (leading and
    trailing white space and anything after the number ignored), 1.0 for anything else,
    including a missing or unreadable file. */
float readUiScale (const juce::File& file);
} // namespace vx
