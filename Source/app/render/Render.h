#pragma once

#include "app/render/InputFile.h"
#include "Processor.h"
#include "app/render/RenderResult.h"
#include "app/render/Settings.h"

#include <atomic>

namespace app
{
/** What --channels `pick` (with --split or not) makes of `in`'s channels: the error that
    names the file, or empty when the list fits it. A file that cannot be opened gives no
    error here: its render says why. */
juce::String checkChannels (const juce::File& in, const juce::String& pick, bool split);

/** Applies a saved state and then the explicit values; a string is the error. */
juce::String applySettings (PlosiveProcessor& processor, const Settings& settings);

/** Runs `in` through `processor` and writes the result to `out` (through a temporary file
    moved into place only when complete). The output has the input's format, rate,
    channels and length, aligned sample for sample, and the input's bit depth unless the
    options ask for another. Samples an integer output cannot hold are counted. An analysis
    writes nothing. `framesDone` counts input frames as they are processed; when `cancel`
    becomes true the render stops and leaves nothing behind. When plosives fell where no voice
    was, the file is analysed again at lower sensitivities to find one that avoids them. */
RenderResult renderFile (PlosiveProcessor& processor, const juce::File& in, const juce::File& out,
                         std::atomic<juce::int64>& framesDone, const std::atomic<bool>* cancel = nullptr,
                         RenderOptions options = {});
} // namespace app
