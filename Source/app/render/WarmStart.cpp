// Starting a file's voices as if they had been listening: their envelopes primed from what
// their detectors alone hear of the file's opening.
#include "app/render/WarmStart.h"
#include "EnginePass.h"

#include <algorithm>

namespace app
{
Hearing::Hearing (double rate, int firstChannel, int numChannels)
    : detector (engine::coldDetector (rate)), first (firstChannel), channels (numChannels),
      head (juce::jmax (1, (int) (kVoiceAtStartSeconds * rate)))
{
    low.reserve ((size_t) (kWarmStartSeconds * rate) + 1);
}

void Hearing::add (const juce::AudioBuffer<float>& audio, int n)
{
    const float* left = audio.getReadPointer (first);
    const float* right = channels == 2 ? audio.getReadPointer (first + 1) : left;

    // The head first, for the voice level there, then the rest. The detector takes the same
    // steps however its samples are split.
    for (int done = 0; done < n;)
    {
        const int heard = (int) low.size();
        const int len = heard < head ? juce::jmin (n - done, head - heard) : n - done;
        low.resize ((size_t) (heard + len));
        engine::runDetector (detector, left + done, right + done, len, low.data() + heard);
        done += len;

        if (heard + len == head)
            voiceAtStart = detector.envVoice;
    }
}

WarmStart::WarmStart (Engines& v, double sampleRate)
    : engines (v), rate (sampleRate), openingFrames ((int) (kWarmStartSeconds * sampleRate))
{
    for (const auto& voice : engines.list)
        if (! voice.passesThrough)
            hearings.emplace_back (rate, voice.firstChannel, voice.numChannels);
}

bool WarmStart::needed (juce::int64 length, double rate)
{
    return length >= (juce::int64) (kWarmStartSeconds * rate);
}

void WarmStart::hear (const juce::AudioBuffer<float>& audio, int n)
{
    for (auto& h : hearings)
        h.add (audio, n);
}

void WarmStart::prime()
{
    auto h = hearings.begin();

    for (auto& v : engines.list)
    {
        if (v.passesThrough)
            continue;

        auto& lows = h->low;
        jassert (lows.size() == (size_t) openingFrames); // the whole opening, heard
        const auto settled = std::min ((size_t) (0.1 * rate), lows.size() - 1);
        auto middle = lows.begin() + (std::ptrdiff_t) (settled + (lows.size() - settled) / 2);
        std::nth_element (lows.begin() + (std::ptrdiff_t) settled, middle, lows.end());

        v.processor->envLow = v.processor->envLowSlow = *middle;
        v.processor->envVoice = h->voiceAtStart;
        ++h;
    }
}
} // namespace app
