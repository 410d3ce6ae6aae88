#include "ScreenTexts.h"
#include "TestSupport.h"
#include "house/Editor.h"
#include "house/PanelFixture.h"
#include "house/ScaledEditor.h"

#include <gtest/gtest.h>

// The editor as a screen reader and a keyboard reach it, through JUCE's accessibility
// handlers and the window's own key handling. Handlers exist only for components in a
// window, so these tests need a display; the test command runs them under Xvfb.
namespace
{
using panelfixture::GestureLog;

void dispatch (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The plug-in's whole editor chain in a window of its own. */
class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: accessibility handlers need a window";

        vx::uiScaleFile().getParentDirectory().deleteRecursively();
        outer.reset (dynamic_cast<vx::ScaledEditor*> (processor.createEditor()));
        ASSERT_NE (outer, nullptr);
        panel = dynamic_cast<vx::Editor*> (outer->inner->getChildComponent (0));
        screen = outer->inner->getChildComponent (1);
        ASSERT_NE (panel, nullptr);

        // The window is made active first, and its focus events handled, so that none of them
        // arrives in the middle of a test and moves focus back to where it was.
        outer->addToDesktop (0);
        outer->setVisible (true);
        outer->getPeer()->grabFocus();

        for (int i = 0; i < 100 && ! outer->getPeer()->isFocused(); ++i)
            dispatch (20);

        dispatch (100);
    }

    void TearDown() override
    {
        if (outer != nullptr)
        {
            outer->setVisible (false);
            outer->removeFromDesktop();
            dispatch (30);
        }
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }

    /** The component that shows parameter `id`: the header's power button or the cell's
        knob or button. */
    juce::Component* controlFor (const juce::String& id)
    {
        if (id == "bypass")
            return panel->powerButton.get();

        for (auto* c : panel->controls)
            if (c->paramId == id)
                return c->slider != nullptr ? static_cast<juce::Component*> (c->slider.get()) : c->button.get();

        return nullptr;
    }

    juce::AccessibilityHandler& handlerOf (juce::Component& c)
    {
        auto* h = c.getAccessibilityHandler();
        EXPECT_NE (h, nullptr);
        return *h;
    }

    juce::String valueOf (juce::Component& c)
    {
        auto* value = handlerOf (c).getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : juce::String ("<no value>");
    }

    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        const bool used = outer->getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, 0));
        dispatch (10);
        return used;
    }

    /** Gives `c` keyboard focus and waits until it holds it steadily: X delivers the focus
        events that a grab raises later, and one of them may take focus away for a moment. */
    void focus (juce::Component& c)
    {
        for (int steady = 0, tries = 0; steady < 5 && tries < 200; ++tries)
        {
            if (c.hasKeyboardFocus (false))
                ++steady;
            else
            {
                steady = 0;
                c.grabKeyboardFocus();
            }

            dispatch (20);
        }

        ASSERT_TRUE (c.hasKeyboardFocus (false));
    }

    juce::String focusedTitle()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused == nullptr)
            return "<nothing>";

        if (auto* h = focused->getAccessibilityHandler())
            return h->getTitle();

        return "<no handler>";
    }

    PlosiveProcessor processor;
    std::unique_ptr<vx::ScaledEditor> outer;
    vx::Editor* panel = nullptr;
    juce::Component* screen = nullptr;
};
} // namespace

TEST_F (AccessibilityTest, EveryControlHasItsTitleRoleHelpAndSpokenValue)
{
    struct Case
    {
        const char* id;
        const char* title;
        juce::AccessibilityRole role;
        const char* atDefault;
        float changedTo;
        const char* afterChange;
        const char* help;
    };

    const Case cases[] = {
        { "bypass", "Bypass", juce::AccessibilityRole::button, "Active", 1.0f, "Bypass", "passes the input through untouched, still delayed by the look-ahead" },
        { "sens", "Sensitivity", juce::AccessibilityRole::slider, "50 %", 80.0f, "80 %", "higher finds softer pops" },
        { "amount", "Amount", juce::AccessibilityRole::slider, "70 %", 35.0f, "35 %", "depth of the cut: a confident pop is cut by up to 30 dB times Amount" },
        { "freq", "Frequency", juce::AccessibilityRole::slider, "150 Hz", 220.0f, "220 Hz", "the split: only the band below it is cut" },
        { "listen", "Listen", juce::AccessibilityRole::button, "Off", 1.0f, "On", "hear only what is being removed" },
        { "out", "Output", juce::AccessibilityRole::slider, "0.0 dB", -6.0f, "-6.0 dB", "output trim" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* control = controlFor (c.id);
        ASSERT_NE (control, nullptr);
        auto& handler = handlerOf (*control);

        EXPECT_EQ (handler.getTitle(), c.title);
        EXPECT_EQ (handler.getRole(), c.role);
        EXPECT_EQ (handler.getHelp(), c.help);
        EXPECT_EQ (valueOf (*control), c.atDefault);

        auto& p = param (c.id);
        p.setValueNotifyingHost (p.convertTo0to1 (c.changedTo));
        dispatch();
        EXPECT_EQ (valueOf (*control), c.afterChange);
    }

    // Only the control speaks its caption: the label under it is not a second item.
    for (auto* c : panel->controls)
        EXPECT_EQ (c->label.getAccessibilityHandler(), nullptr) << c->paramId;
}

TEST_F (AccessibilityTest, AScreenReaderChangeReachesTheHostAsOneGesture)
{
    {
        GestureLog log (param ("sens"));
        handlerOf (*controlFor ("sens")).getValueInterface()->setValue (80.0);
        EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "set 80", "end" }));
    }
    {
        GestureLog log (param ("freq"));
        handlerOf (*controlFor ("freq")).getValueInterface()->setValueAsString ("220 Hz");
        EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "set 220", "end" }));
    }

    // A button is pressed, as a click: the same single gesture, and the value says so. It is
    // no checkable button, whose value a reader would speak as on or off instead.
    for (const auto& [id, after] : { std::pair ("listen", "On"), std::pair ("bypass", "Bypass") })
    {
        GestureLog log (param (id));
        auto& handler = handlerOf (*controlFor (id));
        EXPECT_FALSE (handler.getCurrentState().isCheckable()) << id;
        ASSERT_TRUE (handler.getActions().invoke (juce::AccessibilityActionType::press)) << id;
        dispatch();
        EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "set 1", "end" })) << id;
        EXPECT_EQ (valueOf (*controlFor (id)), after);
    }

    // A reader steps about a hundredth of the range, in the parameter's own steps.
    EXPECT_NEAR (handlerOf (*controlFor ("out")).getValueInterface()->getRange().getInterval(), 0.4, 1.0e-6);
    EXPECT_NEAR (handlerOf (*controlFor ("sens")).getValueInterface()->getRange().getInterval(), 1.0, 1.0e-6);
}

TEST_F (AccessibilityTest, KeysOnAFocusedKnobAreEachOneGesture)
{
    struct Case
    {
        const char* id;
        int key;
        float from;
        std::vector<juce::String> events;
    };

    const Case cases[] = {
        { "sens", juce::KeyPress::upKey, 50.0f, { "begin", "set 51", "end" } },
        { "sens", juce::KeyPress::rightKey, 50.0f, { "begin", "set 51", "end" } },
        { "sens", juce::KeyPress::downKey, 50.0f, { "begin", "set 49", "end" } },
        { "sens", juce::KeyPress::pageUpKey, 50.0f, { "begin", "set 60", "end" } },
        { "sens", juce::KeyPress::pageDownKey, 50.0f, { "begin", "set 40", "end" } },
        { "sens", juce::KeyPress::homeKey, 50.0f, { "begin", "set 0", "end" } },
        { "sens", juce::KeyPress::endKey, 50.0f, { "begin", "set 100", "end" } },
        // A hundredth of the travel is 0.36 dB, which the parameter's 0.1 dB steps round.
        { "out", juce::KeyPress::upKey, 0.0f, { "begin", "set 0.4", "end" } },
        { "out", juce::KeyPress::homeKey, 0.0f, { "begin", "set -24", "end" } },
        // Already at the end: the key is taken, and nothing reaches the host.
        { "sens", juce::KeyPress::endKey, 100.0f, {} },
        { "amount", juce::KeyPress::homeKey, 0.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " key " + juce::String (c.key));
        auto& p = param (c.id);
        p.setValueNotifyingHost (p.convertTo0to1 (c.from));
        dispatch();

        auto* knob = controlFor (c.id);
        focus (*knob);
        ASSERT_TRUE (knob->hasKeyboardFocus (false));

        GestureLog log (p);
        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (log.events, c.events);
    }

    // A step on the skewed frequency knob moves it, as one gesture, by about 1 % of its travel.
    GestureLog log (param ("freq"));
    focus (*controlFor ("freq"));
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    ASSERT_EQ (log.events.size(), 3u);
    EXPECT_EQ (log.events.front(), "begin");
    EXPECT_EQ (log.events.back(), "end");
    EXPECT_GT (param ("freq").convertFrom0to1 (param ("freq").getValue()), 150.0f);
    EXPECT_NEAR (param ("freq").getValue() - param ("freq").convertTo0to1 (150.0f), 0.01f, 0.003f);

    // Keys with a modifier are left to the host (its shortcuts).
    EXPECT_FALSE (press (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier));
}

TEST_F (AccessibilityTest, TabVisitsTheControlsInReadingOrder)
{
    const std::vector<juce::String> forwards { "Window size 100 %", "Bypass", "Sensitivity", "Amount",
                                               "Frequency", "Listen", "Output" };

    // The window takes focus on itself first, as when it is activated.
    focus (*outer);
    ASSERT_TRUE (outer->hasKeyboardFocus (false));

    std::vector<juce::String> seen;

    for (size_t i = 0; i < forwards.size(); ++i)
    {
        press (juce::KeyPress::tabKey);
        seen.push_back (focusedTitle());
    }

    EXPECT_EQ (seen, forwards);

    std::vector<juce::String> back;

    for (size_t i = 1; i < forwards.size(); ++i)
    {
        press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
        back.push_back (focusedTitle());
    }

    EXPECT_EQ (back, std::vector<juce::String> (forwards.rbegin() + 1, forwards.rend()));
}

TEST_F (AccessibilityTest, FocusIsDrawnInCyanOnlyWhileAControlHasIt)
{
    const auto render = [this] { return outer->createComponentSnapshot (outer->getLocalBounds(), true, 1.0f); };
    const auto unfocused = render();

    // The window itself holding focus draws exactly as without it.
    focus (*outer);
    const auto windowFocused = render();

    for (int y = 0; y < unfocused.getHeight(); y += 2)
        for (int x = 0; x < unfocused.getWidth(); x += 2)
            ASSERT_EQ (windowFocused.getPixelAt (x, y), unfocused.getPixelAt (x, y)) << x << ", " << y;

    // Focus on the scale button, then on a knob inside the scaled editor: a cyan ring goes
    // round each in turn.
    for (auto* target : { static_cast<juce::Component*> (&outer->scaleButton), controlFor ("amount") })
    {
        focus (*target);

        const auto image = render();
        const auto ring = outer->getLocalArea (target, target->getLocalBounds()).expanded (vx::FocusRing::kMargin);
        const auto cyanAt = [&image] (int x, int y)
        {
            const auto c = image.getPixelAt (x, y);
            return c.getGreen() > 0xC0 && c.getBlue() > 0xB0 && c.getRed() < 0x60;
        };

        int cyan = 0;

        for (int x = ring.getX() + 6; x < ring.getRight() - 6; ++x)
            cyan += (cyanAt (x, ring.getY() + 1) || cyanAt (x, ring.getY())) ? 1 : 0;

        EXPECT_GT (cyan, (ring.getWidth() - 12) * 3 / 4) << "no ring along the top of " << ring.toString();
    }
}

TEST_F (AccessibilityTest, TheScreenAndTheMeterTellWhatIsShownAfterAClip)
{
    auto& screenHandler = handlerOf (*screen);
    auto& meter = panel->meterItem;
    auto& meterHandler = handlerOf (meter);

    EXPECT_EQ (screenHandler.getTitle(), "Plosive activity");
    EXPECT_EQ (screenHandler.getRole(), juce::AccessibilityRole::staticText);
    EXPECT_TRUE (screenHandler.getValueInterface()->isReadOnly());
    EXPECT_EQ (valueOf (*screen), "0 plosives found, cut 0.0 dB below 150 Hz");

    EXPECT_EQ (meterHandler.getTitle(), "Cut meter");
    EXPECT_EQ (meterHandler.getRole(), juce::AccessibilityRole::progressBar);
    EXPECT_TRUE (meterHandler.getValueInterface()->isReadOnly());
    EXPECT_EQ (valueOf (meter), "cut 0.0 dB, held 0.0 dB");
    EXPECT_EQ (meter.getBounds(), panel->meterArea());

    // A clip with three pops, then the panel's timer, as the window shows it.
    processor.prepareToPlay (48000.0, 512);
    const auto clip = testsupport::voiceWithPops (48000.0, 1.5, { 0.3, 0.7, 1.1 });
    testsupport::process (processor, { clip, clip }, 512);
    ASSERT_EQ (processor.foundCount.load(), 3);
    const float held = processor.cutHoldDb.load();
    ASSERT_GT (held, 1.0f);

    for (int tick = 0; tick < 3; ++tick)
        panel->timerCallback();

    EXPECT_EQ (valueOf (*screen), "3 plosives found, cut " + juce::String (held, 1) + " dB below 150 Hz");
    EXPECT_EQ (valueOf (meter), "cut " + juce::String (panel->meterShown, 1) + " dB, held " + juce::String (held, 1) + " dB");

    param ("listen").setValueNotifyingHost (1.0f);
    param ("bypass").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (valueOf (*screen).endsWith (" Hz, listening to what is removed, bypassed")) << valueOf (*screen);

    // Changes are announced at most every half second, however often the screen repaints:
    // a second and a half of a count that grows every tick gives three or four, not 45.
    auto* readout = dynamic_cast<vx::ReadoutHandler*> (&screenHandler);
    ASSERT_NE (readout, nullptr);
    const int before = readout->announcements;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int tick = 0; tick < 45; ++tick)
    {
        processor.foundCount.store (processor.foundCount.load() + 1);
        screen->repaint();
        dispatch (vx::Editor::kTickMs);
    }

    // A few a second at the most, however slow the machine (a sanitized build): four.
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    const int made = readout->announcements - before;
    EXPECT_GE (made, 1);
    EXPECT_LE (made, (int) (elapsed / 250.0) + 1) << elapsed << " ms";
    readout->announceIfChanged();
    EXPECT_EQ (readout->announced(), valueOf (*screen));
}

TEST_F (AccessibilityTest, AClickGivesFocusBackToTheWindowAndTheRingGoes)
{
    vx::FocusRing* ring = nullptr;

    for (auto* child : outer->getChildren())
        if (auto* r = dynamic_cast<vx::FocusRing*> (child))
            ring = r;

    focus (*controlFor ("amount"));
    dispatch();
    ASSERT_NE (ring, nullptr);
    EXPECT_TRUE (ring->isVisible());

    // A press and release on the panel's logo column, which takes no focus, as the window
    // system delivers them.
    const auto at = outer->getLocalPoint (panel, juce::Point<int> (60, 150)).toFloat();
    auto* peer = outer->getPeer();
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, now + 50);
    dispatch (100);

    EXPECT_TRUE (outer->hasKeyboardFocus (false)) << focusedTitle();
    EXPECT_FALSE (ring->isVisible());
}

TEST_F (AccessibilityTest, InsideAHostsWindowTabGoesRoundTheControlsOnly)
{
    // A host's component around the editor, with a focusable control of its own.
    outer->removeFromDesktop();
    juce::Component host;
    juce::TextButton hostButton ("host");
    host.setBounds (0, 0, outer->getWidth() + 100, outer->getHeight());
    hostButton.setBounds (outer->getWidth(), 0, 100, 30);
    host.addAndMakeVisible (hostButton);
    host.addAndMakeVisible (*outer);
    host.addToDesktop (0);
    host.setVisible (true);
    host.getPeer()->grabFocus();
    dispatch (150);

    focus (*controlFor ("out"));
    std::vector<juce::String> seen;

    for (int i = 0; i < 3; ++i)
    {
        outer->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        dispatch (10);
        seen.push_back (focusedTitle());
    }

    EXPECT_EQ (seen, (std::vector<juce::String> { "Window size 100 %", "Bypass", "Sensitivity" }));
    host.removeChildComponent (outer.get());
    host.removeFromDesktop();
    outer.reset();
}
