#pragma once

#include "app/render/RenderResult.h"
#include "app/render/Engines.h"

#include <juce_audio_formats/juce_audio_formats.h>

// A file's DC offset: measured on the way through, and taken out before the engine on request.
namespace app
{
/** Each channel's sum over the frames added, for its mean, and their peak; a sample the
    engine would hear as silence (not finite, or absurdly large) counts as 0. */
struct ChannelSums
{
    explicit ChannelSums (int channels) : sums ((size_t) channels, 0.0) {}

    /** The first `n` frames of `buffer`. */
    void add (const juce::AudioBuffer<float>& buffer, int n);

    /** Each channel's mean over `frames` frames. */
    std::vector<double> means (juce::int64 frames) const;

    std::vector<double> sums;
    float peak = 0.0f; // the largest magnitude added, of any channel
};

/** Each channel's mean over the first `length` frames of `reader`, read a slice at a time;
    empty when the file cannot be read. */
std::vector<double> channelMeans (juce::AudioFormatReader& reader, juce::int64 length, int channels);

/** The offsets each processed voice takes out of its channels: the channels' means (a
    channel that passes through keeps its own). */
std::vector<float> offsetsToRemove (const std::vector<double>& means, const Engines& engines);

/** Subtracts `offsets` from the first `n` frames of `buffer`, channel by channel (an offset
    of 0 leaves a channel as it is, bit for bit). */
void removeOffsets (juce::AudioBuffer<float>& buffer, int n, const std::vector<float>& offsets);

/** The result's offset: that of the processed voice whose offset is largest, as its detector
    hears it (the mean of its channels' means), and its channel. */
void describeOffset (const std::vector<double>& means, const Engines& engines, RenderResult& result);
} // namespace app
