/*
 * Measures audio code in nanoseconds per frame and loads the plug-ins to be measured. One timing
 * loop serves both a whole processor and the bare chain: each caller sets up its subject, then
 * passes a lambda that handles one block. The subject's state carries over from run to run.
 */
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace timing
{
using Clock = std::chrono::steady_clock;

double timeBlocks (const juce::AudioBuffer<float>& source, int channels, int block, double seconds, double rate, int runs,
                   const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    juce::AudioBuffer<float> buffer (channels, block);
    // Rounded down to whole blocks: 0.5 s at 48 kHz in blocks of 512 is 46.875, so 46.
    const auto blocks = (int) (seconds * rate / block);
    std::vector<double> times;

    for (int run = 0; run <= runs; ++run)
    {
        int pos = 0;
        const auto start = Clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            // Refilled each time because `process` may overwrite the buffer; the copy is inside
            // the timed span. Channels beyond the source's repeat it: with a stereo source,
            // channel 2 gets channel 0.
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, source, ch % source.getNumChannels(), pos, block);

            process (buffer);
            // Keeps the next copy inside the source, which must be longer than one block.
            pos = (pos + block) % (source.getNumSamples() - block);
        }

        if (run > 0)
            times.push_back (std::chrono::duration<double, std::nano> (Clock::now() - start).count() / (blocks * (double) block));
    }

    std::sort (times.begin(), times.end());
    // Needs `runs` of at least 1; with 7 this is the fourth smallest.
    return times[times.size() / 2];
}

double timeProcessor (juce::AudioProcessor& p, const juce::AudioBuffer<float>& source, int channels, double rate, int block,
                      double seconds, int runs)
{
    // processBlock uses one buffer for inputs and outputs, so it must hold the larger count,
    // side-chain included.
    const int ioChannels = std::max ({ channels, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() });
    juce::MidiBuffer midi;
    p.prepareToPlay (rate, block);
    const double ns = timeBlocks (source, ioChannels, block, seconds, rate, runs, [&] (auto& buffer) { p.processBlock (buffer, midi); });
    p.releaseResources();
    return ns;
}

double timeLimit (const juce::AudioBuffer<float>& source, double rate, int block, double seconds, int runs, LimitChain::Parts parts)
{
    LimitChain chain ((float) rate);
    std::vector<float> gains ((size_t) block);
    return timeBlocks (source, 2, block, seconds, rate, runs,
                       [&] (auto& buffer) { chain.run (buffer.getReadPointer (0), buffer.getReadPointer (1), gains.data(), block, parts); });
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& why)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);

    if (types.isEmpty())
    {
        why = "not installed";
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, why);

    if (instance != nullptr)
        instance->enableAllBuses();

    return instance;
}
} // namespace timing
