#include "app/AppFixture.h"
#include "app/report/Plot.h"

#include <gtest/gtest.h>
#include <cmath>
#include <juce_graphics/juce_graphics.h>

// The renderer's plot stays within what viewers open, and its labels stay readable.
namespace
{
/** A render of `seconds` of steady audio with no cut, traced a millisecond a step. */
app::RenderResult steadyRender (double seconds)
{
    app::RenderResult r;
    r.seconds = seconds;
    const auto steps = (size_t) (seconds * 1000.0);
    r.trace.level.assign (steps, 0.1f);
    r.trace.low.assign (steps, 0.01f);
    r.trace.cutDb.assign (steps, 0.0f);
    return r;
}
} // namespace

TEST (Plot, StaysWithinEightThousandPixelsWhateverTheLength)
{
    struct Case { double seconds; int width; };
    const Case cases[] = { { 0.5, 880 }, { 10.0, 1580 }, { 52.8, 8000 }, { 112.0, 8000 }, { 3600.0, 8000 } };

    for (const auto& c : cases)
        EXPECT_EQ (app::plotWidth (c.seconds), c.width) << c.seconds << " s";

    // A 112 s file, drawn and read back.
    appfixture::TempDir tmp;
    const auto r = steadyRender (112.0);
    const auto png = tmp.dir.getChildFile ("long.png");
    ASSERT_EQ (app::writePlot (png, "long.wav", r), "");
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 8000);
}

TEST (Plot, TimeTicksStayFarEnoughApartForTheirLabels)
{
    struct Case { double pixelsPerSecond, every; };
    const Case cases[] = { { 150.0, 1.0 }, { 70.7, 1.0 }, { 50.0, 2.0 }, { 7.0, 10.0 }, { 2.2, 60.0 }, { 0.05, 1800.0 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (app::tickSeconds (c.pixelsPerSecond), c.every) << c.pixelsPerSecond;
        EXPECT_GE (app::tickSeconds (c.pixelsPerSecond) * c.pixelsPerSecond, 70.0);
    }
}

TEST (Plot, ChannelsPoppingAtOnceShareOneLabel)
{
    // 100 pixels a second: three channels within 2 ms of each other, one a second later, one
    // far enough from it to have its own label.
    const std::vector<app::Burst> bursts { { 1.000, 1.1, 12.0f, 8 }, { 1.001, 1.1, 9.0f, 3 }, { 1.002, 1.1, 6.0f, 5 },
                                           { 1.001, 1.1, 6.0f, 3 }, { 2.0, 2.1, 6.0f, 2 }, { 2.6, 2.7, 6.0f, 12 } };
    const auto labels = app::channelLabels (bursts, [] (double t) { return (float) (t * 100.0); });

    ASSERT_EQ (labels.size(), 3u);
    EXPECT_EQ (labels[0].text, "CH 3 5 8");
    EXPECT_FLOAT_EQ (labels[0].x, 100.0f);
    EXPECT_EQ (labels[1].text, "CH 2");
    EXPECT_EQ (labels[2].text, "CH 12");

    // A 7.1 file with plosives on every channel, close together: each label ends, as drawn,
    // before the next begins.
    std::vector<app::Burst> many;

    for (int i = 0; i < 120; ++i)
        many.push_back ({ 0.05 * i, 0.05 * i + 0.04, 9.0f, 1 + (i * 5) % 8 });

    const auto crowded = app::channelLabels (many, [] (double t) { return (float) (t * 150.0); });
    ASSERT_GT (crowded.size(), 5u);

    for (size_t i = 1; i < crowded.size(); ++i)
        EXPECT_GE (crowded[i].x, crowded[i - 1].x + app::labelSpan (crowded[i - 1].text)) << crowded[i - 1].text;

    // A mono or stereo file's plosives are the whole file's: no labels.
    EXPECT_TRUE (app::channelLabels ({ { 1.0, 1.1, 6.0f, 0 } }, [] (double t) { return (float) t; }).empty());
}

// A plosive with no voice around it (on room tone) is drawn apart: a hollow cream marker
// where a plosive of speech has a filled orange one.
TEST (Plot, PlosivesWithoutAVoiceHaveHollowMarkers)
{
    appfixture::TempDir tmp;
    auto r = steadyRender (10.0);
    r.bursts = { { 2.0, 2.05, 20.0f, 0, true, 0.1f }, { 6.0, 6.05, 20.0f, 0, false, 0.01f } };
    const auto png = tmp.dir.getChildFile ("marks.png");
    ASSERT_EQ (app::writePlot (png, "marks.wav", r), "");
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_EQ (image.getWidth(), 1580);

    // Each marker's triangle: its apex 6 px under the graph (whose bottom is 54 px above the
    // image's), its base 8 px lower, centred on the plosive's start.
    const auto marker = [&image] (double seconds)
    {
        const int x = 40 + (int) std::lround (seconds / 10.0 * 1500.0), bottom = image.getHeight() - 54;
        struct Marker { juce::Colour centre; bool cream = false; } m { image.getPixelAt (x, bottom + 11), false };

        for (int y = bottom + 5; y <= bottom + 15; ++y)
            for (int dx = -6; dx <= 6; ++dx)
                m.cream = m.cream || image.getPixelAt (x + dx, y).getBlue() > 180;

        return m;
    };

    const auto voiced = marker (2.0), unvoiced = marker (6.0);
    EXPECT_GT (voiced.centre.getRed(), 200) << voiced.centre.toDisplayString (false);
    EXPECT_LT (voiced.centre.getBlue(), 100) << voiced.centre.toDisplayString (false);
    EXPECT_FALSE (voiced.cream);
    EXPECT_LT (unvoiced.centre.getRed(), 100) << unvoiced.centre.toDisplayString (false); // hollow
    EXPECT_TRUE (unvoiced.cream);

    // A legend on the bottom line, at the right, says which is which: a filled orange marker
    // with its word in orange, a hollow one with its words in cream; nothing else is there.
    int orange = 0, cream = 0, elsewhere = 0;

    for (int y = image.getHeight() - 18; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const bool isOrange = c.getRed() > 200 && c.getBlue() < 100, isCream = c.getBlue() > 180;
            const bool right = x > image.getWidth() - 40 - 220 && x < image.getWidth() - 40;

            if (! right)
                elsewhere += isOrange || isCream ? 1 : 0;
            else
                (isOrange ? orange : cream) += isOrange || isCream ? 1 : 0;
        }

    EXPECT_GT (orange, 40);
    EXPECT_GT (cream, 40);
    EXPECT_EQ (elsewhere, 0);
}
