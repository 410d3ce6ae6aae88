// Any panel description, one entry per line: it parses, and a panel built from it over the
// plug-in's parameter tree lays itself out inside its own bounds.
#include "Processor.h"
#include "state/WellFormedUtf8.h"
#include "house/Editor.h"
#include "house/PanelEntry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept to the end: JUCE's own statics are destroyed first at exit.
    static const auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new PlosiveProcessor();
    juce::ignoreUnused (juceInit);

    // Descriptions are text written by the plug-in's developers: invalid UTF-8 is not one.
    // (JUCE's UTF-8 reader can run past the end of a cut multi-byte sequence, and its string
    // copy past its buffer on overlong forms.)
    if (! isWellFormedUtf8 (reinterpret_cast<const char*> (data), size))
        return 0;

    std::vector<char> text (data, data + size);
    text.resize (size + 4, 0);
    juce::StringArray ids;
    ids.addLines (juce::String::fromUTF8 (text.data(), (int) size));

    if (ids.size() > 64)
        ids.removeRange (64, ids.size());

    for (const auto& id : ids)
        vx::PanelEntry::parse (id);

    vx::Editor panel (processor, processor.apvts, ids, "Fuzz", "Cut", [] { return 3.0f; }, 24.0f, nullptr);

    if (panel.getWidth() < 364 || panel.getHeight() < 220 || panel.columns < 1 || panel.columns > 4)
        std::abort();

    for (auto* c : panel.controls)
        if (c->slider != nullptr && ! panel.getLocalBounds().contains (c->slider->getBounds()))
            std::abort();

    // Painted at a quarter of its size: every path and text is still laid out and drawn,
    // with a sixteenth of the pixels to fill.
    juce::Image image (juce::Image::ARGB, panel.getWidth() / 4 + 1, panel.getHeight() / 4 + 1, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (0.25f));
    panel.paintEntireComponent (g, false);
    return 0;
}
