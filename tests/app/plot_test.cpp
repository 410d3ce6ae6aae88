#include "AppFixture.h"
#include "Plot.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

// The renderer's plot stays within what viewers open, and its labels stay readable.
TEST (Plot, StaysWithinEightThousandPixelsWhateverTheLength)
{
    struct Case { double seconds; int width; };
    const Case cases[] = { { 0.5, 880 }, { 10.0, 1580 }, { 52.8, 8000 }, { 112.0, 8000 }, { 3600.0, 8000 } };

    for (const auto& c : cases)
        EXPECT_EQ (app::plotWidth (c.seconds), c.width) << c.seconds << " s";

    // A 112 s file, drawn and read back.
    appfixture::TempDir tmp;
    app::RenderResult r;
    r.seconds = 112.0;
    r.trace.level.assign (112000, 0.1f);
    r.trace.low.assign (112000, 0.01f);
    r.trace.cutDb.assign (112000, 0.0f);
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
