#include "PanelFixture.h"
#include "Processor.h"

#include <gtest/gtest.h>

namespace
{
using namespace panelfixture;

juce::Image render (juce::Component& c, const juce::String& saveAs = {})
{
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);

    if (saveAs.isNotEmpty())
    {
        // Left in the build folder for a person to look at.
        juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (saveAs));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    return image;
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()) });

    if (d <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

std::unique_ptr<vx::Editor> plugInPanel (PlosiveProcessor& p)
{
    p.setRateAndBufferSizeDetails (48000.0, 512); // as the host wrapper does before preparing
    p.prepareToPlay (48000.0, 512);
    return makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
}
} // namespace

TEST (PanelPaint, BackgroundTroughBarAndHoldMarker)
{
    PlosiveProcessor p;
    const auto panel = plugInPanel (p);
    panel->meterStep = 6.0f;
    panel->meterHold = [] { return 18.0f; };
    panel->meterShown = 12.0f; // half of the 24 dB range: the bar reaches y = 66 + 108
    const auto image = render (*panel, "panel.png");

    EXPECT_TRUE (near (image.getPixelAt (450, 290), vx::kBg));
    EXPECT_TRUE (near (image.getPixelAt (641, 100), vx::kCyan));  // bar
    EXPECT_TRUE (near (image.getPixelAt (641, 170), vx::kCyan));
    EXPECT_TRUE (near (image.getPixelAt (641, 180), vx::kPanel)); // trough below the bar
    EXPECT_TRUE (near (image.getPixelAt (641, 270), vx::kPanel));
    EXPECT_TRUE (near (image.getPixelAt (628, 227), vx::kOrange)); // hold marker overhangs the trough
    EXPECT_TRUE (near (image.getPixelAt (654, 228), vx::kOrange));
    EXPECT_FALSE (near (image.getPixelAt (641, 120), vx::kCyan));  // the 6 dB scale line darkens the bar
}

TEST (PanelPaint, NoMarkerForASmallHoldAndNoScaleWithoutAStep)
{
    PlosiveProcessor p;
    const auto panel = plugInPanel (p);
    panel->meterHold = [] { return 18.0f; }; // ignored: no step
    auto image = render (*panel);
    EXPECT_TRUE (near (image.getPixelAt (628, 227), vx::kBg));
    EXPECT_TRUE (near (image.getPixelAt (641, 120), vx::kPanel));

    panel->meterStep = 6.0f;
    panel->meterHold = [] { return 0.05f; };
    image = render (*panel);
    EXPECT_TRUE (near (image.getPixelAt (654, 227), vx::kBg)); // right of the trough only a marker draws
    EXPECT_TRUE (near (image.getPixelAt (654, 66), vx::kBg));
}

TEST (PanelPaint, MeterAboveItsRangeFillsTheTrough)
{
    PlosiveProcessor p;
    const auto panel = plugInPanel (p);
    panel->meterShown = 40.0f;
    const auto image = render (*panel);
    EXPECT_TRUE (near (image.getPixelAt (641, 270), vx::kCyan));
}

TEST (PanelPaint, KnobArcIsCyanUnlessTheSliderHasItsOwnColour)
{
    PlosiveProcessor p;
    const auto panel = plugInPanel (p);
    // The sens knob's rotary area is (196, 72, 92, 74): centre (242, 109), track radius 34.
    // At nine o'clock the value arc of a knob at 50 % covers the track.
    auto image = render (*panel);
    EXPECT_TRUE (near (image.getPixelAt (208, 109), vx::kCyan, 20));
    EXPECT_TRUE (near (image.getPixelAt (208 + 104, 109), vx::kCyan, 20)); // amount at 70 %

    panel->controls[1]->slider->setColour (juce::Slider::rotarySliderFillColourId, vx::kOrange);
    panel->look.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red); // the look's own colour is ignored
    image = render (*panel);
    EXPECT_TRUE (near (image.getPixelAt (208 + 104, 109), vx::kOrange, 20));
    EXPECT_TRUE (near (image.getPixelAt (208, 109), vx::kCyan, 20));
}

TEST (PanelPaint, LitAndDarkButtons)
{
    PlosiveProcessor p;
    const auto panel = plugInPanel (p);
    auto image = render (*panel);
    EXPECT_TRUE (near (image.getPixelAt (590, 23), vx::kPanel));       // power button, dark
    EXPECT_TRUE (near (image.getPixelAt (512, 118), vx::kPanel, 12));  // listen toggle, dark face

    p.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    p.apvts.getParameter ("listen")->setValueNotifyingHost (1.0f);
    image = render (*panel);
    EXPECT_TRUE (near (image.getPixelAt (590, 23), vx::kBlue));
    EXPECT_TRUE (near (image.getPixelAt (512, 118), vx::kCyan, 40)); // lit face: a gradient around cyan
}

TEST (PanelPaint, GroupFramesTintTheirArea)
{
    Processor p;
    const auto framed = makePanel (p, p.apvts, { "[sens", "amount]" });
    const auto plain = makePanel (p, p.apvts, { "sens", "amount" });
    const auto inside = render (*framed, "panel_group.png").getPixelAt (196, 175);
    const auto outside = render (*plain).getPixelAt (196, 175);

    EXPECT_TRUE (near (outside, vx::kBg, 0));
    EXPECT_GT (inside.getGreen(), outside.getGreen() + 4);
    EXPECT_GT (inside.getBlue(), outside.getBlue() + 3);
}
