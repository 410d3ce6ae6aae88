// Starting a file's voices as if they had been listening: their envelopes primed from the
// file's opening.
#include "WarmStart.h"

#include <algorithm>

namespace app
{
namespace
{
struct Opening
{
    float low = 0.0f, voice = 0.0f;
};

/** The typical low level and the voice level of `channels` channels of `opening` from
    `first`, as a processor of `settings` hears them. */
Opening listen (const juce::MemoryBlock& settings, const juce::AudioBuffer<float>& opening, int first, int channels, double rate)
{
    const int length = opening.getNumSamples();
    // The detector hears the channels' mean: a mono mix of them costs half a stereo pass.
    PlosiveProcessor scratch;
    scratch.setStateInformation (settings.getData(), (int) settings.getSize());
    scratch.setPlayConfigDetails (1, 1, rate, length);
    scratch.prepareToPlay (rate, length);

    std::vector<float> gains ((size_t) length), lows ((size_t) length);
    PlosiveProcessor::SampleLog log;
    log.gain = gains.data();
    log.envLow = lows.data();
    log.edges.reserve ((size_t) length);
    scratch.sampleLog = &log;

    juce::AudioBuffer<float> copy (1, length);
    copy.clear();

    for (int ch = 0; ch < channels; ++ch)
        copy.addFrom (0, 0, opening, first + ch, 0, length, 1.0f / (float) channels);

    juce::MidiBuffer midi;
    scratch.processBlock (copy, midi);
    scratch.sampleLog = nullptr;

    const auto settled = std::min ((size_t) (0.1 * rate), lows.size() - 1);
    auto middle = lows.begin() + (std::ptrdiff_t) (settled + (lows.size() - settled) / 2);
    std::nth_element (lows.begin() + (std::ptrdiff_t) settled, middle, lows.end());
    return { *middle, scratch.envVoice };
}
} // namespace

void warmStart (Voices& voices, const juce::AudioBuffer<float>& opening, double rate)
{
    // A clip shorter than that may be one word, whose pop would be most of what the median
    // sees: it starts cold, as the plug-in.
    if (opening.getNumSamples() < (int) (kWarmStartSeconds * rate))
        return;

    for (auto& v : voices.list)
    {
        if (v.passesThrough)
            continue;

        juce::MemoryBlock settings;
        v.processor->getStateInformation (settings);
        const auto heard = listen (settings, opening, v.firstChannel, v.numChannels, rate);
        v.processor->envLow = v.processor->envLowSlow = heard.low;
        v.processor->envVoice = heard.voice;
    }
}
} // namespace app
