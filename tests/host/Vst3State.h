#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The built VST3 through JUCE's hosting, and its component state: the bytes a VST3 host keeps
// in a session and hands back to the plug-in.

/** The built VST3 (DABRELLE_VST3_PATH), prepared at `rate` for blocks of 512 frames. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate);

/** The plug-in's component state inside JUCE's hosting's state block. */
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& vst3);

/** Hands the plug-in `component` as its component state, as a host opening a session does. */
void setComponentState (juce::AudioPluginInstance& vst3, const juce::MemoryBlock& component);
