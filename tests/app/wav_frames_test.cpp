// The renderer's own reader of WAV frames gives what JUCE's WAV reader gives, bit for bit,
// for every sample pattern, at any position, in whole and cut files.
#include "InputFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
struct Kind
{
    int bits, channels;
    bool isFloat;
};

/** A WAV file of `frames` frames of random bytes (every pattern: NaNs and infinities for
    floats), with a chunk of odd length before the data so that the data starts where no
    plain header puts it, cut `cut` bytes short of its end. */
juce::File writeWav (const Kind& k, int frames, int cut)
{
    const int frameBytes = k.channels * k.bits / 8;
    std::mt19937 random (7);
    juce::MemoryBlock data ((size_t) (frames * frameBytes));

    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) (random() & 0xFF);

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt ((int) (4 + 24 + 14 + 8 + data.getSize()));
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort ((short) (k.isFloat ? 3 : 1));
    wav.writeShort ((short) k.channels);
    wav.writeInt (48000);
    wav.writeInt (48000 * frameBytes);
    wav.writeShort ((short) frameBytes);
    wav.writeShort ((short) k.bits);
    wav.write ("note", 4);
    wav.writeInt (5);
    wav.write ("odd\0\0\0", 6); // five bytes and the pad
    wav.write ("data", 4);
    wav.writeInt ((int) data.getSize());
    wav.write (data.getData(), data.getSize() - (size_t) cut);

    const auto file = juce::File::createTempFile (".wav");
    EXPECT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));
    return file;
}

::testing::AssertionResult sameFloats (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << ch << ", sample " << i << ": " << a.getSample (ch, i)
                                                     << " against " << b.getSample (ch, i);

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (WavFrames, ReadWhatJucesWavReaderReads)
{
    const Kind kinds[] { { 16, 1, false }, { 16, 2, false }, { 24, 2, false }, { 24, 6, false }, { 32, 3, false }, { 32, 2, true } };
    constexpr int frames = 20000;

    for (const auto& k : kinds)
        for (const int cut : { 0, 4001 })
        {
            SCOPED_TRACE (juce::String (k.bits) + (k.isFloat ? " float" : "") + " bits, " + juce::String (k.channels)
                          + " channels, cut " + juce::String (cut));
            app::Input input;
            input.file = writeWav (k, frames, cut);
            ASSERT_TRUE (app::openInput (input).isEmpty());
            ASSERT_NE (input.frames, nullptr);
            EXPECT_EQ (input.frames->lengthInSamples, input.reader->lengthInSamples);

            // The whole file and pieces of it, some reaching before its start or past its end,
            // into buffers with fewer and more channels than it has.
            std::mt19937 random ((unsigned) (k.bits + k.channels + cut));
            std::vector<std::pair<juce::int64, int>> reads { { 0, frames }, { -300, 1000 }, { frames - 500, 2000 }, { 3, 1 } };

            for (int n = 0; n < 40; ++n)
                reads.emplace_back ((juce::int64) (random() % frames), (int) (1 + random() % 5000));

            for (const auto& [from, count] : reads)
                for (const int channels : { k.channels, 1, k.channels + 2 })
                {
                    juce::AudioBuffer<float> ours (channels, count), theirs (channels, count);
                    ours.clear();
                    theirs.clear();
                    const bool a = input.frames->read (&ours, 0, count, from, true, true);
                    const bool b = input.reader->read (&theirs, 0, count, from, true, true);
                    EXPECT_EQ (a, b);
                    ASSERT_TRUE (sameFloats (ours, theirs)) << count << " frames from " << from << " into " << channels;
                }

            input.file.deleteFile();
        }
}

// Samples it does not unpack are left to JUCE's reader.
TEST (WavFrames, LeavesEightBitFilesToJuce)
{
    app::Input input;
    input.file = writeWav ({ 8, 2, false }, 1000, 0);
    ASSERT_TRUE (app::openInput (input).isEmpty());
    EXPECT_EQ (input.frames, nullptr);
    EXPECT_EQ (&input.audio(), input.reader.get());
    input.file.deleteFile();
}
