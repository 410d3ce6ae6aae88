#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

/** Saved-state blocks for the tests: made by hand around a text, written by the processor at
    every parameter's limits, and the damaged and hostile blocks a host may hand over. */
namespace stateblocks
{
std::string repeat (const std::string& s, int times);

/** A block in the saved format around `xml`, with the length word as given (-1: the text's
    length) and a zero byte at the end. */
juce::MemoryBlock blockFor (const std::string& xml, std::int64_t lengthWord = -1, juce::uint32 magic = 0x21324356);

/** What the processor saves with every parameter at its default, its lowest and its highest
    value, one at a time and all at once, and at the output steps nearest 0 dB. */
std::vector<std::pair<std::string, juce::MemoryBlock>> writerBlocksAtEveryLimit();

/** Blocks no host may let through: 200,000 nested elements, 100,000 children, a 10 MB
    attribute value, a length word promising more than a cut block holds, the magic alone. */
std::vector<std::pair<std::string, juce::MemoryBlock>> hostileBlocks();

/** Sizes a damaged state text (the block in JUCE's base 64: its size, a dot, its characters)
    has begun with, each with what it is: JUCE's own decoder allocates what they say. */
std::vector<std::pair<std::string, std::string>> damagedTextSizes();
} // namespace stateblocks
