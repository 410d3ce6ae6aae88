#pragma once

#include <juce_core/juce_core.h>

// An ID3v2 tag, which may stand in front of an MP3's frames and of a FLAC stream.
namespace app
{
/** The length in bytes of the ID3v2 tag that `head` (a file's first ten bytes or more)
    starts with: its header, its size (28 bits, 7 to a byte) and a footer where its flags say
    so; 0 when the file starts with none. */
inline juce::int64 id3v2Length (const juce::uint8* head, size_t available) noexcept
{
    if (available < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3')
        return 0;

    const auto size = ((juce::int64) (head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) | (head[9] & 0x7f);
    return 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
}
} // namespace app
