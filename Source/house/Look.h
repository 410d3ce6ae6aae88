#pragma once

#include "house/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{
/** The house look: knobs with a shadowed body and value arc, raised or flat buttons,
    a power-symbol variant and a flat choice box. Buttons opt into the flat and power
    variants through the component properties "vxFlat" and "vxPower". */
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    static void drawRaisedButton (juce::Graphics&, juce::Button&, juce::Colour base, bool down);
    static void drawFlatButton (juce::Graphics&, juce::Button&, juce::Colour base);
    static void drawPowerText (juce::Graphics&, juce::TextButton&, juce::Font font);
};
} // namespace vx
