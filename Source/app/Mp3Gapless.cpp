#include "Mp3Gapless.h"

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
} // namespace

std::optional<Mp3Span> mp3Span (const juce::File& file)
{
    juce::MemoryBlock head;

    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return std::nullopt;

        // Past an ID3v2 tag (its size is four 7-bit bytes), the first frame and its tag.
        juce::uint8 id3[10] {};
        juce::int64 start = 0;

        if (in.read (id3, 10) == 10 && std::memcmp (id3, "ID3", 3) == 0)
            start = 10 + ((id3[6] & 0x7f) << 21 | (id3[7] & 0x7f) << 14 | (id3[8] & 0x7f) << 7 | (id3[9] & 0x7f));

        if (! in.setPosition (start) || in.readIntoMemoryBlock (head, 4096) < 64)
            return std::nullopt;
    }

    const auto* b = static_cast<const juce::uint8*> (head.getData());
    const auto size = (int) head.getSize();

    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return std::nullopt;

    const bool mpeg1 = (b[1] & 0x18) == 0x18;
    const int samplesPerFrame = mpeg1 ? 1152 : 576;

    // The tag sits after the first frame's side information; look for it within the frame.
    int tag = -1;

    for (int i = 4; i + 8 < juce::jmin (size, 200) && tag < 0; ++i)
        if (std::memcmp (b + i, "Xing", 4) == 0 || std::memcmp (b + i, "Info", 4) == 0)
            tag = i;

    if (tag < 0)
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
