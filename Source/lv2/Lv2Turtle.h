#pragma once

// The LV2 bundle's description (manifest.ttl, dsp.ttl, ui.ttl), written from the processor
// itself: its parameters become control ports with their names, ranges, defaults and units.

#include <juce_audio_processors/juce_audio_processors.h>

namespace lv2turtle
{
struct Plugin
{
    juce::String uri, name, description, version, maker, website, email, binary;
};

juce::String manifest (const Plugin& plugin);
juce::String dsp (const Plugin& plugin, juce::AudioProcessor& processor);
juce::String ui (const Plugin& plugin);

/** Writes the three files into the bundle's folder; the first failure's words when one fails. */
juce::Result writeBundle (const Plugin& plugin, juce::AudioProcessor& processor, const juce::File& bundle);
} // namespace lv2turtle
