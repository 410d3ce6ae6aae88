#include "house/Editor.h"

// What the panel gives screen readers and the keyboard: the order in which Tab visits the
// controls, and the main meter's spoken text. Titles and values come from the controls' own
// classes.
namespace vx
{
void Editor::describeForAccessibility()
{
    // Tab and a screen reader's next item go through the header's power button, then the
    // cells row by row, left to right (a knob before its link button), then the meter.
    int order = 1;

    if (powerButton != nullptr)
        powerButton->setExplicitFocusOrder (order++);

    for (auto* c : controls)
    {
        // The knob, button or box already carries the caption as its title.
        c->label.setAccessible (false);

        if (c->combo != nullptr)
            c->combo->setTitle (c->label.getText());

        for (auto* part : { static_cast<juce::Component*> (c->slider.get()), static_cast<juce::Component*> (c->combo.get()),
                            static_cast<juce::Component*> (c->button.get()) })
            if (part != nullptr)
                part->setExplicitFocusOrder (order++);
    }

    meterItem.setTitle (meterLabel + " meter");
    meterItem.setExplicitFocusOrder (order);
}

juce::String Editor::spokenMeter() const
{
    if (meterText != nullptr)
        return meterText().replace ("\n", ", ");

    juce::String text = meterLabel.toLowerCase() + " " + juce::String (meterShown, 1) + " dB";

    if (meterHold != nullptr)
        text << ", held " << juce::String (juce::jmax (0.0f, meterHold()), 1) << " dB";

    return text;
}
} // namespace vx
