// Where an MP3 file's own audio lies in JUCE's decode: the encoder's delay and padding from
// its Xing/Info tag, and the frames a cut or untagged file holds.
#include "app/formats/Mp3Gapless.h"

#include <cstring>

namespace app
{
namespace
{
constexpr int kDecoderDelay = 529;

int bigEndian (const juce::uint8* p, int bytes)
{
    int v = 0;

    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];

    return v;
}

/** Past an ID3v2 tag at the start, if any (its size is four 7-bit bytes): where the first
    frame begins. */
juce::int64 firstFrame (juce::InputStream& in)
{
    juce::uint8 id3[10] {};

    if (in.read (id3, 10) == 10 && std::memcmp (id3, "ID3", 3) == 0)
        return 10 + ((id3[6] & 0x7f) << 21 | (id3[7] & 0x7f) << 14 | (id3[8] & 0x7f) << 7 | (id3[9] & 0x7f));

    return 0;
}

/** A Layer III frame header's length in bytes and its samples, or 0 bytes when it is not one. */
struct FrameHeader
{
    int bytes = 0, samples = 0;
};

FrameHeader layer3Frame (const juce::uint8* h)
{
    static constexpr int mpeg1Kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static constexpr int mpeg2Kbps[] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
    static constexpr int mpeg1Rates[] = { 44100, 48000, 32000, 0 };

    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h[1] >> 1) & 3;   // 1: Layer III

    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0 || version == 1 || layer != 1)
        return {};

    const bool mpeg1 = version == 3;
    const int kbps = (mpeg1 ? mpeg1Kbps : mpeg2Kbps)[h[2] >> 4];
    const int rate = mpeg1Rates[(h[2] >> 2) & 3] / (mpeg1 ? 1 : version == 2 ? 2 : 4);

    if (kbps == 0 || rate == 0)
        return {};

    const int padding = (h[2] >> 1) & 1;
    return { (mpeg1 ? 144000 : 72000) * kbps / rate + padding, mpeg1 ? 1152 : 576 };
}

/** Where the Xing/Info tag starts in the first `size` bytes of a frame, or -1. It sits after
    the frame's side information, within its first 200 bytes. */
int xingTagAt (const juce::uint8* frame, int size)
{
    for (int i = 4; i + 8 < juce::jmin (size, 200); ++i)
        if (std::memcmp (frame + i, "Xing", 4) == 0 || std::memcmp (frame + i, "Info", 4) == 0)
            return i;

    return -1;
}
} // namespace

std::optional<juce::int64> mp3SamplesHeld (const juce::File& file, juce::int64 skip)
{
    juce::FileInputStream raw (file);

    if (! raw.openedOk())
        return std::nullopt;

    juce::BufferedInputStream in (raw, 1 << 16);
    const auto size = in.getTotalLength();
    auto at = firstFrame (in);
    juce::int64 samples = 0;
    bool first = true;

    for (;;)
    {
        juce::uint8 frame[200] {};

        if (! in.setPosition (at) || in.read (frame, 4) != 4)
            break;

        const auto header = layer3Frame (frame);

        if (header.bytes == 0)
        {
            if (first)
                return std::nullopt;

            break;
        }

        if (at + header.bytes > size)
            break;

        // The Xing/Info frame at the start carries the tag, not audio: JUCE's decoder skips it.
        const bool tag = first && xingTagAt (frame, 4 + in.read (frame + 4, juce::jmin (header.bytes, (int) sizeof (frame)) - 4)) >= 0;

        samples += tag ? 0 : header.samples;
        at += header.bytes;
        first = false;
    }

    return juce::jmax ((juce::int64) 0, samples - skip);
}

std::optional<Mp3Span> mp3Span (const juce::File& file)
{
    juce::MemoryBlock head;

    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return std::nullopt;

        // The first frame and its tag.
        if (! in.setPosition (firstFrame (in)) || in.readIntoMemoryBlock (head, 4096) < 64)
            return std::nullopt;
    }

    const auto* b = static_cast<const juce::uint8*> (head.getData());
    const auto size = (int) head.getSize();

    const int samplesPerFrame = layer3Frame (b).samples;
    const int tag = xingTagAt (b, size);

    if (samplesPerFrame == 0 || tag < 0)
        return std::nullopt;

    const int flags = bigEndian (b + tag + 4, 4);
    int at = tag + 8;

    if ((flags & 1) == 0 || at + 4 > size)
        return std::nullopt; // no frame count

    const int frames = bigEndian (b + at, 4);
    at += 4;
    at += (flags & 2) != 0 ? 4 : 0;   // byte count
    at += (flags & 4) != 0 ? 100 : 0; // seek table
    at += (flags & 8) != 0 ? 4 : 0;   // quality

    // The encoder's tag: nine bytes of its name, then its delay and padding, 12 bits each, 21
    // bytes in.
    if (at + 24 > size || ! (std::memcmp (b + at, "LAME", 4) == 0 || std::memcmp (b + at, "Lavc", 4) == 0
                              || std::memcmp (b + at, "Lavf", 4) == 0))
        return std::nullopt;

    const int delay = (b[at + 21] << 4) | (b[at + 22] >> 4);
    const int padding = ((b[at + 22] & 0x0f) << 8) | b[at + 23];
    const auto length = (juce::int64) frames * samplesPerFrame - delay - padding;

    if (frames <= 0 || length <= 0)
        return std::nullopt;

    return Mp3Span { delay + kDecoderDelay, length };
}
} // namespace app
