#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace app
{
/** Reads Ogg Opus files (.opus) through libopusfile; it writes none. Opus decodes at 48 kHz
    whatever the source's rate, and the encoder's pre-skip and the last page's end trim are
    left out, so a file lines up with its source. Files of three to eight channels in the
    Vorbis order (mapping family 1: L C R ...) come out in the WAV order (L R C LFE ...) with
    their speaker layout, so the LFE is known. */
class OpusAudioFormat final : public juce::AudioFormat
{
public:
    OpusAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
#if JUCE_MAJOR_VERSION >= 8
    std::unique_ptr<juce::AudioFormatWriter> createWriterFor (std::unique_ptr<juce::OutputStream>&,
                                                              const juce::AudioFormatWriterOptions&) override
    {
        return nullptr;
    }
#else
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override
    {
        return nullptr;
    }
#endif
};
} // namespace app
