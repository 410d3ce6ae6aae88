// Which of a file's channels are voices and which pass through: --channels, --split and the
// speaker layout.
#include "app/render/ChannelPlan.h"

#include <numeric>

namespace app
{
namespace
{
// The speaker's short name, such as L or C, or an empty string when the layout is discrete or its
// size differs from the file's channel count, as its types would then not match the channels.
juce::String nameOf (const juce::AudioChannelSet& layout, int count, int channel)
{
    if (layout.size() != count || layout.isDiscreteLayout())
        return {};

    return juce::AudioChannelSet::getAbbreviatedChannelTypeName (layout.getTypeOfChannel (channel));
}

// Takes channels from 0 and prints them from 1: { 0, 1 } of a stereo layout gives "1 (L) 2 (R)",
// and without speaker names "1 2".
juce::String describe (const juce::AudioChannelSet& layout, int count, const std::vector<int>& channels)
{
    juce::StringArray parts;

    for (const int ch : channels)
    {
        const auto name = nameOf (layout, count, ch);
        parts.add (juce::String (ch + 1) + (name.isEmpty() ? juce::String() : " (" + name + ")"));
    }

    return parts.joinIntoString (" ");
}

/** The channel (from 0) that one item of a --channels list names, or -1. */
int channelNamed (const juce::String& item, const juce::AudioChannelSet& layout, int count)
{
    // Digits are a position from 1 and are never tried as a name: in a six-channel file "6" gives
    // 5, while "0" and "7" give -1.
    if (item.containsOnly ("0123456789"))
    {
        const int n = item.getIntValue();
        return n >= 1 && n <= count ? n - 1 : -1;
    }

    for (int ch = 0; ch < count; ++ch)
        if (const auto name = nameOf (layout, count, ch); name.isNotEmpty() && name.equalsIgnoreCase (item))
            return ch;

    return -1;
}
} // namespace

// Checks the spelling alone, as no file is at hand: "1, Lfe" passes, "1,,2" fails on its empty
// item, and an empty pick has no items at all.
bool isChannelList (const juce::String& pick)
{
    const auto items = juce::StringArray::fromTokens (pick, ",", {});

    for (const auto& item : items)
        if (item.trim().isEmpty() || ! item.trim().containsOnly ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
            return false;

    return ! items.isEmpty();
}

std::variant<ChannelPlan, juce::String> planChannels (const juce::AudioChannelSet& layout, int count, const juce::String& pick,
                                                      bool split)
{
    std::vector<bool> processed ((size_t) count, true);

    if (pick.isNotEmpty())
    {
        // A list replaces the default, so every channel starts as passed through, and an LFE is
        // processed when it is named.
        std::fill (processed.begin(), processed.end(), false);

        for (const auto& raw : juce::StringArray::fromTokens (pick, ",", {}))
        {
            const auto item = raw.trim();
            const int ch = channelNamed (item, layout, count);

            if (ch < 0)
            {
                std::vector<int> all ((size_t) count);
                std::iota (all.begin(), all.end(), 0);
                return "--channels " + item + ": no such channel (it has " + describe (layout, count, all) + ")";
            }

            // Compares the channel found and not the text, so "1,L" on a stereo file is refused
            // too.
            if (processed[(size_t) ch])
                return "--channels " + pick.trim() + ": channel " + describe (layout, count, { ch }) + " is named twice";

            processed[(size_t) ch] = true;
        }
    }
    else if (layout.size() == count)
    {
        // Without a layout of the file's size this is skipped and all channels stay processed.
        for (int ch = 0; ch < count; ++ch)
        {
            const auto type = layout.getTypeOfChannel (ch);
            processed[(size_t) ch] = type != juce::AudioChannelSet::LFE && type != juce::AudioChannelSet::LFE2;
        }
    }

    ChannelPlan plan;
    std::vector<int> kept, passed;

    for (int ch = 0; ch < count; ++ch)
        (processed[(size_t) ch] ? kept : passed).push_back (ch);

    // Only a mono file or a fully processed pair becomes a single group. Otherwise passed channels
    // get groups too, so that every channel is covered: a stereo file with only channel 1 picked
    // gives { 0, 1, true } and { 1, 1, false }.
    if (count <= 2 && passed.empty() && ! split)
        plan.groups.push_back ({ 0, count, true });
    else
        for (int ch = 0; ch < count; ++ch)
            plan.groups.push_back ({ ch, 1, processed[(size_t) ch] });

    plan.processedText = describe (layout, count, kept);
    plan.passedText = describe (layout, count, passed);

    for (const int ch : kept)
        plan.processedChannels.push_back (ch + 1);

    return plan;
}
} // namespace app
