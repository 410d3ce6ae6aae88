// A WAV output keeps its input's form: 32-bit integers stay integers, bit for bit where the
// render leaves them as they were, and an extensible header keeps its form and its mask.
#include "app/AppFixture.h"
#include "app/render/Render.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
using namespace appfixture;

// What writeWav is to put in the header. The tests fill it by position, as in { 2, 24, false, 0 },
// so the order of the members matters.
struct Format
{
    int channels = 1, bits = 32;
    bool extensible = false;
    juce::uint32 mask = 0;
};

/** A WAV file as a recorder writes it, PCM samples given as 32-bit integers (left-aligned:
    the top `bits` bits are kept), frame by frame. */
void writeWav (const juce::File& file, const Format& f, const std::vector<juce::int32>& interleaved)
{
    // Bytes kept of each sample: 2, 3 or 4 for the 16, 24 and 32 bits the tests ask for.
    const int bytes = f.bits / 8;
    juce::MemoryOutputStream fmt, data;
    fmt.writeShort ((short) (f.extensible ? 0xFFFE : 1));
    fmt.writeShort ((short) f.channels);
    fmt.writeInt (48000);
    fmt.writeInt (48000 * f.channels * bytes);
    fmt.writeShort ((short) (f.channels * bytes));
    fmt.writeShort ((short) f.bits);

    // The longer header adds 22 bytes after the size field: 2 of valid bits, 4 of mask and a
    // 16-byte sub-format, whose leading 1 readHeader takes as PCM.
    if (f.extensible)
    {
        const unsigned char pcm[16] { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        fmt.writeShort (22);
        fmt.writeShort ((short) f.bits);
        fmt.writeInt ((int) f.mask);
        fmt.write (pcm, 16);
    }

    // Little-endian, from the lowest byte kept to the top one. At 24 bits b runs from 1 to 3, so
    // 0x12345678 is written as 56 34 12 and its 78 is dropped.
    for (const auto v : interleaved)
        for (int b = 4 - bytes; b < 4; ++b)
            data.writeByte ((char) (((juce::uint32) v >> (8 * b)) & 0xFF));

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    // Counts everything after this field: WAVE, then two chunks with 8 bytes of header each. No
    // pad byte is written, so the audio must come to an even number of bytes, as 9600 mono frames
    // of 24 bits do (28800).
    wav.writeInt ((int) (4 + 8 + fmt.getDataSize() + 8 + data.getDataSize()));
    wav.write ("WAVEfmt ", 8);
    wav.writeInt ((int) fmt.getDataSize());
    wav << fmt.getMemoryBlock();
    wav.write ("data", 4);
    wav.writeInt ((int) data.getDataSize());
    wav << data.getMemoryBlock();
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));
}

/** What a WAV file says of itself: its format tag, bits, the extensible form's mask and
    sub-format (1 PCM, 3 float), and its audio's bytes. */
struct Header
{
    int tag = 0, bits = 0, subFormat = 0;
    juce::uint32 mask = 0;
    juce::MemoryBlock audio;
};

// Walks the chunks in whatever order they stand. A field whose chunk is not found stays zero, or
// empty for the audio.
Header readHeader (const juce::File& file)
{
    juce::MemoryBlock all;
    file.loadFileAsData (all);
    const auto* b = static_cast<const char*> (all.getData());
    Header h;

    // The first chunk follows the 12 bytes of RIFF, size and WAVE; the loop goes on while a full
    // 8-byte chunk header is left.
    for (size_t at = 12; at + 8 <= all.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt (b + at + 4);

        if (std::memcmp (b + at, "fmt ", 4) == 0)
        {
            h.tag = juce::ByteOrder::littleEndianShort (b + at + 8);
            h.bits = juce::ByteOrder::littleEndianShort (b + at + 22);

            // Only the extensible form has these fields, 20 and 24 bytes into the chunk's body.
            // For a plain header the mask and sub-format stay 0, which the tests rely on.
            if (h.tag == 0xFFFE)
            {
                h.mask = juce::ByteOrder::littleEndianInt (b + at + 28);
                h.subFormat = juce::ByteOrder::littleEndianShort (b + at + 32);
            }
        }
        else if (std::memcmp (b + at, "data", 4) == 0)
        {
            h.audio.append (b + at + 8, size);
        }

        // A chunk of odd size is followed by a pad byte its size leaves out: one of 5 bytes takes
        // 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }

    return h;
}

/** Noise whose samples use all 32 bits, at about -12 dBFS, with a pop at 0.4 s. */
std::vector<juce::int32> fullWidthNoise (int channels, int frames)
{
    // The fixed seed gives the same noise on every run.
    std::mt19937 random (7);
    // Up to 2^20 either way fills the low bits, which a sample scaled up from a float would mostly
    // leave at zero; a path through floats would then show.
    std::uniform_int_distribution<juce::int32> low (-(1 << 20), 1 << 20);
    const auto voice = testsupport::voiceWithPops (48000.0, frames / 48000.0, { 0.4 }, 0.4f, 0.05f);
    std::vector<juce::int32> x ((size_t) (channels * frames));

    // Dividing by the channel count gives the frame, so all channels share one voice and differ
    // only in their noise. Halving leaves room for the noise below full scale.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (juce::int32) std::lround (voice[i / (size_t) channels] * 0.5 * 2147483648.0) + low (random);

    return x;
}

// Each call makes its own processor, so no state passes from one render to the next.
app::RenderResult render (const juce::File& in, const juce::File& out, app::RenderOptions options, bool bypass = false)
{
    auto p = testsupport::makeProcessor (48000.0, { { "bypass", bypass ? 1.0f : 0.0f } });
    std::atomic<juce::int64> frames { 0 };
    return app::renderFile (*p, in, out, frames, nullptr, options);
}
} // namespace

// One input is rendered bypassed, with one channel processed, and as floats; each output is
// compared with the input's integers or with another render.
TEST (WavFormat, A32BitIntegerFileStaysIntegerAndPassesBitForBit)
{
    TempDir tmp;
    const auto in = tmp.dir.getChildFile ("take.wav");
    const auto x = fullWidthNoise (2, 48000);
    writeWav (in, { 2, 32, false, 0 }, x);
    const auto input = readHeader (in);

    // Bypassed, and with one channel passed through: the input's own integers.
    const auto bypassed = tmp.dir.getChildFile ("bypassed.wav");
    ASSERT_EQ (render (in, bypassed, {}, true).error, "");
    const auto out = readHeader (bypassed);
    EXPECT_EQ (out.tag, 1);
    EXPECT_EQ (out.bits, 32);
    EXPECT_TRUE (out.audio == input.audio);

    app::RenderOptions firstOnly;
    firstOnly.channels = "1";
    const auto passed = tmp.dir.getChildFile ("passed.wav");
    const auto processed = render (in, passed, firstOnly);
    ASSERT_EQ (processed.error, "");
    ASSERT_EQ (processed.bursts.size(), 1u);
    const auto second = readHeader (passed);
    // Equal sizes are required first, because the loops below index both blocks by the input's
    // sample count.
    ASSERT_EQ (second.audio.getSize(), input.audio.getSize());
    const auto* a = static_cast<const juce::int32*> (input.audio.getData());
    const auto* b = static_cast<const juce::int32*> (second.audio.getData());
    int changedFirst = 0;

    // Steps by frame: i is the first channel, which may change, and i + 1 the second, which must
    // not.
    for (size_t i = 0; i < x.size(); i += 2)
    {
        ASSERT_EQ (a[i + 1], b[i + 1]) << "frame " << i / 2;
        changedFirst += a[i] != b[i] ? 1 : 0;
    }

    EXPECT_GT (changedFirst, 1000); // the processed channel is processed

    // Where processed, each integer is the float render's sample at 2^31 full scale, rounded.
    app::RenderOptions firstAsFloat = firstOnly;
    // 32 bits without integer32 asks for floats.
    firstAsFloat.bits = 32;
    const auto floatFile = tmp.dir.getChildFile ("passed_float.wav");
    ASSERT_EQ (render (in, floatFile, firstAsFloat).error, "");
    const auto asFloat = readAudio (floatFile).channels.at (0);
    ASSERT_EQ (asFloat.size() * 2, x.size());

    for (size_t i = 0; i < asFloat.size(); ++i)
    {
        // The product is exact in a double. A sample of 1.0 gives 2147483648, one more than an
        // int32 holds, so it is clamped to 2147483647 before the cast.
        const auto expected = (juce::int32) std::clamp (std::nearbyint ((double) asFloat[i] * 2147483648.0), -2147483648.0, 2147483647.0);
        ASSERT_EQ (b[2 * i], expected) << "frame " << i;
    }

    // --bits 32 makes integers of a 24-bit file, --bits 32f floats of a 32-bit integer one.
    const auto in24 = tmp.dir.getChildFile ("take24.wav");
    writeWav (in24, { 2, 24, false, 0 }, x);
    app::RenderOptions to32;
    to32.bits = 32;
    to32.integer32 = true;
    const auto out24 = tmp.dir.getChildFile ("from24.wav");
    ASSERT_EQ (render (in24, out24, to32, true).error, "");
    const auto widened = readHeader (out24);
    EXPECT_EQ (widened.tag, 1);
    ASSERT_EQ (widened.audio.getSize(), input.audio.getSize());
    const auto* w = static_cast<const juce::int32*> (widened.audio.getData());

    // The 24-bit file lost each sample's low byte, so widening must give zeros there: 0x12345678
    // comes back as 0x12345600.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (w[i], x[i] & ~0xFF) << i;

    app::RenderOptions toFloat;
    toFloat.bits = 32;
    const auto floats = tmp.dir.getChildFile ("float.wav");
    ASSERT_EQ (render (in, floats, toFloat, true).error, "");
    EXPECT_EQ (readHeader (floats).tag, 3);
}

TEST (WavFormat, AnExtensibleHeaderKeepsItsFormAndItsMask)
{
    struct Case { const char* name; Format format; int tag; };
    const Case cases[] = { { "poly file, mask 0", { 6, 16, true, 0 }, 0xFFFE },
                           { "5.1, mask 0x3F", { 6, 24, true, 0x3F }, 0xFFFE },
                           { "mono, extensible, mask 0", { 1, 24, true, 0 }, 0xFFFE },
                           { "32-bit mono, mask 4", { 1, 32, true, 4 }, 0xFFFE },
                           { "plain stereo", { 2, 16, false, 0 }, 1 },
                           { "plain 6 channels: no speakers to invent", { 6, 24, false, 0 }, 1 } };

    // Bypassed, so that the audio must match byte for byte and only the header's form is in
    // question.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir tmp;
        const auto in = tmp.dir.getChildFile ("poly.wav");
        writeWav (in, c.format, fullWidthNoise (c.format.channels, 9600));
        const auto out = tmp.dir.getChildFile ("out.wav");
        ASSERT_EQ (render (in, out, {}, true).error, "");

        // The header is checked against the case's own values, and the audio against the input
        // file's bytes.
        const auto before = readHeader (in), after = readHeader (out);
        EXPECT_EQ (after.tag, c.tag);
        EXPECT_EQ (after.bits, c.format.bits);
        EXPECT_EQ (after.mask, c.format.mask);
        EXPECT_EQ (after.subFormat, c.format.extensible ? 1 : 0);
        EXPECT_TRUE (after.audio == before.audio);
        EXPECT_EQ (readAudio (out).channels.size(), (size_t) c.format.channels); // JUCE reads it back
    }
}
