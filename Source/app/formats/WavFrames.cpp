// A WAV file's frames read in large pieces and unpacked to JUCE's integers.
#include "app/formats/WavFrames.h"

#include <cstring>

namespace app
{
namespace
{
template <typename Word>
Word littleEndian (const char* at) noexcept
{
    Word w;
    std::memcpy (&w, at, sizeof (Word)); // one load, where the byte-wise form takes a load a byte
    return juce::ByteOrder::swapIfBigEndian (w);
}

/** One channel of `n` interleaved frames of `bytes`-byte little-endian samples, as the
    integers JUCE's reader makes of them: each sample in the top bits of an int, 32-bit floats
    as their bits. A 24-bit sample is read with the byte before it: the first frame's is one
    of the kLead bytes in front of the frames. */
template <int bytes>
void unpack (const char* from, int frameBytes, int* to, int n) noexcept
{
    for (int i = 0; i < n; ++i, from += frameBytes)
    {
        if constexpr (bytes == 2)
            to[i] = (int) ((juce::uint32) littleEndian<juce::uint16> (from) << 16);
        else if constexpr (bytes == 3)
            to[i] = (int) (littleEndian<juce::uint32> (from - 1) & 0xffffff00u); // the byte before is dropped
        else
            to[i] = (int) littleEndian<juce::uint32> (from);
    }
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> WavFrames::create (const juce::File& file, const juce::AudioFormatReader& wav,
                                                            juce::int64 dataStart, int frameBytes)
{
    const int bits = (int) wav.bitsPerSample;
    const bool read = wav.usesFloatingPointData ? bits == 32 : bits == 16 || bits == 24 || bits == 32;

    if (! read || dataStart < 0 || wav.numChannels == 0 || frameBytes != (int) wav.numChannels * bits / 8)
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    std::unique_ptr<WavFrames> reader (new WavFrames (stream.release(), dataStart, bits / 8, (int) wav.numChannels));
    reader->sampleRate = wav.sampleRate;
    reader->bitsPerSample = wav.bitsPerSample;
    reader->lengthInSamples = wav.lengthInSamples;
    reader->usesFloatingPointData = wav.usesFloatingPointData;
    reader->metadataValues = wav.metadataValues;
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> WavFrames::create (const juce::File& file, const WavHeader& h,
                                                            const juce::StringPairArray& metadata)
{
    const int bytes = h.containerBytes();
    const bool pcm = h.tag == 1 && (bytes == 2 || bytes == 3 || bytes == 4) && h.bits <= bytes * 8 && h.bits > (bytes - 1) * 8;
    const bool floats = h.tag == 3 && bytes == 4 && h.bits == 32;

    if ((! pcm && ! floats) || h.blockAlign != bytes * h.channels || h.dataStart < 0)
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    std::unique_ptr<WavFrames> reader (new WavFrames (stream.release(), h.dataStart, bytes, h.channels));
    reader->sampleRate = h.rate;
    reader->bitsPerSample = (unsigned int) bytes * 8; // the container's depth: 12 bits are written back as 16
    reader->lengthInSamples = h.framesHeld();
    reader->usesFloatingPointData = floats;
    reader->metadataValues = metadata;
    return reader;
}

WavFrames::WavFrames (juce::InputStream* stream, juce::int64 start, int sampleBytes, int channels)
    : juce::AudioFormatReader (stream, "WAV file"), dataStart (start), bytesPerSample (sampleBytes),
      bytesPerFrame (sampleBytes * channels)
{
    numChannels = (unsigned int) channels;
}

bool WavFrames::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                             juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);

    // In pieces of at most kPieceBytes, which stay in the cache while each channel is taken
    // out of them: a 32768-frame chunk of stereo 24-bit audio is one piece and one read.
    const int piece = juce::jmax (1, (int) kPieceBytes / bytesPerFrame);

    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = juce::jmin (piece, numSamples - done);
        const auto size = (size_t) n * (size_t) bytesPerFrame;
        raw.resize (kLead + size);
        char* const frames = raw.data() + kLead;
        input->setPosition (dataStart + (startSampleInFile + done) * bytesPerFrame);
        size_t got = 0;

        for (int bytes = 1; got < size && bytes > 0; got += (size_t) juce::jmax (0, bytes))
            bytes = input->read (frames + got, (int) (size - got));

        // What a cut file lacks reads as silence, as in JUCE's reader.
        std::memset (frames + got, 0, size - got);

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            int* to = destSamples[ch];

            if (to == nullptr)
                continue;

            to += startOffsetInDestBuffer + done;

            if (ch >= (int) numChannels)
            {
                std::memset (to, 0, (size_t) n * sizeof (int));
                continue;
            }

            const char* from = frames + ch * bytesPerSample;

            switch (bytesPerSample)
            {
                case 2:  unpack<2> (from, bytesPerFrame, to, n); break;
                case 3:  unpack<3> (from, bytesPerFrame, to, n); break;
                default: unpack<4> (from, bytesPerFrame, to, n); break;
            }
        }
    }

    return true;
}
} // namespace app
