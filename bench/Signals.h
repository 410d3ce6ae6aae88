#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

/** The stereo signals the speed table runs every processor on, all at one rate. */
namespace signals
{
struct Signal
{
    std::string name;
    juce::AudioBuffer<float> audio; // two channels, looped by the timing
};

/** Broadband noise, with or without a low thump four times a second. */
juce::AudioBuffer<float> noise (double rate, bool pops);

/** A mono voice recording as two microphones: the right one 0.19 ms later and 2 dB lower.
    Resampled to `rate` when the file has another rate; empty when it cannot be read. */
juce::AudioBuffer<float> voice (const juce::File& file, double rate);

/** Noise, noise with pops, the demo clip and the longer speech with pops, at `rate`. A file
    that cannot be read gives an empty signal. */
std::vector<Signal> all (double rate);
} // namespace signals
