// Starting a file's voices as if they had been listening: their envelopes primed from what
// their detectors alone hear of the file's opening.
#include "WarmStart.h"
#include "DetectorPass.h"

#include <algorithm>

namespace app
{
Heard hear (const juce::AudioBuffer<float>& opening, int first, int channels, double rate)
{
    const int length = opening.getNumSamples();
    Heard heard;

    if (length == 0)
        return heard;

    heard.low.resize ((size_t) length);
    auto detector = engine::coldDetector (rate);
    const float* left = opening.getReadPointer (first);
    const float* right = channels == 2 ? opening.getReadPointer (first + 1) : left;

    // The head first, for the voice level there, then the rest.
    const int head = juce::jlimit (1, length, (int) (kVoiceAtStartSeconds * rate));
    engine::listen (detector, left, right, head, heard.low.data());
    heard.voiceAtStart = detector.envVoice;
    engine::listen (detector, left + head, right + head, length - head, heard.low.data() + head);
    return heard;
}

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

        auto heard = hear (opening, v.firstChannel, v.numChannels, rate);
        auto& lows = heard.low;
        const auto settled = std::min ((size_t) (0.1 * rate), lows.size() - 1);
        auto middle = lows.begin() + (std::ptrdiff_t) (settled + (lows.size() - settled) / 2);
        std::nth_element (lows.begin() + (std::ptrdiff_t) settled, middle, lows.end());

        v.processor->envLow = v.processor->envLowSlow = *middle;
        v.processor->envVoice = heard.voiceAtStart;
    }
}
} // namespace app
