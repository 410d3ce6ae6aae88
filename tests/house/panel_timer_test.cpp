/*
 * Checks what the panel does on its timer tick, and when it asks for a repaint, by calling the
 * functions directly instead of waiting for a real timer. The meter tests feed a source value
 * through timerCallback and read meterShown after each call. The header tests rely on painting to
 * record the latency it drew: staleHeaderArea compares that record with the processor's present
 * state and gives an empty rectangle when they agree. A snapshot stands in for the window's paint,
 * so the order of snapshot, change and query matters. The last tests check the two text functions,
 * which need no panel.
 */
#include "PanelFixture.h"
#include "Processor.h"

#include <gtest/gtest.h>

namespace
{
using namespace panelfixture;
} // namespace

// A rise is taken over whole in one tick. A fall keeps four fifths of the shown value: 12 becomes
// 9.6, then 7.68, then 6.144.
TEST (PanelTimer, MeterAttacksAtOnceAndReleasesByAFifthPerTick)
{
    Processor p;
    // The panel's lambda reads this variable by reference, so it is declared before the panel and
    // outlives it.
    float source = 0.0f;
    const auto panel = makePanel (p, p.apvts, { "sens" }, [&] { return source; });

    panel->timerCallback();
    EXPECT_EQ (panel->meterShown, 0.0f);

    source = 12.0f;
    panel->timerCallback();
    EXPECT_EQ (panel->meterShown, 12.0f);

    source = 0.0f;
    for (const float expected : { 9.6f, 7.68f, 6.144f })
    {
        panel->timerCallback();
        EXPECT_FLOAT_EQ (panel->meterShown, expected);
    }
}

// Each bad reading acts like a source of 0, so the meter falls by one normal step, from 10 to 8. A
// NaN stored in meterShown would never leave by itself, as four fifths of NaN is still NaN.
TEST (PanelTimer, NegativeAndNotANumberCountAsZero)
{
    for (const float bad : { -5.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        Processor p;
        float source = 10.0f;
        const auto panel = makePanel (p, p.apvts, { "sens" }, [&] { return source; });
        panel->timerCallback();
        source = bad;
        panel->timerCallback();
        EXPECT_FLOAT_EQ (panel->meterShown, 8.0f);
    }
}

TEST (PanelTimer, ConstantSourceHoldsItsValue)
{
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "sens" }, [] { return 7.3f; });

    for (int i = 0; i < 50; ++i)
    {
        panel->timerCallback();
        // The comparison is exact: a release step would give 5.84, which is below the source, so
        // the source value itself must be shown without drift.
        ASSERT_EQ (panel->meterShown, 7.3f) << i;
    }
}

TEST (PanelTimer, HeaderIsRepaintedOnlyWhenTheLatencyChanges)
{
    PlosiveProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });

    // The header is 48 pixels high and as wide as the panel.
    EXPECT_EQ (panel->staleHeaderArea(), juce::Rectangle<int> (0, 0, 676, 48)); // nothing painted yet
    panel->createComponentSnapshot (panel->getLocalBounds());
    // 240 samples is the latency at 48 kHz, 5 ms. The snapshot above painted the header and so
    // recorded it.
    EXPECT_EQ (panel->shownLatency, 240);
    EXPECT_TRUE (panel->staleHeaderArea().isEmpty());

    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (panel->staleHeaderArea(), juce::Rectangle<int> (0, 0, 676, 48));

    // Nothing has been painted since the rate changed, so the header is still stale, but its area
    // is cut to the panel: 30 of its 48 rows remain, and none at zero width.
    panel->setSize (676, 30);
    EXPECT_EQ (panel->staleHeaderArea(), juce::Rectangle<int> (0, 0, 676, 30));

    panel->setSize (0, 30);
    EXPECT_TRUE (panel->staleHeaderArea().isEmpty());
}

TEST (PanelTimer, HeaderFollowsARateChangeThatKeepsTheSampleCount)
{
    // The processor reports 240 samples before any rate is known; a header painted then must
    // not keep its text once the host prepares at 48 kHz, where the count stays 240.
    for (const double rateBefore : { 0.0, 44100.0 })
    {
        SCOPED_TRACE (rateBefore);
        PlosiveProcessor p;
        // No prepareToPlay here, so the count stays 240 while the rate differs: at 44.1 kHz that
        // is about 5.4 ms, and without a rate the text shows 0.0 ms. Comparing sample counts alone
        // would miss both changes.
        p.setRateAndBufferSizeDetails (rateBefore, 512);
        const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
        auto window = panel->createComponentSnapshot (panel->getLocalBounds()); // what the window shows

        p.setRateAndBufferSizeDetails (48000.0, 512); // as a host starts audio
        p.prepareToPlay (48000.0, 512);
        ASSERT_EQ (p.getLatencySamples(), 240);

        // The tick's repaint, as the window would carry it out.
        const auto stale = panel->staleHeaderArea();
        ASSERT_FALSE (stale.isEmpty());
        {
            // Painting just the stale part over the old picture shows whether that area is large
            // enough; a full snapshot would hide leftover text.
            juce::Graphics g (window);
            g.drawImageAt (panel->createComponentSnapshot (stale), stale.getX(), stale.getY());
        }
        EXPECT_TRUE (panel->staleHeaderArea().isEmpty()); // once per change

        // The header now reads as a panel first painted at 48 kHz does ("LATENCY 5.0 ms").
        const auto fresh = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
        const auto expected = fresh->createComponentSnapshot (stale);
        // The clipped image starts at the stale area's corner, so the same x and y address the
        // same pixel in both pictures.
        const auto shown = window.getClippedImage (stale);
        int differing = 0;

        for (int y = 0; y < stale.getHeight(); ++y)
            for (int x = 0; x < stale.getWidth(); ++x)
                differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}

TEST (PanelTimer, MeterRepaintAreaSurroundsTheBar)
{
    PlosiveProcessor p;
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
    EXPECT_EQ (panel->meterArea(), juce::Rectangle<int> (600, 44, 76, 260)); // clipped at the right edge
}

// Milliseconds are samples times 1000 over the rate: 221 at 44.1 kHz is 5.01, shown as 5.0, while
// 576 at 48 kHz is shown as 12 without a decimal. A rate of 0 must give 0.0 instead of a division
// by zero, and a count of 0 or below reads as no latency.
TEST (PanelTimer, LatencyReadoutTexts)
{
    struct Case { int samples; double rate; const char* text; };
    const Case cases[] = { { 0, 48000.0, "ZERO LATENCY" }, { 240, 48000.0, "LATENCY 5.0 ms" }, { 576, 48000.0, "LATENCY 12 ms" },
                           { 221, 44100.0, "LATENCY 5.0 ms" }, { 100, 0.0, "LATENCY 0.0 ms" }, { -3, 48000.0, "ZERO LATENCY" } };

    for (const auto& c : cases)
        EXPECT_EQ (vx::Editor::latencyText (c.samples, c.rate), c.text) << c.samples << " at " << c.rate;
}

// Zero carries no minus sign, and 40 is printed in full although the meter's bar ends at 24 dB.
TEST (PanelTimer, MeterReadoutIsTheNegatedValue)
{
    struct Case { float shown; const char* text; };
    const Case cases[] = { { 0.0f, "0.0 dB" }, { 3.24f, "-3.2 dB" }, { 40.0f, "-40.0 dB" } };

    for (const auto& c : cases)
        EXPECT_EQ (vx::Editor::meterReadout (c.shown), c.text) << c.shown;
}
