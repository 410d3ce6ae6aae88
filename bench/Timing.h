#pragma once

#include "LimitChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** How the speed table times a processor: blocks of one size over a looped signal, the
    median of several runs after one that warms up, in nanoseconds per frame. */
namespace timing
{
/** Median over `runs` of the cost per frame of `process` on blocks of `block` frames of
    `source` (looped), after one run that warms up. `process` works in place. */
double timeBlocks (const juce::AudioBuffer<float>& source, int channels, int block, double seconds, double rate, int runs,
                   const std::function<void (juce::AudioBuffer<float>&)>& process);

/** A processor's cost per frame on `source` with `channels` channels, prepared for `block`. */
double timeProcessor (juce::AudioProcessor& p, const juce::AudioBuffer<float>& source, int channels, double rate, int block,
                      double seconds, int runs);

/** The bare serial chain's cost per frame on `source`, in whole or in part. */
double timeLimit (const juce::AudioBuffer<float>& source, double rate, int block, double seconds, int runs, LimitChain::Parts parts);

/** The plug-in `identifier` (an LV2 URI, a VST3 bundle's path) of `format`, with all its buses
    enabled; null with the reason in `why`. */
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& why);
} // namespace timing
