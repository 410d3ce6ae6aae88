// Speaker layouts by format: WAV masks, FLAC's defaults and its mask tag, Vorbis's order.
#include "app/formats/SpeakerLayouts.h"

#include "app/formats/FlacComment.h"

#include <cstring>

namespace app
{
namespace
{
// WAV speaker bits: front left, right, centre, LFE, back left, right, ..., back centre (8),
// side left (9) and right (10).
constexpr juce::uint32 kFL = 1u << 0, kFR = 1u << 1, kFC = 1u << 2, kLFE = 1u << 3, kBL = 1u << 4, kBR = 1u << 5, kBC = 1u << 8,
                       kSL = 1u << 9, kSR = 1u << 10;

/** Vorbis's channel order for 3 to 8 channels, as WAV speaker bits. */
std::vector<juce::uint32> vorbisSpeakers (int channels)
{
    switch (channels)
    {
        case 3: return { kFL, kFC, kFR };
        case 4: return { kFL, kFR, kBL, kBR };
        case 5: return { kFL, kFC, kFR, kBL, kBR };
        case 6: return { kFL, kFC, kFR, kBL, kBR, kLFE };
        case 7: return { kFL, kFC, kFR, kSL, kSR, kBC, kLFE };
        case 8: return { kFL, kFC, kFR, kSL, kSR, kBL, kBR, kLFE };
        default: return {};
    }
}
} // namespace

juce::AudioChannelSet layoutFromMask (juce::uint32 mask, int channels)
{
    // JUCE's channel types are the WAV bits' positions plus one, in the same order.
    juce::AudioChannelSet layout;

    for (int bit = 0; bit < 32; ++bit)
        if ((mask & (1u << bit)) != 0)
            layout.addChannel (static_cast<juce::AudioChannelSet::ChannelType> (bit + 1));

    return layout.size() == channels ? layout : juce::AudioChannelSet();
}

juce::uint32 flacDefaultMask (int channels)
{
    switch (channels)
    {
        case 3: return kFL | kFR | kFC;
        case 4: return kFL | kFR | kBL | kBR;
        case 5: return kFL | kFR | kFC | kBL | kBR;
        case 6: return kFL | kFR | kFC | kLFE | kBL | kBR;
        case 7: return kFL | kFR | kFC | kLFE | kBC | kSL | kSR;
        case 8: return kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR;
        default: return 0;
    }
}

namespace
{
/** A channel mask as tags write it: hexadecimal after "0x" (as flac writes it), or decimal;
    nothing for a value that is neither, so that the format's own layout applies. */
std::optional<juce::uint32> maskValue (const juce::String& text)
{
    if (text.startsWithIgnoreCase ("0x") && text.length() > 2 && text.substring (2).containsOnly ("0123456789abcdefABCDEF"))
        return (juce::uint32) text.substring (2).getHexValue64();

    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
        return (juce::uint32) text.getLargeIntValue();

    return {};
}
} // namespace

std::optional<juce::uint32> flacMaskTag (const juce::File& flac)
{
    const auto tag = flacComment (flac, "WAVEFORMATEXTENSIBLE_CHANNEL_MASK");
    return tag.has_value() ? maskValue (tag->trim()) : std::nullopt;
}

std::vector<int> vorbisToWavOrder (int channels)
{
    const auto speakers = vorbisSpeakers (channels);
    std::vector<int> order;

    // WAV's order is the bits' order: for each speaker, lowest bit first, its Vorbis channel.
    for (int bit = 0; bit < 32; ++bit)
        for (size_t ch = 0; ch < speakers.size(); ++ch)
            if (speakers[ch] == (1u << bit))
                order.push_back ((int) ch);

    return order;
}

juce::uint32 vorbisMask (int channels)
{
    juce::uint32 mask = 0;

    for (const auto speaker : vorbisSpeakers (channels))
        mask |= speaker;

    return mask;
}

ReorderedReader::ReorderedReader (std::unique_ptr<juce::AudioFormatReader> s, std::vector<int> o)
    : juce::AudioFormatReader (nullptr, s->getFormatName()), source (std::move (s)), order (std::move (o)),
      pointers (order.size(), nullptr)
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    metadataValues = source->metadataValues;
}

bool ReorderedReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    std::fill (pointers.begin(), pointers.end(), nullptr);

    for (int k = 0; k < juce::jmin (numDestChannels, (int) order.size()); ++k)
        pointers[(size_t) order[(size_t) k]] = destSamples[k];

    return source->readSamples (pointers.data(), (int) pointers.size(), startOffsetInDestBuffer, startSampleInFile, numSamples);
}
} // namespace app
