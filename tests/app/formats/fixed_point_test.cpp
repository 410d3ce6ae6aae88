#include "app/formats/FixedPoint.h"
#include "app/formats/MakeWriter.h"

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
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::MemoryOutputStream> (block, false);
    auto writer = app::makeWriter (format, stream, 48000.0, audio.getNumChannels(), bits);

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

TEST (FixedPoint, AnIntegerFileReadAndWrittenAgainIsUnchanged)
{
    // Every 16-bit value, and 24-bit values in steps across the range with both ends of full
    // scale and the values around half scale, where a scale of 2^31 - 1 loses a step.
    for (const int bits : { 16, 24 })
    {
        const int top = 1 << (bits - 1);
        std::vector<int> samples;

        for (int v = -top; v < top; v += bits == 16 ? 1 : 97)
            samples.push_back (v);

        for (const int v : { -top, -top + 1, -top / 2 - 1, -top / 2, top / 2 - 1, top / 2, top / 2 + 1, top - 2, top - 1 })
            samples.push_back (v);

        juce::AudioBuffer<float> audio (1, (int) samples.size());

        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, (float) samples[(size_t) i] / (float) top);

        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;

        for (auto* format : std::initializer_list<juce::AudioFormat*> { &wav, &aiff, &flac })
        {
            SCOPED_TRACE (format->getFormatName() + " " + juce::String (bits));
            const auto file = fileOf (*format, audio, bits, true);

            // Read back as JUCE's readers give it to the renderer, then written again.
            std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new juce::MemoryInputStream (file, false), true));
            ASSERT_NE (reader, nullptr);
            juce::AudioBuffer<float> read (1, (int) reader->lengthInSamples);
            reader->read (&read, 0, read.getNumSamples(), 0, true, false);

            for (int i = 0; i < read.getNumSamples(); ++i)
                ASSERT_EQ (read.getSample (0, i), audio.getSample (0, i)) << "read at " << i;

            EXPECT_TRUE (fileOf (*format, read, bits, true) == file);
        }
    }
}

TEST (FixedPoint, ScalesRoundsAndClipsEverySample)
{
    // Noise over twice full scale, the edges of the range and the values that are not numbers,
    // in an odd count so that the four-at-a-time loop leaves a tail.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> wide (-2.0f, 2.0f);
    std::vector<float> x (4099);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = wide (rng) * (i % 3 == 0 ? 1.0e-4f : 1.0f);

    const float special[] = { 1.0f, -1.0f, std::nextafter (1.0f, 0.0f), std::nextafter (-1.0f, 0.0f), 0.0f, -0.0f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(), 0.5f, -0.5f };

    for (size_t i = 0; i < std::size (special); ++i)
    {
        x[100 + i] = special[i];
        x[x.size() - 1 - i] = special[i];
    }

    std::vector<int> ints (x.size());
    app::floatsToInts (x.data(), ints.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        const double scaled = std::ldexp ((double) x[i], 31);
        const int expected = std::isnan (scaled) ? 0 : scaled >= 2147483647.0 ? std::numeric_limits<int>::max()
                                                     : scaled <= -2147483648.0 ? std::numeric_limits<int>::min()
                                                                               : (int) std::nearbyint (scaled);
        ASSERT_EQ (ints[i], expected) << "at " << i << ", " << x[i];
    }

    // Full scale both ways, and the sample just below positive full scale.
    EXPECT_EQ (ints[100], std::numeric_limits<int>::max());
    EXPECT_EQ (ints[101], std::numeric_limits<int>::min());
    EXPECT_EQ (ints[102], 2147483520);
}
