// A saved-state block read back from its text, checked before a byte is allocated.
#include "state/StateText.h"

#include <algorithm>
#include <cstring>

namespace statetext
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

bool inAlphabet (char c)
{
    return c == '.' || c == '+' || isDigit (c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/** The characters MemoryBlock::toBase64Encoding writes for `bytes` bytes. */
std::size_t charactersFor (std::size_t bytes) { return (bytes * 8 + 5) / 6; }
} // namespace

std::optional<juce::MemoryBlock> decode (const char* text, std::size_t size)
{
    if (text == nullptr)
        return std::nullopt;

    const std::size_t length = strnlen (text, size);
    std::size_t bytes = 0, digits = 0;

    // The size: digits alone (no sign, no space), stopped before it can pass the limit.
    for (; digits < length && isDigit (text[digits]); ++digits)
    {
        bytes = bytes * 10 + (std::size_t) (text[digits] - '0');

        if (bytes > kMaxBlockBytes)
            return std::nullopt;
    }

    if (digits == 0 || digits >= length || text[digits] != '.')
        return std::nullopt;

    const char* data = text + digits + 1;
    const std::size_t characters = length - digits - 1;

    if (characters != charactersFor (bytes) || ! std::all_of (data, data + characters, inAlphabet))
        return std::nullopt;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text, (int) length)) || block.getSize() != bytes)
        return std::nullopt;

    return block;
}
} // namespace statetext
