#pragma once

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

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    WavFrames (juce::InputStream* stream, const juce::AudioFormatReader& wav, juce::int64 dataStart);

    const juce::int64 dataStart;
    const int bytesPerSample, bytesPerFrame;
    static constexpr size_t kLead = 4;               // bytes before the frames, for the first one's unpacking
    static constexpr size_t kPieceBytes = 256 << 10; // the most read at once
    std::vector<char> raw;                           // the frames of the last read, as in the file, after kLead
};
} // namespace app
