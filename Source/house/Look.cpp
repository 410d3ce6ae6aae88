// The house look and feel: knobs, buttons, the power button and the choice box.
#include "house/Look.h"

namespace vx
{
namespace
{
juce::Colour black (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// Angles are radians clockwise from twelve o'clock. The final true starts a new sub-path, without
// which a line from the path's origin would lead into the arc.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness,
                juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered,
                juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::butt)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, joint, cap));
}
} // namespace

Look::Look()
{
    setColour (juce::Slider::textBoxTextColourId, kCream);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, kCream);
    setColour (juce::ComboBox::backgroundColourId, kPanel);
    setColour (juce::ComboBox::textColourId, kCream);
    // Raised buttons read this id too: drawRaisedButton uses it for the border of an unlit button.
    setColour (juce::ComboBox::outlineColourId, kCyan.withAlpha ((juce::uint8) 0x80));
    setColour (juce::ComboBox::arrowColourId, kCyan);
    setColour (juce::PopupMenu::backgroundColourId, kPanel);
    setColour (juce::PopupMenu::textColourId, kCream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kCyan.withAlpha ((juce::uint8) 0x4C));
    setColour (juce::TextButton::buttonColourId, kPanel);
    setColour (juce::TextButton::buttonOnColourId, kCyan);
    setColour (juce::TextButton::textColourOffId, kCream);
    setColour (juce::TextButton::textColourOnId, kBg);
    setColour (juce::ComboBox::buttonColourId, kPanel);
}

Look::~Look() = default;

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float startAngle, float endAngle, juce::Slider& slider)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).reduced (6).toFloat();
    const float s = juce::jmin (area.getWidth(), area.getHeight());
    const float cx = area.getCentreX(), cy = area.getCentreY();

    // The 22 pixels leave room on both sides for the track, which runs 8 outside the body and is 5
    // thick. An 80 by 80 slider gives s = 68, r0 = 23 and rT = 31, so the track's outer edge at
    // 33.5 stays within the 34 available.
    const float r0 = (s - 22.0f) / 2.0f;
    const float rT = r0 + 8.0f;
    // The rim is 11% of the body's radius but at least 2 pixels: r0 = 23 gives k = 2.53 and a face
    // radius rF of 20.47. The clamp in rF keeps the face from going negative on tiny knobs.
    const float k = juce::jmax (0.11f * r0, 2.0f);
    const float rF = juce::jmax (2.0f * r0 - 2.0f * k, 0.0f) / 2.0f;
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    // Drop shadow
    {
        juce::ColourGradient shadow (black (0x99), cx, cy + 3.5f, juce::Colours::transparentBlack, cx, cy + 3.5f + rT, true);
        // The middle stop sits just inside the body's edge: with r0 = 23 and rT = 31 it lands at
        // about 0.68, so the visible fade to transparent happens outside the body. The clamp keeps
        // the stop in the 0 to 1 range addColour needs.
        shadow.addColour (juce::jlimit (0.0, 1.0, (double) (r0 / rT) * 0.92), black (0x73));
        g.setGradientFill (shadow);
        g.fillEllipse (cx - rT, cy + 3.5f - rT, 2.0f * rT, 2.0f * rT);
    }

    // Track and value arc
    g.setColour (kPanel.brighter (0.25f));
    strokeArc (g, cx, cy, rT, startAngle, endAngle, 5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto fillId = juce::Slider::rotarySliderFillColourId;
    // A fill colour set on the slider itself wins; otherwise the arc is kCyan, whatever a look and
    // feel holds under this id.
    g.setColour (slider.isColourSpecified (fillId) ? slider.findColour (fillId) : kCyan);
    strokeArc (g, cx, cy, rT, startAngle, angle, 5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Body
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF4A546C), cx, cy - r0, juce::Colour (0xFF07090D), cx, cy + r0, false));
    g.fillEllipse (cx - r0, cy - r0, 2.0f * r0, 2.0f * r0);

    // Face
    {
        juce::ColourGradient face (juce::Colour (0xFF353D52), cx - 0.4f * rF, cy - 0.55f * rF,
                                   juce::Colour (0xFF10131C), cx + 0.5f * rF, cy + 1.05f * rF, true);
        face.addColour (0.55, juce::Colour (0xFF1C2130));
        g.setGradientFill (face);
        g.fillEllipse (cx - r0 + k, cy - r0 + k, 2.0f * rF, 2.0f * rF);
    }

    // Bevel
    g.setColour (white (0x29));
    // The light arc is centred on the top and the dark one below on the bottom, spanning pi - 1.1
    // to pi + 1.1. At rF - 0.8 a 1.2-pixel stroke ends 0.2 pixels inside the face's edge.
    strokeArc (g, cx, cy, rF - 0.8f, -1.25f, 1.25f, 1.2f);
    g.setColour (black (0x59));
    strokeArc (g, cx, cy, rF - 0.8f, 2.0415926f, 4.241593f, 1.2f);

    // Pointer and its shadow
    const auto toKnob = juce::AffineTransform::rotation (angle).translated (cx, cy);
    juce::Path pointerShadow, pointer;
    // Both shapes are built around the origin pointing up, so toKnob must rotate them before it
    // moves them to the centre; angle 0 is then twelve o'clock, as in strokeArc. The shadow
    // extends 1.1 pixels past the pointer on each side and 1 pixel at each end.
    pointerShadow.addRoundedRectangle (-2.6f, 2.0f - rF, 5.2f, rF / 2.0f + 2.0f, 2.6f);
    pointer.addRoundedRectangle (-1.5f, 3.0f - rF, 3.0f, rF / 2.0f, 1.5f);
    g.setColour (black (0x73));
    g.fillPath (pointerShadow, toKnob);
    g.setColour (kCream);
    g.fillPath (pointer, toKnob);
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                 bool highlighted, bool down)
{
    auto base = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Only the presence of the property counts, not its value: setting "vxFlat" to false still
    // selects the flat style.
    if (button.getProperties().contains ("vxFlat"))
    {
        drawFlatButton (g, button, down ? base.brighter (0.12f) : highlighted ? base.brighter (0.06f) : base);
        return;
    }

    if (highlighted && ! down)
        base = base.brighter (0.08f);

    drawRaisedButton (g, button, base, down);
}

void Look::drawRaisedButton (juce::Graphics& g, juce::Button& button, juce::Colour base, bool down)
{
    // The face is 2 pixels shorter than the button to leave room for the shadow. At height 30 it
    // spans 0.5 to 28.5 and the shadow 1.5 to 29.5; pressing moves the face down half a pixel and
    // drops the shadow.
    const float faceW = (float) juce::jmax (button.getWidth() - 1, 0);
    const float faceH = (float) juce::jmax (button.getHeight() - 2, 0);
    const juce::Rectangle<float> face (0.5f, down ? 1.0f : 0.5f, faceW, faceH);
    const float corner = juce::jmin (faceH / 2.0f, 6.0f);
    const bool on = button.getToggleState();

    if (! down)
    {
        g.setColour (black (0x61));
        g.fillRoundedRectangle (face.withY (1.5f), corner);
    }

    auto top = on ? base.brighter (0.14f) : base.brighter (0.13f);
    auto bottom = on ? base.darker (0.14f) : base.darker (0.2f);

    // Swapping the gradient puts the dark end on top, which makes the pressed face look sunken.
    if (down)
        std::swap (top, bottom);

    g.setGradientFill (juce::ColourGradient (top, 0.0f, face.getY(), bottom, 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, corner);

    if (! down)
    {
        // The clip limits the highlight to a strip along the top, at most 6 pixels high. The saved
        // state has to end with this block, or the border drawn next would be clipped to the same
        // strip.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (0, 0, juce::roundToInt (faceW), juce::roundToInt (juce::jmax (corner, 2.0f)));
        g.setColour (white (on ? 0x38 : 0x12));
        g.drawRoundedRectangle (face.reduced (0.6f), corner, 1.0f);
    }

    if (! on)
    {
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (face, corner, 1.0f);
    }
}

void Look::drawFlatButton (juce::Graphics& g, juce::Button& button, juce::Colour base)
{
    // The 0.75 inset keeps the whole 0.7-pixel outline inside the button's bounds.
    const auto area = button.getLocalBounds().toFloat().reduced (0.75f);
    g.setColour (base);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (button.getToggleState() ? white (0x59) : kCream.withAlpha ((juce::uint8) 0x52));
    g.drawRoundedRectangle (area, 6.0f, 0.7f);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (! button.getProperties().contains ("vxPower"))
    {
        LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
        return;
    }

    drawPowerText (g, button, getTextButtonFont (button, button.getHeight()));
}

void Look::drawPowerText (juce::Graphics& g, juce::TextButton& button, juce::Font font)
{
    const int w = button.getWidth(), h = button.getHeight();
    const bool on = button.getToggleState();
    // The symbol shrinks with buttons lower than 23 pixels. At height 30, d is 13, so the circle
    // runs from x = 9 to 22 and the caption's area starts at 25.
    const float d = (float) juce::jmin (h - 10, 13);
    const float r = d / 2.0f;
    const float cx = 9.0f + r, cy = (float) h / 2.0f + 0.5f;

    g.setColour (on ? juce::Colours::white : kCyan);
    // The arc stops 0.62 radians short of the top on either side, the end angle being 2 pi - 0.62,
    // which leaves the gap the vertical bar passes through.
    strokeArc (g, cx, cy, r, 0.62f, 5.6631856f, 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.drawLine (cx, cy - r - 1.5f, cx, cy - 0.5f, 1.6f);

    g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (font);
    const int textX = (int) d + 12;
    // The caption is centred in what remains right of the symbol, less 5 pixels at the edge; the
    // nested limits keep that width from going negative on narrow buttons.
    g.drawText (button.getButtonText(), textX, 0, juce::jmax (juce::jmax (w - textX, 0) - 5, 0), h,
                juce::Justification::centred, true);
}

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> area (0.75f, 0.75f, juce::jmax ((float) width - 1.5f, 0.0f),
                                       juce::jmax ((float) height - 1.5f, 0.0f));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, 5.0f, 0.7f);

    const float midY = (float) height / 2.0f;
    juce::Path arrow;
    // The arrow is placed from the right edge, 8 pixels wide and centred 15 pixels in, and ignores
    // the button rectangle passed in.
    arrow.startNewSubPath ((float) width - 19.0f, midY - 2.0f);
    arrow.lineTo ((float) width - 15.0f, midY + 2.0f);
    arrow.lineTo ((float) width - 11.0f, midY - 2.0f);
    // withAlpha replaces the arrow colour's own alpha. A disabled box differs here only in its
    // fainter arrow.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xE6 : 0x33)));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace vx
