#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace app
{
/** A writer of `format` on `stream`, made with JUCE 8's writer options or JUCE 7's arguments.
    The writer takes the stream when it is made; `stream` is left as it was when no writer
    could be made. A `layout` of `channels` speakers is written where the format keeps one
    (WAV); an empty layout gives the channel count alone. */
std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format, std::unique_ptr<juce::OutputStream>& stream,
                                                     double sampleRate, int channels, int bits,
                                                     const juce::StringPairArray& metadata = {},
                                                     const juce::AudioChannelSet& layout = {});
} // namespace app
