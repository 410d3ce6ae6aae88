#pragma once

#include "app/formats/WavHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// A WAV file's frames read in large pieces and unpacked in plain loops.
namespace app
{
/** Reads the frames of a WAV file of 16, 24 or 32-bit integers or 32-bit floats as JUCE's WAV
    reader does, to the same integers and floats, but in reads of up to 256 KiB of the file,
    unpacked a channel at a time in plain loops: JUCE's reads 5760 bytes at a time and unpacks
    each sample through its generic converters, which costs as much as the engine on a
    stereo file. */
class WavFrames final : public juce::AudioFormatReader
{
public:
    /** A reader of `file`'s frames, which start at byte `dataStart` and take `frameBytes`
        each, for a file that `wav` (JUCE's reader of it) reads; null when its samples are of
        another kind (8-bit, 64-bit, padded) or the file cannot be opened. */
    static std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file, const juce::AudioFormatReader& wav,
                                                            juce::int64 dataStart, int frameBytes);

    /** A reader of a file's frames as its header says them, where JUCE's reader reads them
        wrong or not at all: plain PCM of 12 or 20 bits, read in their 16 and 24-bit
        containers (the samples stand in the top bits, as ffmpeg reads them too), and a data
        chunk whose size is 0 or short of the frames that follow it, read to the last whole
        frame. `metadata` is what JUCE's reader found, if it opened the file. Null for
        samples of another kind (8-bit, compressed) or a file that cannot be opened. */
    static std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file, const WavHeader& header,
                                                            const juce::StringPairArray& metadata);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    WavFrames (juce::InputStream* stream, juce::int64 dataStart, int bytesPerSample, int channels);

    const juce::int64 dataStart;
    const int bytesPerSample, bytesPerFrame;
    static constexpr size_t kLead = 4;               // bytes before the frames, for the first one's unpacking
    static constexpr size_t kPieceBytes = 256 << 10; // the most read at once
    std::vector<char> raw;                           // the frames of the last read, as in the file, after kLead
};
} // namespace app
