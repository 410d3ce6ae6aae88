// A file's DC offset: each channel's mean, the voice whose offset is largest, and the offsets
// taken out before the engine when asked.
#include "app/render/DcOffset.h"

#include <algorithm>
#include <cmath>

namespace app
{
void ChannelSums::add (const juce::AudioBuffer<float>& buffer, int n)
{
    for (size_t ch = 0; ch < sums.size(); ++ch)
    {
        // Eight float sums side by side, which the compiler runs in vector lanes, added into
        // the double every 1024 samples: so few lose nothing a mean needs.
        const float* x = buffer.getReadPointer ((int) ch);

        for (int from = 0; from < n; from += 1024)
        {
            const int to = std::min (n, from + 1024);
            float part[8] {}, top[8] {};
            int i = from;

            // A sample that is not finite or absurdly large counts as 0, as the engine hears it.
            for (; i + 8 <= to; i += 8)
                for (int k = 0; k < 8; ++k)
                {
                    const float v = std::abs (x[i + k]) <= 1.0e9f ? x[i + k] : 0.0f;
                    part[k] += v;
                    top[k] = std::max (top[k], std::abs (v));
                }

            for (; i < to; ++i)
            {
                const float v = std::abs (x[i]) <= 1.0e9f ? x[i] : 0.0f;
                part[0] += v;
                top[0] = std::max (top[0], std::abs (v));
            }

            for (int k = 0; k < 8; ++k)
            {
                sums[ch] += (double) part[k];
                peak = std::max (peak, top[k]);
            }
        }
    }
}

std::vector<double> ChannelSums::means (juce::int64 frames) const
{
    std::vector<double> m (sums);

    for (auto& v : m)
        v /= (double) juce::jmax ((juce::int64) 1, frames);

    return m;
}

std::vector<double> channelMeans (juce::AudioFormatReader& reader, juce::int64 length, int channels)
{
    constexpr int slice = 65536;
    juce::AudioBuffer<float> buffer (channels, slice);
    ChannelSums sums (channels);

    for (juce::int64 pos = 0; pos < length; pos += slice)
    {
        const int n = (int) juce::jmin ((juce::int64) slice, length - pos);

        if (! reader.read (&buffer, 0, n, pos, true, channels > 1))
            return {};

        sums.add (buffer, n);
    }

    return sums.means (length);
}

std::vector<float> offsetsToRemove (const std::vector<double>& means, const Engines& engines)
{
    std::vector<float> offsets (means.size(), 0.0f);

    for (const auto& v : engines.list)
        if (! v.passesThrough)
            for (int ch = v.firstChannel; ch < v.firstChannel + v.numChannels; ++ch)
                offsets[(size_t) ch] = (float) means[(size_t) ch];

    return offsets;
}

void removeOffsets (juce::AudioBuffer<float>& buffer, int n, const std::vector<float>& offsets)
{
    // A channel without an offset is not touched: adding 0 would flush its denormals.
    for (size_t ch = 0; ch < offsets.size(); ++ch)
        if (std::fpclassify (offsets[ch]) != FP_ZERO)
            juce::FloatVectorOperations::add (buffer.getWritePointer ((int) ch), -offsets[ch], n);
}

void describeOffset (const std::vector<double>& means, const Engines& engines, RenderResult& result)
{
    for (const auto& v : engines.list)
    {
        if (v.passesThrough)
            continue;

        double offset = 0.0;

        for (int ch = v.firstChannel; ch < v.firstChannel + v.numChannels; ++ch)
            offset += means[(size_t) ch] / v.numChannels;

        if (std::abs (offset) > std::abs (result.dcOffset))
        {
            result.dcOffset = offset;
            result.dcOffsetChannel = v.numChannels == 1 && engines.list.size() > 1 ? v.firstChannel + 1 : 0;
        }
    }
}
} // namespace app
