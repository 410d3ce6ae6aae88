#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// WAV files of 64-bit floats, which JUCE's WAV reader refuses.
namespace app
{
/** Reads a WAV or RF64 file of 64-bit float samples (format 3, or extensible with the float
    sub-format) as 32-bit floats, each the nearest float to its sample: what a float output
    holds of it. Its `bitsPerSample` says 64. */
class Float64Wav final : public juce::AudioFormatReader
{
public:
    /** A reader of `file`, or null when it is no WAV or RF64 file of 64-bit floats. */
    static std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    Float64Wav (juce::InputStream* stream, juce::int64 dataStart);

    const juce::int64 dataStart;
    std::vector<double> frames;
};
} // namespace app
