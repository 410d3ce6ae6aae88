// The renderer's own reader of WAV frames gives what JUCE's WAV reader gives, bit for bit,
// for every sample pattern, at any position, in whole and cut files.
#include "app/render/InputFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
struct Kind
{
    int bits, channels;
    bool isFloat;
    enum Form { plain, extensible, rf64 } form = plain;
};

/** A WAV file of `frames` frames of random bytes (every pattern: NaNs and infinities for
    floats), in the form asked, with a chunk of odd length before the data so that the data
    starts where no plain header puts it and one after it, then cut `cut` bytes short. */
juce::File writeWav (const Kind& k, int frames, int cut)
{
    const int frameBytes = k.channels * k.bits / 8;
    std::mt19937 random (7);
    juce::MemoryBlock data ((size_t) (frames * frameBytes));

    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) (random() & 0xFF);

    juce::MemoryOutputStream fmt;
    fmt.writeShort ((short) (k.form == Kind::extensible ? 0xFFFE : k.isFloat ? 3 : 1));
    fmt.writeShort ((short) k.channels);
    fmt.writeInt (48000);
    fmt.writeInt (48000 * frameBytes);
    fmt.writeShort ((short) frameBytes);
    fmt.writeShort ((short) k.bits);

    if (k.form == Kind::extensible)
    {
        const unsigned char guidTail[14] { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        fmt.writeShort (22);
        fmt.writeShort ((short) k.bits);
        fmt.writeInt (0); // no speakers named
        fmt.writeShort (k.isFloat ? 3 : 1);
        fmt.write (guidTail, sizeof (guidTail));
    }

    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);

    if (k.form == Kind::rf64)
    {
        body.write ("ds64", 4);
        body.writeInt (28);
        body.writeInt64 ((juce::int64) (4 + 36 + 8 + fmt.getDataSize() + 14 + 8 + data.getSize() + 18));
        body.writeInt64 ((juce::int64) data.getSize());
        body.writeInt64 (frames);
        body.writeInt (0);
    }

    body.write ("fmt ", 4);
    body.writeInt ((int) fmt.getDataSize());
    body << fmt.getMemoryBlock();
    body.write ("note", 4);
    body.writeInt (5);
    body.write ("odd\0\0\0", 6); // five bytes and the pad
    body.write ("data", 4);
    body.writeInt (k.form == Kind::rf64 ? -1 : (int) data.getSize());
    body << data;
    body.write ("LIST", 4);
    body.writeInt (10);
    body.write ("INFOtail\0\0", 10);

    juce::MemoryOutputStream wav;
    wav.write (k.form == Kind::rf64 ? "RF64" : "RIFF", 4);
    wav.writeInt (k.form == Kind::rf64 ? -1 : (int) body.getDataSize());
    wav.write (body.getData(), body.getDataSize() - (size_t) cut);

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
    const Kind kinds[] { { 16, 1, false },
                         { 16, 2, false },
                         { 24, 1, false },
                         { 24, 2, false },
                         { 24, 6, false },
                         { 32, 3, false },
                         { 32, 2, true },
                         { 32, 64, false }, // larger than the pieces it is read in
                         { 24, 2, false, Kind::extensible },
                         { 32, 2, true, Kind::extensible },
                         { 24, 2, false, Kind::rf64 } };
    constexpr int frames = 20000;

    for (const auto& k : kinds)
        for (const int cut : { 0, 4001 })
        {
            SCOPED_TRACE (juce::String (k.bits) + (k.isFloat ? " float" : "") + " bits, " + juce::String (k.channels)
                          + " channels, form " + juce::String ((int) k.form) + ", cut " + juce::String (cut));
            app::Input input;
            input.file = writeWav (k, frames, cut);
            ASSERT_TRUE (app::openInput (input).isEmpty());
            ASSERT_NE (input.frames, nullptr);

            // JUCE's own reader, straight from the file.
            const std::unique_ptr<juce::AudioFormatReader> juces (app::formats().createReaderFor (input.file));
            ASSERT_NE (juces, nullptr);
            EXPECT_EQ (input.frames->lengthInSamples, juces->lengthInSamples);

            // The whole file and pieces of it, some reaching before its start or past its end,
            // into buffers with fewer and more channels than it has.
            std::mt19937 random ((unsigned) (k.bits + k.channels + cut + (int) k.form));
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
                    const bool b = juces->read (&theirs, 0, count, from, true, true);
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
