// Whether an Ogg stream stops without its end mark: the last page's end-of-stream flag.
#include "app/formats/OggEnd.h"

#include <cstring>

namespace app
{
bool oggCutShort (const juce::File& file)
{
    // A page is at most 65,307 bytes; the last one starts within that of the end.
    constexpr juce::int64 kLongestPage = 65307;
    constexpr int kHeader = 27;
    constexpr juce::uint8 kEndOfStream = 4;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const auto size = in.getTotalLength();
    const auto from = juce::jmax ((juce::int64) 0, size - kLongestPage - kHeader);
    juce::MemoryBlock tail;

    if (! in.setPosition (from) || in.readIntoMemoryBlock (tail) < kHeader)
        return false;

    const auto* b = static_cast<const juce::uint8*> (tail.getData());

    const auto held = (juce::int64) tail.getSize();

    // The last page ("OggS", version 0): cut when it is not all there or lacks the end mark.
    for (auto i = held - kHeader; i >= 0; --i)
    {
        if (std::memcmp (b + i, "OggS", 4) != 0 || b[i + 4] != 0)
            continue;

        const int segments = b[i + 26];

        if (i + kHeader + segments > held)
            return true;

        juce::int64 length = kHeader + segments;

        for (int s = 0; s < segments; ++s)
            length += b[i + kHeader + s];

        return i + length > held || (b[i + 5] & kEndOfStream) == 0;
    }

    return false;
}
} // namespace app
