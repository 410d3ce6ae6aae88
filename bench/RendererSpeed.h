#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Times the renderer on 60 s of `voice` (two channels, 48 kHz, looped) written as a mono, a
    stereo and an 8-channel 24-bit WAV, and on twenty stereo clips of 3 s rendered one after
    another, against processBlock alone on the same audio, and prints both and their ratio. */
void printRendererSpeed (const juce::AudioBuffer<float>& voice, bool quick);
