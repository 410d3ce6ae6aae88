// One way to make an audio writer under JUCE 7 and JUCE 8.
#include "app/formats/MakeWriter.h"

namespace app
{
// Builds the writer through whichever createWriterFor the JUCE version offers: an options object
// from version 8, separate arguments before it. Both branches pass the layout only when its size
// equals `channels`, so an empty or mismatched one falls back to the plain count.
std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format, std::unique_ptr<juce::OutputStream>& stream,
                                                     double sampleRate, int channels, int bits,
                                                     const juce::StringPairArray& metadata, const juce::AudioChannelSet& layout)
{
#if JUCE_MAJOR_VERSION >= 8
    std::unordered_map<juce::String, juce::String> values;

    for (const auto& key : metadata.getAllKeys())
        values[key] = metadata[key];

    auto options = juce::AudioFormatWriterOptions {}
                       .withSampleRate (sampleRate)
                       .withNumChannels (channels)
                       .withBitsPerSample (bits)
                       .withMetadataValues (values);

    if (layout.size() == channels)
        options = options.withChannelLayout (layout);

    return format.createWriterFor (stream, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        layout.size() == channels ? format.createWriterFor (stream.get(), sampleRate, layout, bits, metadata, 0)
                                  : format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, metadata, 0));

    // JUCE 7 takes a raw pointer, so the unique_ptr lets go only on success: without the release
    // the stream would be deleted twice.
    if (writer != nullptr)
        juce::ignoreUnused (stream.release()); // the writer owns it now

    return writer;
#endif
}
} // namespace app
