// A saved state's text form, as the LV2 keeps it: what the processor's block encodes to comes
// back byte for byte, and a damaged text is refused before anything is allocated for it.
#include "state/StateBlocks.h"
#include "state/StateText.h"

#include <gtest/gtest.h>

TEST (StateText, ABlockComesBackFromItsText)
{
    for (const std::size_t bytes : { 1u, 2u, 3u, 250u, 4096u })
    {
        SCOPED_TRACE (bytes);
        juce::MemoryBlock block (bytes);

        for (std::size_t i = 0; i < bytes; ++i)
            block[i] = (char) (i * 37 + 11);

        const auto text = block.toBase64Encoding();
        const auto decoded = statetext::decode (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        ASSERT_TRUE (decoded.has_value()) << text;
        EXPECT_EQ (*decoded, block);

        // Told a size that stops before the zero byte, as a host's string may end.
        EXPECT_TRUE (statetext::decode (text.toRawUTF8(), text.getNumBytesAsUTF8()).has_value());
    }
}

TEST (StateText, ADamagedTextIsRefused)
{
    juce::MemoryBlock block (250);
    const auto good = block.toBase64Encoding().fromFirstOccurrenceOf (".", false, false);

    std::vector<std::pair<std::string, juce::String>> cases {
        { "a size over the limit", juce::String ((int) statetext::kMaxBlockBytes + 1) + "." + good },
        { "a size with a plus", "+250." + good },
        { "a size after a space", " 250." + good },
        { "fewer characters than the size takes", "251." + good },
        { "more characters than the size takes", "249." + good },
        { "a character outside the alphabet", "250." + good.replaceSection (10, 1, "/") },
        { "no dot", "250" + good },
        { "no size", "." + good },
        { "nothing", "" },
    };

    for (const auto& [name, size] : stateblocks::damagedTextSizes())
        cases.emplace_back (name, juce::String (size) + "." + good);

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (statetext::decode (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1).has_value());
    }

    EXPECT_FALSE (statetext::decode (nullptr, 10).has_value());
}
