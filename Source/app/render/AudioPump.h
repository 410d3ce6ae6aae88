#pragma once

#include "app/render/OutputSpec.h"
#include "app/render/Steps.h"
#include "app/render/Engines.h"

#include <atomic>

// Pumping a file's audio through its voices into the writer.
namespace app
{
/** Everything a render needs besides its audio. */
struct Job
{
    Input& input;
    const OutputSpec& output;
    const RenderOptions& options;
    std::atomic<juce::int64>& framesDone;
    const std::atomic<bool>* cancel;
};

/** The audio through the voices into the writer, a slice at a time, with the peak, the
    clipped samples and the stereo correlation measured on the way. */
juce::String pumpAudio (const Job& job, Engines& engines, juce::AudioFormatWriter& writer, const Steps& steps, RenderResult& result);
} // namespace app
