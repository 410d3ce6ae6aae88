/*
 * Makes the saved-state blocks that the state tests feed to the reader. blockFor lays out a block
 * by hand around any text, well formed or not, while writerBlocksAtEveryLimit takes real blocks
 * from PlosiveProcessor. hostileBlocks builds on blockFor and repeat to reach extreme sizes.
 * Blocks come paired with a description for failure messages.
 */
#include "StateBlocks.h"
#include "TestSupport.h"

namespace stateblocks
{
std::string repeat (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        out += s;

    return out;
}

// The layout is the magic, the length word, the text and a zero byte, so a block is 9 bytes longer
// than its text. writeInt is little-endian, and the length word is not checked against the text.
juce::MemoryBlock blockFor (const std::string& xml, std::int64_t lengthWord, juce::uint32 magic)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (lengthWord < 0 ? (int) xml.size() : (int) lengthWord);
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Gives 19 blocks: the defaults, seven for each end of the range and four output steps.
std::vector<std::pair<std::string, juce::MemoryBlock>> writerBlocksAtEveryLimit()
{
    const char* ids[] = { "bypass", "sens", "amount", "freq", "listen", "out" };
    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;

    const auto save = [&blocks] (const std::string& what, PlosiveProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        blocks.emplace_back (what, block);
    };

    PlosiveProcessor defaults;
    save ("defaults", defaults);

    for (const float end : { 0.0f, 1.0f })
    {
        // `all` gathers the changes of the inner loop, while `one` is new each time and differs
        // from the defaults in at most one parameter.
        PlosiveProcessor all;

        for (const char* id : ids)
        {
            PlosiveProcessor one;
            one.apvts.getParameter (id)->setValueNotifyingHost (end);
            all.apvts.getParameter (id)->setValueNotifyingHost (end);
            save (std::string (id) + (end > 0.5f ? " highest" : " lowest"), one);
        }

        save (end > 0.5f ? "all highest" : "all lowest", all);
    }

    // One step of 0.1 dB either side of zero, and one step inside each end of the range.
    for (const float db : { -0.1f, 0.1f, -23.9f, 11.9f })
    {
        PlosiveProcessor p;
        testsupport::setPlain (p, "out", db);
        save ("out " + std::to_string (db), p);
    }

    return blocks;
}

std::vector<std::pair<std::string, juce::MemoryBlock>> hostileBlocks()
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string params = "<PARAM id=\"sens\" value=\"80\"/><PARAM id=\"out\" value=\"3\"/>";
    const std::string whole = decl + "<VXPlosive>" + params + "</VXPlosive>";

    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;
    blocks.emplace_back ("200,000 nested elements", blockFor (decl + "<VXPlosive>" + params + repeat ("<a>", 200000)));
    blocks.emplace_back ("100,000 children", blockFor (decl + "<VXPlosive>" + params + repeat ("<PARAM/>", 100000) + "</VXPlosive>"));
    blocks.emplace_back ("a 10 MB attribute value",
                         blockFor (decl + "<VXPlosive>" + params + "<NOTE text=\"" + std::string (10 << 20, 'x') + "\"/></VXPlosive>"));

    // The length word promises 1000 bytes too many. Dropping 20 bytes then removes the zero byte
    // and 19 of text: the root's end tag and part of the last PARAM.
    const auto promised = blockFor (whole, (std::int64_t) whole.size() + 1000);
    blocks.emplace_back ("a length word larger than the cut block", juce::MemoryBlock (promised.getData(), promised.getSize() - 20));
    blocks.emplace_back ("the magic alone", juce::MemoryBlock ("VC2!", 4));
    return blocks;
}

// Kept as text because the twenty-digit size does not fit even a 64-bit integer.
std::vector<std::pair<std::string, std::string>> damagedTextSizes()
{
    return { { "a negative size", "-1" },         { "a size of 2^32 - 1", "4294967295" },
             { "a size over 2^31", "3000000000" }, { "the smallest int", "-2147483648" },
             { "the largest int", "2147483647" },  { "a size of twenty digits", "99999999999999999999" } };
}
} // namespace stateblocks
