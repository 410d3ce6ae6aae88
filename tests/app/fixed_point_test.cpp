#include "FixedPoint.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// The renderer's writer converts to integers itself; the files must hold what JUCE's own
// float path would have written, bit for bit.
namespace
{
/** An integer file of `audio` in memory, written by JUCE's float path or from floatsToInts
    through the writer's integer path. */
juce::MemoryBlock fileOf (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, int bits, bool ownConversion)
{
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, (unsigned int) audio.getNumChannels(), bits, {}, 0));

    if (writer == nullptr || writer->isFloatingPoint())
    {
        ADD_FAILURE() << "no integer writer for " << bits << " bits";
        return {};
    }

    if (! ownConversion)
    {
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    else
    {
        std::vector<std::vector<int>> ints ((size_t) audio.getNumChannels(), std::vector<int> ((size_t) audio.getNumSamples()));
        std::vector<const int*> channels;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            app::floatsToInts (audio.getReadPointer (ch), ints[(size_t) ch].data(), audio.getNumSamples());
            channels.push_back (ints[(size_t) ch].data());
        }

        channels.push_back (nullptr);
        writer->write (channels.data(), audio.getNumSamples());
    }

    writer.reset();
    return block;
}
} // namespace

TEST (FixedPoint, WritesWhatJucesFloatPathWrites)
{
    // Noise over twice full scale, the edges of the range and the values that are not numbers,
    // in an odd count so that the four-at-a-time loop leaves a tail.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> wide (-2.0f, 2.0f);
    juce::AudioBuffer<float> audio (2, 4099);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, wide (rng) * (i % 3 == 0 ? 1.0e-4f : 1.0f));

    const float special[] = { 1.0f, -1.0f, std::nextafter (1.0f, 0.0f), std::nextafter (-1.0f, 0.0f), 0.0f, -0.0f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(), 0.5f, -0.5f };

    for (int i = 0; i < (int) std::size (special); ++i)
    {
        audio.setSample (0, 100 + i, special[i]);
        audio.setSample (1, audio.getNumSamples() - 1 - i, special[i]);
    }

    // The integer formats the renderer writes (JUCE's 32-bit WAV is floating point, which the
    // renderer writes without converting).
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    for (auto* format : std::initializer_list<juce::AudioFormat*> { &wav, &aiff, &flac })
        for (const int bits : { 16, 24 })
        {
            SCOPED_TRACE (format->getFormatName() + " " + juce::String (bits));
            EXPECT_TRUE (fileOf (*format, audio, bits, true) == fileOf (*format, audio, bits, false));
        }

    // All 32 bits, against JUCE's rounding of the scaled sample, which its float path uses.
    std::vector<int> ints ((size_t) audio.getNumSamples());
    app::floatsToInts (audio.getReadPointer (0), ints.data(), audio.getNumSamples());

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double x = audio.getSample (0, i);
        const int expected = std::isnan (x) ? 0 : x <= -1.0 ? std::numeric_limits<int>::min()
                                                : x >= 1.0  ? std::numeric_limits<int>::max()
                                                            : juce::roundToInt (std::numeric_limits<int>::max() * x);
        ASSERT_EQ (ints[(size_t) i], expected) << "at " << i << ", " << x;
    }
}
