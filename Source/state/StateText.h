#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A saved-state block as text, where a host keeps text (the LV2 stores a string): JUCE's
    base 64, the block's size in decimal digits, a dot, then six bits a character from
    ".A-Za-z0-9+". A host's file or a damaged session may hold anything there. */
namespace statetext
{
/** Far above any block the processor writes (a few hundred bytes, and the state format
    refuses text over 64 KiB), and small enough to allocate at once. */
constexpr std::size_t kMaxBlockBytes = 1 << 20;

/** The block `text` holds (at most `size` bytes, up to a zero byte), or nothing when it is
    not one as MemoryBlock::toBase64Encoding writes it: a size of plain digits, no larger than
    kMaxBlockBytes, and exactly the characters that size takes, each of the alphabet. Nothing
    is allocated before the size is checked against the characters. */
std::optional<juce::MemoryBlock> decode (const char* text, std::size_t size);
} // namespace statetext
