#pragma once

#include "house/Palette.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The drawing of plosive activity, shared by the plug-in's activity screen and the
    renderer's plot: a column at a time, the level (faint cream) and the low band (cyan) as
    bars about a baseline, from nothing at -60 dBFS to their full height at 0 dBFS, and the
    cut (orange) hanging from the graph's top edge, at its full depth for 24 dB. */
namespace activity
{
inline const juce::Colour kLevel = vx::kCream.withAlpha ((juce::uint8) 0x33);
inline const juce::Colour kLow = vx::kCyan.withAlpha ((juce::uint8) 0xB2);
inline const juce::Colour kCut = vx::kOrange.withAlpha ((juce::uint8) 0xE6);
constexpr float kFloorDb = -60.0f;
constexpr float kFullCutDb = 24.0f;

/** Paints one column of `graph`, `width` wide from `x`: the levels as linear magnitudes, the
    cut in dB. */
void paintColumn (juce::Graphics& g, juce::Rectangle<float> graph, float x, float width, float level, float low, float cutDb);
} // namespace activity
