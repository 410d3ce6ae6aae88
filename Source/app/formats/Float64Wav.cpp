// A WAV file's 64-bit floats read as the nearest 32-bit ones.
#include "app/formats/Float64Wav.h"

#include <cstring>
#include <optional>

namespace app
{
namespace
{
/** What a WAV file's format and data chunks say, for a file of 64-bit floats. */
struct Layout
{
    int channels = 0;
    double rate = 0.0;
    juce::uint32 mask = 0;
    juce::int64 dataStart = -1, dataBytes = 0;
};

std::optional<Layout> readLayout (juce::InputStream& in)
{
    char riff[12] {};

    if (in.read (riff, 12) != 12 || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return {};

    // RF64 and BW64 give the data's size in their ds64 chunk, the first after the header.
    const bool rf64 = std::memcmp (riff, "RF64", 4) == 0 || std::memcmp (riff, "BW64", 4) == 0;

    if (! rf64 && std::memcmp (riff, "RIFF", 4) != 0)
        return {};

    Layout layout;
    bool float64 = false;
    juce::int64 ds64DataSize = -1;
    const auto total = in.getTotalLength();

    for (juce::int64 at = 12; at + 8 <= total;)
    {
        in.setPosition (at);
        char id[4] {};
        in.read (id, 4);
        const auto size = (juce::uint32) in.readInt();

        if (rf64 && std::memcmp (id, "ds64", 4) == 0 && size >= 16)
        {
            in.readInt64(); // the RIFF's size
            ds64DataSize = in.readInt64();
        }
        else if (std::memcmp (id, "fmt ", 4) == 0 && size >= 16)
        {
            const auto tag = (juce::uint16) in.readShort();
            layout.channels = (juce::uint16) in.readShort();
            layout.rate = (double) (juce::uint32) in.readInt();
            in.skipNextBytes (6); // bytes a second, block align
            const auto bits = (juce::uint16) in.readShort();
            auto subFormat = tag;

            if (tag == 0xfffe && size >= 40)
            {
                in.skipNextBytes (4); // extension size, valid bits
                layout.mask = (juce::uint32) in.readInt();
                subFormat = (juce::uint16) in.readShort(); // the GUID's first two bytes: 3 for IEEE float
            }

            float64 = subFormat == 3 && bits == 64;
        }
        else if (std::memcmp (id, "data", 4) == 0)
        {
            // What the header promises: a cut file holds less, which the renderer measures.
            layout.dataStart = at + 8;
            layout.dataBytes = rf64 && size == 0xffffffffu && ds64DataSize >= 0 ? ds64DataSize : (juce::int64) size;
            break;
        }

        at += 8 + (juce::int64) size + (size & 1);
    }

    if (! float64 || layout.channels < 1 || layout.rate <= 0.0 || layout.dataStart < 0)
        return {};

    return layout;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> Float64Wav::create (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    const auto layout = readLayout (*stream);

    if (! layout.has_value())
        return {};

    std::unique_ptr<Float64Wav> reader (new Float64Wav (stream.release(), layout->dataStart));
    reader->sampleRate = layout->rate;
    reader->numChannels = (unsigned int) layout->channels;
    reader->bitsPerSample = 64;
    reader->usesFloatingPointData = true;
    reader->lengthInSamples = layout->dataBytes / (8 * layout->channels);

    if (layout->mask != 0)
        reader->metadataValues.set ("ChannelMask", juce::String ((juce::int64) layout->mask));

    return reader;
}

Float64Wav::Float64Wav (juce::InputStream* stream, juce::int64 start) : juce::AudioFormatReader (stream, "WAV file"), dataStart (start) {}

bool Float64Wav::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                              int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);

    if (numSamples <= 0)
        return true;

    const auto channels = (int) numChannels;
    frames.assign ((size_t) numSamples * (size_t) channels, 0.0);
    input->setPosition (dataStart + startSampleInFile * 8 * channels);
    // What a cut file lacks reads as silence, as in JUCE's readers.
    input->read (frames.data(), (int) (frames.size() * sizeof (double)));

    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        if (destSamples[ch] == nullptr)
            continue;

        auto* to = reinterpret_cast<float*> (destSamples[ch] + startOffsetInDestBuffer);

        for (int i = 0; i < numSamples; ++i)
        {
            // Little-endian doubles, as the file holds them on the machines this runs on.
            to[i] = ch < channels ? (float) frames[(size_t) (i * channels + ch)] : 0.0f;
        }
    }

    return true;
}
} // namespace app
