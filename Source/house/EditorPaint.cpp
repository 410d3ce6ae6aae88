/*
 * Draws the panel back to front: background, optional backdrop, logo, header, section headings,
 * group frames and meter, with JUCE drawing the child components on top afterwards. The timer
 * callback smooths the meter source into meterShown and asks for a repaint of the meter's area,
 * plus the header when latency or sample rate differs from what paintHeader() last formatted.
 * Headings and frames take the positions stored by the constructor and shift them by fixed pixel
 * amounts into panel coordinates.
 */
#include "house/Editor.h"

#include <functional>

// Painting of everything on the panel that is not a child component, and the 33 ms tick
// that drives the main meter and the header's latency readout.
namespace vx
{
namespace
{
/** Outline of a group whose knob cell widens into a band over the buttons that follow it. */
juce::Path knobAndStripFrame (const Editor::Control& first, float x0, float y0, float xR, float yB)
{
    // The knob's box runs from y0 to yB and the band from yT to yS around the cell's middle: with
    // first.y 0 and height 100, 47 to 157 against 61 to 133. The box narrows to the band over the
    // 40 pixels from xa to xb.
    const float xa = (float) first.x + 286.0f, xb = xa + 40.0f, xc = (xa + xb) / 2.0f;
    const float m = (float) first.y + 57.0f + (float) (first.height / 2);
    const float yT = m - 46.0f, yS = m + 26.0f;

    juce::Path p;
    p.startNewSubPath (x0 + 8.0f, y0);
    p.lineTo (xa, y0);
    // Both control points sit at the halfway x, so the curve leaves and arrives level and joins
    // the straight edges without a kink.
    p.cubicTo (xc, y0, xc, yT, xb, yT);
    p.lineTo (xR - 8.0f, yT);
    p.quadraticTo (xR, yT, xR, yT + 8.0f);
    p.lineTo (xR, yS - 8.0f);
    p.quadraticTo (xR, yS, xR - 8.0f, yS);
    p.lineTo (xb, yS);
    p.cubicTo (xc, yS, xc, yB, xa, yB);
    p.lineTo (x0 + 8.0f, yB);
    p.quadraticTo (x0, yB, x0, yB - 8.0f);
    p.lineTo (x0, y0 + 8.0f);
    p.quadraticTo (x0, y0, x0 + 8.0f, y0);
    p.closeSubPath();
    return p;
}
} // namespace

juce::String Editor::latencyText (int samples, double sampleRate)
{
    if (samples <= 0)
        return "ZERO LATENCY";

    // An unknown rate reads as 0.0 ms. One decimal is kept below 10 ms: 240 samples at 48000 Hz
    // give "5.0", 960 give "20".
    const double ms = sampleRate > 0.0 ? samples * 1000.0 / sampleRate : 0.0;
    return "LATENCY " + (ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
}

juce::String Editor::meterReadout (float shown)
{
    // 0 - x rather than -x, so that an empty meter reads "0.0 dB", not "-0.0 dB".
    return juce::String (0.0f - shown, 1) + " dB";
}

void Editor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int leftW = juce::jmin (w, kLeftWidth);

    g.fillAll (kBg);

    if (backdrop)
        backdrop (g, { 0, 0, w, h });

    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<int> (12, 12, juce::jmax (leftW - 24, 0), juce::jmax (h - 24, 0)).toFloat(),
                     juce::RectanglePlacement::centred);

    paintHeader (g);
    paintSections (g);
    paintGroups (g);
    paintMeter (g);
}

void Editor::paintOverChildren (juce::Graphics&) {}

void Editor::paintHeader (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int leftW = juce::jmin (w, kLeftWidth);
    const auto titleFont = font (22.0f, true);

    g.setColour (kCyan);
    g.setFont (titleFont);
    g.drawText (title, leftW + 8, 0, juce::jmax (w - leftW - 8, 0), juce::jmin (h, 44), juce::Justification::centredLeft, true);

    // Kept for staleHeaderArea(), which compares them with the processor's current values on each
    // tick.
    shownLatency = processor.getLatencySamples();
    shownRate = processor.getSampleRate();
    const int titleWidth = juce::roundToInt (textWidth (titleFont, title));
    g.setColour (kCream.withAlpha ((juce::uint8) 0x73));
    g.setFont (font (10.5f, true));
    g.drawText (latencyText (shownLatency, shownRate), leftW + titleWidth + 22, 15, 150, 14,
                juce::Justification::centredLeft, true);
}

void Editor::paintSections (juce::Graphics& g)
{
    const int width = columns * kCellWidth - 12;

    for (const auto& s : sections)
    {
        g.setColour (kCyan);
        g.setFont (font (15.0f, true));
        g.drawText (s.title.toUpperCase(), 196, s.y + 48, width, 24, juce::Justification::centredLeft, true);
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x59));
        g.fillRect (196, s.y + 71, width, 1);
    }
}

void Editor::paintGroups (juce::Graphics& g)
{
    for (const auto& [firstIndex, lastIndex] : groups)
    {
        const auto& first = *controls[firstIndex];
        const auto& last = *controls[lastIndex];
        const float x0 = (float) first.x + 193.0f, y0 = (float) first.y + 47.0f;
        // A group is framed as a single row: the width runs to the last cell, the height comes
        // from the first alone.
        const float frameW = (float) (last.x - first.x + 98), frameH = (float) (first.height + 10);

        // The widened frame needs a knob first and then nothing but plain buttons. A box among the
        // followers, or a linked knob, which has both slider and button, brings back the plain
        // rectangle.
        bool knobAndButtons = lastIndex > firstIndex && first.slider != nullptr;

        for (int i = firstIndex + 1; i <= lastIndex && knobAndButtons; ++i)
            knobAndButtons = controls[i]->button != nullptr && controls[i]->slider == nullptr;

        juce::Path frame;

        if (knobAndButtons)
            frame = knobAndStripFrame (first, x0, y0, x0 + frameW, y0 + frameH);
        else
            frame.addRoundedRectangle (x0, y0, frameW, frameH, 8.0f);

        g.setColour (kCyan.withAlpha ((juce::uint8) 0x08));
        g.fillPath (frame);
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x2E));
        g.strokePath (frame, juce::PathStrokeType (1.0f));
    }
}

void Editor::paintMeter (juce::Graphics& g)
{
    const auto bar = meterBounds.toFloat();
    const float mx = bar.getX(), my = bar.getY(), mw = bar.getWidth(), mh = bar.getHeight();

    g.setColour (kPanel);
    g.fillRoundedRectangle (bar, 4.0f);

    // The bar grows downwards from the top, and yFor() uses the same clamped scale, so that ticks
    // and hold line match its edge. meterRange has to be above 0.
    const float fill = juce::jlimit (0.0f, 1.0f, meterShown / meterRange);
    g.setColour (kCyan);
    g.fillRoundedRectangle (mx, my, mw, fill * mh, 4.0f);

    const auto yFor = [&] (float value) { return my + juce::jlimit (0.0f, 1.0f, value / meterRange) * mh; };

    if (meterStep > 0.0f)
    {
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.setFont (font (9.5f));

            // With a step of 0 this loop would never end, hence the test above. The end of the
            // scale gets no tick: range 20 with step 5 draws 5, 10 and 15, and the 0.01 absorbs
            // rounding from the repeated additions.
            for (float t = meterStep; t < meterRange - 0.01f; t += meterStep)
            {
                const float ty = yFor (t);
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
                g.fillRect (mx, ty - 0.5f, mw, 1.0f);
                g.setColour (kCream.withAlpha ((juce::uint8) 0x8C));
                g.fillRect (mx - 4.0f, ty - 0.5f, 3.0f, 1.0f);
                g.drawText (juce::String (juce::roundToInt (t)), juce::Rectangle<float> (mx - 25.0f, ty - 6.0f, 19.0f, 12.0f),
                            juce::Justification::centredRight, true);
            }
        }

        if (meterHold)
        {
            // A hold of 0.05 or less draws nothing, so an idle meter has no orange line at its
            // top.
            if (const float hold = meterHold(); hold > 0.05f)
            {
                g.setColour (kOrange);
                g.fillRect (mx - 3.0f, yFor (hold) - 1.0f, mw + 6.0f, 2.0f);
            }
        }
    }

    juce::String readout = meterReadout (meterShown);
    juce::String caption = meterLabel;

    // A custom text gives the readout its first line and the caption the rest. Without the newline
    // test, a one-line text would blank the caption.
    if (meterText)
    {
        const auto s = meterText();
        readout = s.upToFirstOccurrenceOf ("\n", false, false);

        if (s.containsChar ('\n'))
            caption = s.fromFirstOccurrenceOf ("\n", false, false);
    }

    const int textX = meterBounds.getX() - 24, textW = juce::jmax (meterBounds.getWidth() + 48, 0);
    g.setColour (kCream);
    g.setFont (font (12.0f));
    g.drawText (caption, textX, meterBounds.getBottom() + 2, textW, 16, juce::Justification::centred, true);
    g.drawText (readout, textX, meterBounds.getY() - 18, textW, 16, juce::Justification::centred, true);
}

juce::Rectangle<int> Editor::staleHeaderArea()
{
    // The same sample count reads as other milliseconds at another rate: a header painted
    // before the host's first prepareToPlay shows the constructor's 240 samples at no rate.
    const bool same = processor.getLatencySamples() == shownLatency && std::equal_to<double>() (processor.getSampleRate(), shownRate);

    if (same || getWidth() <= 0 || getHeight() <= 0)
        return {};

    return { 0, 0, getWidth(), juce::jmin (getHeight(), kHeaderHeight) };
}

// Has to enclose all that paintMeter() draws, since the timer repaints nothing else of the meter:
// the texts reach 24 pixels sideways and 18 up and down, against margins of 30 and 22. resized()
// gives meterItem the same bounds.
juce::Rectangle<int> Editor::meterArea() const
{
    const auto grown = juce::Rectangle<int> (meterBounds.getX() - 30, meterBounds.getY() - 22,
                                             juce::jmax (meterBounds.getWidth() + 60, 0),
                                             juce::jmax (meterBounds.getHeight() + 44, 0));
    return grown.getIntersection (getLocalBounds());
}

void Editor::timerCallback()
{
    if (const auto header = staleHeaderArea(); ! header.isEmpty())
        repaint (header);

    float v = meterSource();

    // Negated so that NaN is caught along with negative values; once in meterShown, NaN would not
    // decay out.
    if (! (v > 0.0f))
        v = 0.0f;

    // Rises at once and falls by a fifth of the gap per tick: from 10, with the source at 0, it
    // goes to 8, 6.4 and 5.12.
    meterShown = meterShown < v ? v : 0.8f * meterShown + 0.2f * v;

    if (const auto area = meterArea(); ! area.isEmpty())
        repaint (area);
}
} // namespace vx
