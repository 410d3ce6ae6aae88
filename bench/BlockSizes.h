#pragma once

#include "Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

/** A plug-in the speed table measures beside Dabrelle, loaded once for every table. */
struct HostedPlugin
{
    std::string name;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** For each signal, the cost per frame at blocks of 16 to 1024 frames (stereo, 48 kHz) of
    the processor in process, of `hosted` (Dabrelle's own built plug-in, hosted as a host
    would; may be null), of the bare serial chain and of each peer, all in one run; then the
    ratios: Dabrelle to the limit, each block size to block 512 (the cost a block carries
    whatever its length), and the fastest peer to Dabrelle in process and hosted. */
void printBlockSizes (const std::vector<signals::Signal>& signals, juce::AudioPluginInstance* hosted,
                      std::vector<HostedPlugin>& peers, bool quick);
