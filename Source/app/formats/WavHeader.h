#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What a WAV or RF64 file's header says, read as devices write it: sizes of 0 or 0xFFFFFFFF,
// a data chunk that runs on past its size, padded samples of 12 or 20 bits.
namespace app
{
struct WavHeader
{
    int tag = 0;            // the format tag, or the extensible form's sub-format (1 PCM, 3 float, 6 A-law, 7 µ-law, ...)
    bool extensible = false;
    int channels = 0;
    double rate = 0.0;
    int blockAlign = 0;     // bytes a frame takes
    int bits = 0;           // the format chunk's bits per sample (12 in a 16-bit container)
    int validBits = 0;      // the extensible form's valid bits; else `bits`
    bool rf64 = false;
    juce::int64 dataStart = -1;
    juce::int64 dataSize = 0;     // what the header says the data holds (the ds64's for RF64)
    bool sizeUnknown = false;     // 0xFFFFFFFF: written to a pipe, its length unknown
    bool dataLast = false;        // nothing follows the data chunk
    juce::int64 fileSize = 0;
    juce::int64 factFrames = -1;  // the fact chunk's count of frames, which a compressed format's blocks overshoot; -1 without one

    /** Bytes a sample takes in the file: its container. */
    int containerBytes() const { return channels > 0 ? blockAlign / channels : 0; }

    /** Frames the header promises. */
    juce::int64 promisedFrames() const { return blockAlign > 0 ? dataSize / blockAlign : 0; }

    /** The whole frames that follow the data chunk's start to the end of the file. */
    juce::int64 framesToEnd() const
    {
        return blockAlign > 0 && dataStart >= 0 ? juce::jmax ((juce::int64) 0, fileSize - dataStart) / blockAlign : 0;
    }

    /** The frames to read: all those to the end of the file where the header's size is no
        length (a pipe's 0xFFFFFFFF), or where the data chunk is the file's last and more
        frames follow it than its size says (a recorder's 0); else what the header promises,
        which a file cut short does not hold (the renderer measures what it does). */
    juce::int64 framesHeld() const { return sizeUnknown || lengthWrong() ? framesToEnd() : promisedFrames(); }

    /** A plain PCM format whose samples are padded to a whole number of bytes (12 bits in
        16, 20 in 24): JUCE's reader takes the bits for the container and reads nothing. */
    bool paddedPcm() const { return tag == 1 && ! extensible && bits % 8 != 0 && containerBytes() * 8 > bits; }

    /** The header's data size is no length at all, or less than the frames that follow
        it to the end of the file: a recorder that lost power, or one still writing. */
    bool lengthWrong() const { return dataLast && ! sizeUnknown && framesToEnd() > promisedFrames(); }
};

/** The format and data chunks of a WAV, RF64 or BW64 file, its chunks walked to the end of
    the file whatever the RIFF size says; nothing when it has no format or data chunk. */
std::optional<WavHeader> readWavHeader (const juce::File& file);

/** The name of a compressed WAV format tag this renderer reads through a decoder ("A-law",
    "µ-law", "IMA ADPCM", "MS ADPCM", ...); empty for PCM and float and unknown tags. */
juce::String compressedWavName (int tag);
} // namespace app
