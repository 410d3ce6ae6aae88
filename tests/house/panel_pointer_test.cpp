/*
 * Works panels with synthetic clicks, presses, drags, wheel moves and typed text, then compares
 * what the widgets show with what the host hears. A test makes its processor first and its panel
 * second, so that the parameters the panel is attached to outlive it. A GestureLog then records
 * one parameter's events as text, in order: "begin", "set" with the value, "end". Because the logs
 * are created after any preparing moves, their lists hold just the events of the action under
 * test. Values are read back from the parameter state, which ties the widget, the gesture and the
 * stored value together.
 */
#include "PanelFixture.h"
#include "Processor.h"

#include <gtest/gtest.h>

namespace
{
using namespace panelfixture;
using Events = std::vector<juce::String>;

// Gives the value in the parameter's own units, such as 50 for a knob at half of 0 to 100, not the
// normalised 0 to 1 that setValueNotifyingHost takes. The id must name an existing parameter: for
// an unknown one the state returns a null pointer, which is dereferenced here.
float plainOf (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load();
}

// Bounds are relative to the parent, so the point can go straight to press on the panel that holds
// the component.
juce::Point<int> centreOf (const juce::Component& c)
{
    return c.getBounds().getCentre();
}
} // namespace

TEST (PanelPointer, PowerButtonIsOneGesturePerClickAndLights)
{
    PlosiveProcessor p;
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
    auto& power = *panel->powerButton;
    GestureLog log (*p.apvts.getParameter ("bypass"));

    EXPECT_FALSE (power.getToggleState());
    click (power);
    EXPECT_EQ (log.events, (Events { "begin", "set 1", "end" }));
    EXPECT_TRUE (power.getToggleState());
    EXPECT_EQ (plainOf (p.apvts, "bypass"), 1.0f);

    // The log is not cleared between clicks, so the second comparison holds both gestures and
    // would also show a stray event between them.
    click (power);
    EXPECT_EQ (log.events, (Events { "begin", "set 1", "end", "begin", "set 0", "end" }));
    EXPECT_FALSE (power.getToggleState());
}

TEST (PanelPointer, HostChangesLightThePowerButtonWithoutAClick)
{
    PlosiveProcessor p;
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens" });
    p.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (panel->powerButton->getToggleState());

    // From another thread the change arrives through the message loop.
    std::thread ([&] { p.apvts.getParameter ("bypass")->setValueNotifyingHost (0.0f); }).join();
    // The join above guarantees that the change is already made when the loop starts; without
    // running the loop the button would still show the old state.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (panel->powerButton->getToggleState());
}

TEST (PanelPointer, ListenToggleShowsItsChoiceAndLightsWhenOn)
{
    PlosiveProcessor p;
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
    auto& toggle = *panel->controls[3]->button;
    GestureLog log (*p.apvts.getParameter ("listen"));

    EXPECT_EQ (toggle.getButtonText(), "Off");
    EXPECT_FALSE (toggle.getToggleState());

    click (toggle);
    EXPECT_EQ (log.events, (Events { "begin", "set 1", "end" }));
    EXPECT_EQ (toggle.getButtonText(), "On");
    EXPECT_TRUE (toggle.getToggleState());
}

// With this control the light and the text part ways: index 0 reads "Off" but is lit, and index 1
// reads "On" but is dark.
TEST (PanelPointer, InvertedToggleIsLitAtIndexZero)
{
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "~flag" });
    auto& toggle = *panel->controls[0]->button;

    EXPECT_EQ (toggle.getButtonText(), "Off");
    EXPECT_TRUE (toggle.getToggleState());
    click (toggle);
    EXPECT_EQ (toggle.getButtonText(), "On");
    EXPECT_FALSE (toggle.getToggleState());
}

// The order of the steps depends on whether the choices include "Off". "mode" has it and goes from
// index 0 to the last, 2, then down to 1 and back to 0; "shape" lacks it and counts up 0, 1, 2
// before it wraps to 0. The last entry of each list is the first one again, which proves the wrap.
TEST (PanelPointer, CyclingButtonsStepThroughTheirChoices)
{
    struct Case { const char* id; std::vector<const char*> texts; std::vector<float> plains; };
    const Case cases[] = {
        { "mode", { "Off", "Hard", "Soft", "Off" }, { 0.0f, 2.0f, 1.0f, 0.0f } },   // with "Off": 0, 2, 1, 0
        { "shape", { "Sine", "Square", "Saw", "Sine" }, { 0.0f, 1.0f, 2.0f, 0.0f } }, // without: 0, 1, 2, 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Processor p;
        const auto panel = makePanel (p, p.apvts, { juce::String ("~") + c.id });
        auto& button = *panel->controls[0]->button;
        GestureLog log (*p.apvts.getParameter (c.id));

        for (size_t step = 0; step < c.texts.size(); ++step)
        {
            // Step 0 checks the state the panel opens with, before any click, so four entries need
            // three clicks.
            if (step > 0)
                click (button);

            EXPECT_EQ (button.getButtonText(), c.texts[step]) << step;
            EXPECT_EQ (plainOf (p.apvts, c.id), c.plains[step]) << step;
            EXPECT_EQ (button.getToggleState(), juce::String (c.texts[step]) != "Off") << step;

            // Orange belongs to "mode" at index 2, the choice "Hard". "shape" also reaches index
            // 2, with "Saw", and must stay cyan, so the index alone does not decide the colour.
            const bool orange = juce::String (c.id) == "mode" && std::lround (c.plains[step]) == 2;
            EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), orange ? vx::kOrange : vx::kCyan) << step;
        }

        EXPECT_EQ (log.events.size(), 9u); // three clicks, one gesture each
    }
}

// The text after the colon is a comma-separated list of parameter ids. The entry "nope" matches
// none and has a space before it; it must neither stop the reset nor keep "amount", which follows
// it, from being reset.
TEST (PanelPointer, ActionButtonResetsItsListSkippingUnknownNames)
{
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "*Reset:sens, nope,amount", "sens", "amount" });
    auto& sens = *p.apvts.getParameter ("sens");
    auto& amount = *p.apvts.getParameter ("amount");
    // Both values are moved off their default of 50, one up and one down, so that a reset which
    // does nothing cannot pass.
    sens.setValueNotifyingHost (0.9f);
    amount.setValueNotifyingHost (0.1f);

    // Logging begins after the moves above; otherwise their events would stand before the reset's
    // gesture.
    GestureLog sensLog (sens), amountLog (amount);
    click (*panel->controls[0]->button);

    EXPECT_EQ (plainOf (p.apvts, "sens"), 50.0f);
    EXPECT_EQ (plainOf (p.apvts, "amount"), 50.0f);
    EXPECT_EQ (sensLog.events, (Events { "begin", "set 50", "end" }));
    EXPECT_EQ (amountLog.events, (Events { "begin", "set 50", "end" }));
}

// A dormant knob takes two presses to move: the first lands on the panel, which wakes the knob,
// and the second reaches the knob. The value stays at 50 and the host hears nothing of the first
// press, so waking leaves no automation behind.
TEST (PanelPointer, FirstPressWakesADormantKnobWithoutMovingIt)
{
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "?sens", "amount" });
    auto& c = *panel->controls[0];
    GestureLog log (*p.apvts.getParameter ("sens"));

    // press returns the component that received the event, so this comparison tells who handled
    // it.
    EXPECT_EQ (press (*panel, centreOf (*c.slider)), panel.get()); // the dormant knob lets the press through
    EXPECT_FALSE (c.dormant);
    EXPECT_FLOAT_EQ (c.slider->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (c.label.getAlpha(), 1.0f);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (plainOf (p.apvts, "sens"), 50.0f);

    EXPECT_NE (press (*panel, centreOf (*c.slider)), panel.get()); // now the knob takes presses itself
}

// The button beside the knob has two jobs: while the link is off it shows the knob's value as
// text, and while the link is on it lights and reads "ON". The dimmed knob lets a press through to
// the panel, which switches the link off instead of turning the knob.
TEST (PanelPointer, LinkButtonDimsTheKnobAndAPressOnItReleasesTheLink)
{
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "sens>link" });
    auto& c = *panel->controls[0];
    auto& link = *p.apvts.getParameter ("link");

    EXPECT_FALSE (c.button->getToggleState());
    EXPECT_EQ (c.button->getButtonText(), c.slider->getTextFromValue (50.0));

    click (*c.button);
    EXPECT_EQ (plainOf (p.apvts, "link"), 1.0f);
    EXPECT_TRUE (c.button->getToggleState());
    EXPECT_EQ (c.button->getButtonText(), "ON");
    // JUCE keeps a component's alpha in eight bits, so 0.35 comes back as 89/255, about 0.349; an
    // exact comparison would fail.
    EXPECT_NEAR (c.slider->getAlpha(), 0.35f, 0.003f);

    // Both logs start after the click that turned the link on, so the release must show up as a
    // single gesture on "link" and nothing on "sens".
    GestureLog linkLog (link), sensLog (*p.apvts.getParameter ("sens"));
    EXPECT_EQ (press (*panel, centreOf (*c.slider)), panel.get());
    EXPECT_EQ (linkLog.events, (Events { "begin", "set 0", "end" }));
    EXPECT_TRUE (sensLog.events.empty());
    EXPECT_FLOAT_EQ (c.slider->getAlpha(), 1.0f);
    EXPECT_FALSE (c.button->getToggleState());

    // With the link off, turning the knob shows its value on the button.
    p.apvts.getParameter ("sens")->setValueNotifyingHost (0.75f);
    EXPECT_EQ (c.button->getButtonText(), c.slider->getTextFromValue (75.0));
}

TEST (PanelPointer, PressesOnTheBackgroundChangeNothing)
{
    PlosiveProcessor p;
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
    // The logs are held by pointer so that a growing vector does not move a log that is already
    // listening.
    std::vector<std::unique_ptr<GestureLog>> logs;

    // The cast relies on the processor's parameters all being ranged ones; any other kind would
    // give a null pointer here.
    for (auto* param : p.getParameters())
        logs.push_back (std::make_unique<GestureLog> (*dynamic_cast<juce::RangedAudioParameter*> (param)));

    for (const auto point : { juce::Point<int> (5, 5), juce::Point<int> (100, 200), juce::Point<int> (450, 290), juce::Point<int> (660, 20) })
        EXPECT_EQ (press (*panel, point), panel.get()) << point.toString();

    for (const auto& log : logs)
        EXPECT_TRUE (log->events.empty()) << log->param.paramID;
}

namespace
{
/** True when the events are one gesture: begin, at least one set, end. */
bool isOneGesture (const Events& e)
{
    // The size is tested first because front and back are undefined on an empty list. It also
    // rejects a bare begin and end with no value between them.
    if (e.size() < 3 || e.front() != "begin" || e.back() != "end")
        return false;

    // Everything between the first and last event must be a set, so two gestures in a row fail:
    // begin, set, end, begin, set, end has an "end" in the middle.
    return std::all_of (e.begin() + 1, e.end() - 1, [] (const juce::String& s) { return s.startsWith ("set "); });
}

// JUCE's slider keeps its text box as a child label and offers no accessor for it, hence the
// search. The result is null for a slider without a text box.
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}
} // namespace

TEST (PanelPointer, KnobsSpeakToTheHostInGestures)
{
    // Every knob of the plug-in's panel, worked by the mouse and the keyboard as a user works
    // it: each action reaches the host as begin, set and end, in that order.
    PlosiveProcessor p;
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });
    int knobs = 0;

    for (auto* c : panel->controls)
    {
        // The listen toggle is in the same list but has a button in place of a slider.
        if (c->slider == nullptr)
            continue;

        ++knobs;
        auto& slider = *c->slider;
        // Points into the control's own string, so it stays valid as long as the control and its
        // paramId are left unchanged.
        const auto id = c->paramId.toRawUTF8();
        auto& param = *p.apvts.getParameter (c->paramId);
        const auto centre = slider.getLocalBounds().getCentre();
        SCOPED_TRACE (c->paramId);

        {
            SCOPED_TRACE ("drag up");
            GestureLog log (param);
            const float before = plainOf (p.apvts, id);
            // The order of the four actions matters. The drag moves the value off its default,
            // which gives the double-click something to undo, and from the default the wheel has
            // room to go up.
            slider.mouseDown (mouseEvent (slider, centre));
            // Screen y grows downwards, so -40 is a drag of 40 pixels up, which must raise the
            // value.
            slider.mouseDrag (mouseEvent (slider, centre + juce::Point<int> (0, -40)));
            slider.mouseUp (mouseEvent (slider, centre + juce::Point<int> (0, -40)));
            EXPECT_TRUE (isOneGesture (log.events)) << juce::StringArray (log.events.data(), (int) log.events.size()).joinIntoString (", ");
            EXPECT_GT (plainOf (p.apvts, id), before);
        }
        {
            SCOPED_TRACE ("double-click");
            GestureLog log (param);
            slider.mouseDoubleClick (mouseEvent (slider, centre, 2));
            EXPECT_TRUE (isOneGesture (log.events)) << juce::StringArray (log.events.data(), (int) log.events.size()).joinIntoString (", ");
            EXPECT_FLOAT_EQ (param.getValue(), param.getDefaultValue());
        }
        {
            SCOPED_TRACE ("wheel");
            GestureLog log (param);
            const float before = plainOf (p.apvts, id);
            juce::MouseWheelDetails wheel { 0.0f, 0.25f, false, false, false };
            slider.mouseWheelMove (mouseEvent (slider, centre, 1, {}), wheel);
            EXPECT_TRUE (isOneGesture (log.events)) << juce::StringArray (log.events.data(), (int) log.events.size()).joinIntoString (", ");
            EXPECT_GT (plainOf (p.apvts, id), before);
        }
        {
            SCOPED_TRACE ("typed value");
            GestureLog log (param);
            auto* box = textBoxOf (slider);
            ASSERT_NE (box, nullptr);
            // The label creates its text editor on this call; before it there is none to fetch.
            box->showEditor();
            auto* editor = box->getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            const auto range = p.apvts.getParameterRange (c->paramId);
            // A quarter of the way up, so 25 for a range of 0 to 100. Snapping makes it a value
            // the parameter can hold; otherwise the parameter would round it and the exact
            // comparisons below would fail.
            const float typed = range.snapToLegalValue (range.start + 0.25f * (range.end - range.start));
            // One decimal is typed, so the snapped value must survive being written with one
            // decimal.
            editor->setText (juce::String (typed, 1), false);
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30); // the editor posts its return key
            EXPECT_EQ (log.events, (Events { "begin", "set " + juce::String (typed), "end" }));
            EXPECT_FLOAT_EQ (plainOf (p.apvts, id), typed);
        }
    }

    // Counts sens, amount, freq and out, so the loop cannot pass by skipping its sliders.
    EXPECT_EQ (knobs, 4);
}
