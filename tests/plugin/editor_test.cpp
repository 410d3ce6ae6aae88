#include "ScreenTexts.h"
#include "TestSupport.h"
#include "house/Editor.h"
#include "house/ScaledEditor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace testsupport;

struct Chain
{
    std::unique_ptr<vx::ScaledEditor> outer;
    juce::AudioProcessorEditor* plEditor = nullptr;
    vx::Editor* panel = nullptr;
    juce::Component* screen = nullptr;
};

Chain openEditor (PlosiveProcessor& p)
{
    Chain c;
    c.outer.reset (dynamic_cast<vx::ScaledEditor*> (p.createEditor()));

    if (c.outer != nullptr)
    {
        c.plEditor = c.outer->inner.get();
        c.panel = dynamic_cast<vx::Editor*> (c.plEditor->getChildComponent (0));
        c.screen = c.plEditor->getChildComponent (1);
    }

    return c;
}

juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

int difference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

void fillSlots (std::atomic<float>* ring, int from, int to, float value)
{
    for (int k = from; k < to; ++k)
        ring[k].store (value);
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override { vx::uiScaleFile().getParentDirectory().deleteRecursively(); }
};
} // namespace

TEST_F (EditorTest, TheChainOpensAtItsNaturalSize)
{
    PlosiveProcessor p;
    const auto chain = openEditor (p);
    ASSERT_NE (chain.outer, nullptr);
    ASSERT_NE (chain.panel, nullptr);

    EXPECT_EQ (chain.outer->getWidth(), 676);
    EXPECT_EQ (chain.outer->getHeight(), 534);
    EXPECT_EQ (chain.plEditor->getWidth(), 676);
    EXPECT_EQ (chain.plEditor->getHeight(), 508);
    EXPECT_EQ (chain.screen->getBounds(), juce::Rectangle<int> (0, 0, 676, 200));
    EXPECT_EQ (chain.panel->getBounds(), juce::Rectangle<int> (0, 200, 676, 308));
    EXPECT_EQ (chain.panel->title, "Dabrelle");
    EXPECT_EQ (chain.panel->meterLabel, "Cut");
    EXPECT_EQ (chain.panel->meterRange, 24.0f);
    EXPECT_EQ (chain.panel->meterStep, 6.0f);
    EXPECT_EQ (chain.panel->meterHold(), 0.0f);
    EXPECT_EQ (chain.panel->meterSource(), 0.0f);
}

TEST_F (EditorTest, MeterSourcesReadTheProcessor)
{
    PlosiveProcessor p;
    const auto chain = openEditor (p);
    p.cutNowDb.store (7.5f);
    p.cutHoldDb.store (11.0f);
    EXPECT_EQ (chain.panel->meterSource(), 7.5f);
    EXPECT_EQ (chain.panel->meterHold(), 11.0f);
}

TEST_F (EditorTest, AmountKnobIsOrangeFromTheFirstFrame)
{
    PlosiveProcessor p;
    const auto chain = openEditor (p);

    for (auto* c : chain.panel->controls)
    {
        const bool amount = c->paramId == "amount";
        EXPECT_EQ (c->label.findColour (juce::Label::textColourId), amount ? vx::kOrange : vx::kCream) << c->paramId;

        if (c->slider != nullptr)
        {
            EXPECT_EQ (c->slider->isColourSpecified (juce::Slider::rotarySliderFillColourId), amount) << c->paramId;
        }
    }

    // The amount knob's arc at nine o'clock, through the whole chain: panel (294 + 52 - 34, 109),
    // 200 down in the plug-in editor and 26 down in the window.
    const auto image = render (*chain.outer);
    EXPECT_LE (difference (image.getPixelAt (312, 109 + 200 + 26), vx::kOrange), 20);
    EXPECT_LE (difference (image.getPixelAt (208, 109 + 200 + 26), vx::kCyan), 20);
}

TEST_F (EditorTest, ScreenTextsFollowTheProcessor)
{
    PlosiveProcessor p;
    auto t = screenTexts (p);
    EXPECT_EQ (t.frequency, "PLOSIVES  -  BELOW 150 Hz");
    EXPECT_EQ (t.found, "0 FOUND   CUT 0.0 dB");
    EXPECT_EQ (t.listenWarning, "");
    EXPECT_EQ (t.bypassNotice, "");

    setPlain (p, "freq", 212.0f);
    setPlain (p, "listen", 1.0f);
    setPlain (p, "bypass", 1.0f);
    p.foundCount.store (7);
    p.cutHoldDb.store (4.46f);
    t = screenTexts (p);
    EXPECT_EQ (t.frequency, "PLOSIVES  -  BELOW 212 Hz");
    EXPECT_EQ (t.found, "7 FOUND   CUT 4.5 dB");
    EXPECT_EQ (t.listenWarning, "LISTEN: ONLY WHAT IS REMOVED");
    EXPECT_EQ (t.bypassNotice, "BYPASS");
}

// While the host bypasses the plug-in, the screen says so as for the Bypass parameter, and
// the cut meter reads nothing; the next block the host lets through takes the notice away.
TEST_F (EditorTest, TheHostsBypassShowsAsBypass)
{
    const auto p = makeProcessor (48000.0);
    juce::AudioBuffer<float> block (2, 512);
    const auto x = voiceWithPops (48000.0, 512.0 / 48000.0, { 0.0 }, 0.8f);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom (ch, 0, x.data(), 512);

    p->processBlockBypassed (block, midi);
    EXPECT_EQ (screenTexts (*p).bypassNotice, "BYPASS");
    EXPECT_TRUE (spokenScreen (*p).endsWith (", bypassed")) << spokenScreen (*p);
    EXPECT_FLOAT_EQ (p->cutNowDb.load(), 0.0f);

    block.clear();
    p->processBlock (block, midi);
    EXPECT_EQ (screenTexts (*p).bypassNotice, "");
}

TEST_F (EditorTest, ScreenColumnsAndTicks)
{
    PlosiveProcessor p;
    const auto chain = openEditor (p);
    auto& screen = *chain.screen;

    // Graph area (26, 44, 624, 138): columns 1.56 wide, baseline at y = 126.8.
    fillSlots (p.histLevel, 100, 110, 1.0f);   // x 182..198: 110.4 high around the baseline
    fillSlots (p.histLevel, 200, 210, 0.001f); // x 338..354: -60 dB draws nothing
    fillSlots (p.histCut, 250, 260, 24.0f);    // x 416..432: 35 % of the graph, from the top
    fillSlots (p.histCut, 300, 310, 0.48f);    // x 494..510: too small to draw
    const auto image = render (screen);
    const auto empty = [&] (int y) { return image.getPixelAt (600, y); };

    EXPECT_GT (difference (image.getPixelAt (190, 74), empty (74)), 8);
    EXPECT_GT (difference (image.getPixelAt (190, 180), empty (180)), 8);
    EXPECT_LE (difference (image.getPixelAt (190, 69), empty (69)), 1);
    EXPECT_LE (difference (image.getPixelAt (190, 185), empty (185)), 1);
    EXPECT_LE (difference (image.getPixelAt (345, 127), empty (127)), 1);

    EXPECT_LE (difference (image.getPixelAt (424, 60), juce::Colour (0xFFFF9F43)), 30);
    EXPECT_LE (difference (image.getPixelAt (424, 91), juce::Colour (0xFFFF9F43)), 30);
    EXPECT_LE (difference (image.getPixelAt (424, 94), empty (94)), 1);
    EXPECT_LE (difference (image.getPixelAt (500, 50), empty (50)), 1);

    for (const int y : { 56, 68, 80, 92 }) // the cut scale's ticks at the right edge of the graph
    {
        EXPECT_GT (difference (image.getPixelAt (646, y), image.getPixelAt (646, y + 2)), 20) << y;
    }
}

TEST_F (EditorTest, NarrowScreenStillDrawsItsPanelAndTicks)
{
    PlosiveProcessor p;
    const auto chain = openEditor (p);
    chain.screen->setSize (40, 200);
    const auto image = render (*chain.screen);
    EXPECT_GT (image.getPixelAt (20, 100).getAlpha(), 0); // the panel
    EXPECT_GT (difference (image.getPixelAt (20, 56), image.getPixelAt (20, 58)), 20);
}

TEST_F (EditorTest, TwoEditorsAreIndependent)
{
    PlosiveProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto first = openEditor (p);
    auto second = openEditor (p);
    ASSERT_NE (first.panel, second.panel);
    EXPECT_EQ (first.outer->getBounds(), second.outer->getBounds());

    first.outer.reset();
    process (p, { voiceWithPops (48000.0, 0.5, { 0.2 }) });
    EXPECT_EQ (p.foundCount.load(), 1);

    second.panel->timerCallback();
    EXPECT_GT (second.panel->meterShown, 0.0f);
    const auto image = render (*second.outer);
    EXPECT_EQ (image.getWidth(), 676);
}

TEST_F (EditorTest, ClosingEditorsWhileAudioRunsIsClean)
{
    PlosiveProcessor p;
    p.prepareToPlay (48000.0, 512);
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        const auto x = voiceWithPops (48000.0, 1.0, { 0.1, 0.5 });
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        for (size_t pos = 0; running; pos = (pos + 256) % (x.size() - 256))
        {
            block.copyFrom (0, 0, x.data() + pos, 256);
            block.copyFrom (1, 0, x.data() + pos, 256);
            p.processBlock (block, midi);
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        auto chain = openEditor (p);
        chain.panel->timerCallback();
        render (*chain.outer);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    running = false;
    audio.join();
    EXPECT_GT (p.foundCount.load(), 0);
}

namespace
{
/** Stands in for the window behind a component: records what the component asks to have
    repainted (JUCE hands a component's repaints to its cached image first). */
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { ++repaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++repaints; return false; }
    void releaseResources() override {}

    juce::Component& owner;
    int repaints = 0;
};

/** The colour `c` drawn over `under`. */
juce::Colour over (juce::Colour under, juce::Colour c) { return under.overlaidWith (c); }
} // namespace

TEST_F (EditorTest, ScreenScrollsOldestAtTheLeftNewestAtTheRight)
{
    // Graph area (26, 44, 624, 138): slot i from the oldest is drawn at x = 26 + 1.56 i.
    PlosiveProcessor p;
    const auto chain = openEditor (p);
    auto& screen = *chain.screen;
    const auto empty = render (screen);

    for (const int write : { 150, 399, 1 })
    {
        SCOPED_TRACE (write);

        for (int k = 0; k < PlosiveProcessor::kHistSlots; ++k)
        {
            p.histLevel[k].store (0.0f);
            p.histLow[k].store (0.0f);
            p.histCut[k].store (0.0f);
        }

        const int oldest = write, newest = (write + PlosiveProcessor::kHistSlots - 1) % PlosiveProcessor::kHistSlots;
        const int middle = (write + 200) % PlosiveProcessor::kHistSlots; // drawn 200 slots in, at x = 338
        p.histWrite.store (write);
        p.histLow[oldest].store (1.0f);   // cyan, 55 px either side of the baseline (y = 126.8)
        p.histCut[newest].store (24.0f);  // orange, from the top down to y = 92
        p.histLevel[middle].store (1.0f); // cream, as tall as the low band
        const auto image = render (screen);

        const auto expect = [&] (int x, int y, juce::Colour colour)
        {
            EXPECT_LE (difference (image.getPixelAt (x, y), over (empty.getPixelAt (x, y), colour)), 8) << x << ", " << y;
        };
        const auto expectEmpty = [&] (int x, int y)
        {
            EXPECT_LE (difference (image.getPixelAt (x, y), empty.getPixelAt (x, y)), 1) << x << ", " << y;
        };

        expect (27, 100, vx::kCyan.withAlpha ((juce::uint8) 0xB2));
        expect (27, 150, vx::kCyan.withAlpha ((juce::uint8) 0xB2));
        expect (649, 50, juce::Colour (0xE6FF9F43));
        expect (649, 88, juce::Colour (0xE6FF9F43));
        expect (339, 100, vx::kCream.withAlpha ((juce::uint8) 0x33));

        // Nothing at the other end, nor where the slots would be without the scroll.
        expectEmpty (27, 50);
        expectEmpty (649, 100);
        expectEmpty (26 + (int) (1.56f * (float) oldest) + 1, 100);
        expectEmpty (30, 100);
        expectEmpty (645, 50);
    }
}

TEST_F (EditorTest, ScreenTimerRepaintsNewHistory)
{
    // What the window shows is redrawn only where the screen asked for it; the screen's own
    // timer must ask once new history has arrived.
    PlosiveProcessor p;
    const auto chain = openEditor (p);
    auto& screen = *chain.screen;
    auto* recorder = new RepaintRecorder (screen);
    screen.setCachedComponentImage (recorder); // owned by the screen
    const auto before = render (screen);

    p.histLow[(size_t) PlosiveProcessor::kHistSlots - 1].store (1.0f); // the newest slot with histWrite at 0
    recorder->repaints = 0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120); // several 33 ms ticks

    const auto window = recorder->repaints > 0 ? render (screen) : before;
    EXPECT_GT (recorder->repaints, 0);
    EXPECT_GT (difference (window.getPixelAt (649, 100), before.getPixelAt (649, 100)), 20); // the new cyan column
}
