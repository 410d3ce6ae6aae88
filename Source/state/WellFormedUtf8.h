#pragma once

#include <cstddef>
#include <cstdint>

/** True when the bytes are well-formed UTF-8 as Unicode defines it: no overlong forms, no
    surrogates, nothing above U+10FFFF, no cut sequence. JUCE 7's own check lets overlong
    forms through, and its string copy then sizes its buffer from the decoded characters
    while copying the longer raw bytes. */
inline bool isWellFormedUtf8 (const char* text, std::size_t size)
{
    const auto* s = reinterpret_cast<const std::uint8_t*> (text);
    std::size_t i = 0;

    while (i < size)
    {
        const auto b = s[i];

        if (b < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        std::uint8_t low = 0x80, high = 0xbf; // allowed range of the second byte

        if (b >= 0xc2 && b <= 0xdf)      extra = 1;
        else if (b == 0xe0)              { extra = 2; low = 0xa0; }
        else if (b == 0xed)              { extra = 2; high = 0x9f; }
        else if (b >= 0xe1 && b <= 0xef) extra = 2;
        else if (b == 0xf0)              { extra = 3; low = 0x90; }
        else if (b == 0xf4)              { extra = 3; high = 0x8f; }
        else if (b >= 0xf1 && b <= 0xf3) extra = 3;
        else                             return false;

        if (size - i <= (std::size_t) extra || s[i + 1] < low || s[i + 1] > high)
            return false;

        for (int k = 2; k <= extra; ++k)
            if ((s[i + (std::size_t) k] & 0xc0) != 0x80)
                return false;

        i += (std::size_t) extra + 1;
    }

    return true;
}
