// One column of the activity drawing, for the plug-in's screen and the renderer's plot.
#include "ActivityColumn.h"

namespace activity
{
void paintColumn (juce::Graphics& g, juce::Rectangle<float> graph, float x, float width, float level, float low, float cutDb)
{
    const float top = graph.getY(), height = graph.getHeight();
    // The baseline lies at 0.6 of the height and a bar reaches at most 0.4 either way, so a
    // full-scale bar spans 0.2 to 1.0 and ends on the graph's bottom edge.
    const float baseline = top + 0.5f * height + 0.1f * height;

    const auto halfHeight = [height] (float magnitude)
    {
        const float db = magnitude > 0.0f ? juce::Decibels::gainToDecibels (magnitude, kFloorDb) : kFloorDb;
        return juce::jlimit (0.0f, 1.0f, (db - kFloorDb) / -kFloorDb) * height * 0.4f;
    };

    const float ha = halfHeight (level);
    g.setColour (kLevel);
    g.fillRect (x, baseline - ha, width, 2.0f * ha);

    const float hb = halfHeight (low);
    g.setColour (kLow);
    g.fillRect (x, baseline - hb, width, 2.0f * hb);

    // Cuts up to 0.48 dB draw nothing; 12 dB hangs 0.175 of the height. Painted last, it covers
    // bars it meets.
    if (const float cut = juce::jmin (cutDb / kFullCutDb, 1.0f); cut > 0.02f)
    {
        g.setColour (kCut);
        g.fillRect (x, top, width, cut * height * 0.35f);
    }
}
} // namespace activity
