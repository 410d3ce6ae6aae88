#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <variant>
#include <vector>

namespace app
{
/** Which of a file's channels are voices, and which pass through untouched (an LFE, or what
    --channels leaves out). */
struct ChannelPlan
{
    /** Channels processed together as one voice, or passed through. */
    struct Group
    {
        int first = 0, count = 1;
        bool processed = true;
    };

    std::vector<Group> groups; // in channel order, covering every channel once

    /** True when the whole file is one voice (a mono file, or a linked stereo pair). */
    bool isOneVoice() const { return groups.size() == 1 && groups.front().processed; }

    /** The processed channels and the passed ones, from 1, with their speaker names when the
        file has a layout: "1 (L) 2 (R) 3 (C)". */
    juce::String processedText, passedText;
    std::vector<int> processedChannels; // from 1
};

/** The plan for a file of `count` channels laid out as `layout` (empty or discrete when the
    file says nothing of its speakers). By default every channel but an LFE is processed;
    `pick` (numbers from 1 and speaker names such as C or Lfe, separated by commas) names the
    ones to process instead. A mono file, and a stereo file with both channels processed, is
    one voice, as in the plug-in (a stereo pair linked), unless `split`; any other processed
    channel is a mono voice of its own. A string is the error, naming the file's channels. */
std::variant<ChannelPlan, juce::String> planChannels (const juce::AudioChannelSet& layout, int count, const juce::String& pick,
                                                      bool split);

/** Whether `pick` is a well-formed --channels list (checked again against each file). */
bool isChannelList (const juce::String& pick);
} // namespace app
