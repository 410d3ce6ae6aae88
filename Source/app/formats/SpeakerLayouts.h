#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

// Which channel feeds which speaker, as each format defines it.
namespace app
{
/** The speakers of a WAV speaker mask, in the order a WAV file's channels feed them; empty
    when the mask does not name `channels` speakers. */
juce::AudioChannelSet layoutFromMask (juce::uint32 mask, int channels);

/** The layout FLAC gives a file of `channels` channels without a mask of its own: 3 to 8
    channels are front left, right and centre, then LFE and the surrounds, in a WAV file's
    order (six are 5.1 with the LFE fourth); 0 for other counts. */
juce::uint32 flacDefaultMask (int channels);

/** A FLAC file's WAVEFORMATEXTENSIBLE_CHANNEL_MASK tag, which overrides its default layout. */
std::optional<juce::uint32> flacMaskTag (const juce::File& flac);

/** For an Ogg Vorbis stream of 3 to 8 channels, which of its channels feeds each speaker of
    its layout in a WAV file's order (Vorbis has the centre second and, with six channels,
    the LFE last); empty for other counts. */
std::vector<int> vorbisToWavOrder (int channels);

/** The WAV mask of a Vorbis stream's layout, 0 for a count Vorbis defines none for. */
juce::uint32 vorbisMask (int channels);

/** A reader of `source`'s channels in another order: channel k is source channel `order[k]`. */
class ReorderedReader final : public juce::AudioFormatReader
{
public:
    ReorderedReader (std::unique_ptr<juce::AudioFormatReader> source, std::vector<int> order);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    std::vector<int> order;
    std::vector<int*> pointers;
};
} // namespace app
