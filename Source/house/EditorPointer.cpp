/*
 * Connects each button to its parameter in a loop: a click only writes the parameter through an
 * attachment, and the attachment's callback then sets the button's text, colour or toggle state.
 * Host automation reaches the same callback, so it looks just like a click. Each builder finishes
 * by running that display code once, because an attachment reports nothing until the first change.
 * mouseDown() serves the knobs that let the mouse through to the panel, and makes them respond
 * again.
 */
#include "house/Editor.h"

// Click and display actions of the panel's buttons, and the panel's own pointer handling.
// Every parameter write is one complete host gesture.
namespace vx
{
namespace
{
/** Plain value that flips a two-state parameter. */
float flipped (const juce::RangedAudioParameter& p)
{
    // A bool or two-choice parameter is 0 or 1 in plain and normalised form alike, so the
    // normalised value can decide the plain one.
    return p.getValue() > 0.5f ? 0.0f : 1.0f;
}

int choiceIndex (float plain)
{
    // The clamp keeps the result a valid index into the three-entry tables below.
    return juce::jlimit (0, 2, juce::roundToInt (plain));
}

int nextCycleIndex (int index, bool hasOff)
{
    static constexpr int withoutOff[] = { 1, 2, 0 };
    // Each entry is the index that follows its own position, so with an "Off" the cycle runs
    // backwards: 0, 2, 1, 0. Choices Off, A, B go Off, B, A, Off.
    static constexpr int withOff[] = { 2, 0, 1 };
    return (hasOff ? withOff : withoutOff)[index];
}

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}
} // namespace

void Editor::addPowerButton (juce::RangedAudioParameter& param)
{
    // The old attachment's callback uses the powerButton member, so it goes before the button is
    // replaced.
    powerAttachment.reset();
    powerButton = std::make_unique<ParameterButton> (param, "BYPASS");
    powerButton->getProperties().set ("vxFlat", true);
    powerButton->getProperties().set ("vxPower", true);
    powerButton->setColour (juce::TextButton::buttonOnColourId, kBlue);
    powerButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (*powerButton);

    powerAttachment = std::make_unique<juce::ParameterAttachment> (param, [this] (float plain)
    {
        // With a notification the change would count as a click, and onClick would flip the
        // parameter again.
        powerButton->setToggleState (plain > 0.5f, juce::dontSendNotification);
    });

    powerButton->onClick = [this, &param] { powerAttachment->setValueAsCompleteGesture (flipped (param)); };
    powerAttachment->sendInitialUpdate();
}

void Editor::buildChoiceButton (Control& control, juce::AudioParameterChoice& choice, bool inverted)
{
    control.button = std::make_unique<ParameterButton> (choice);
    addAndMakeVisible (*control.button);
    auto* button = control.button.get();
    const auto texts = choice.choices;

    if (texts.size() == 2)
    {
        control.buttonAttachment = std::make_unique<juce::ParameterAttachment> (choice, [button, texts, inverted] (float plain)
        {
            setTextIfChanged (*button, texts[plain > 0.5f ? 1 : 0]);
            // When inverted, the button lights on the first choice: plain 0 gives false != true,
            // hence on.
            button->setToggleState ((plain > 0.5f) != inverted, juce::dontSendNotification);
        });

        button->onClick = [attachment = control.buttonAttachment.get(), &choice] { attachment->setValueAsCompleteGesture (flipped (choice)); };
    }
    else
    {
        const bool hasOff = texts.contains ("Off");

        control.buttonAttachment = std::make_unique<juce::ParameterAttachment> (choice, [button, texts, hasOff] (float plain)
        {
            const int i = choiceIndex (plain);
            setTextIfChanged (*button, texts[i]);
            button->setColour (juce::TextButton::buttonOnColourId, hasOff && i == 2 ? kOrange : kCyan);
            // Reads the text set just above, so the order of these steps matters; every choice but
            // "Off" lights the button.
            button->setToggleState (button->getButtonText() != "Off", juce::dontSendNotification);
            button->repaint();
        });

        button->onClick = [attachment = control.buttonAttachment.get(), &choice, hasOff]
        {
            const auto& param = static_cast<const juce::RangedAudioParameter&> (choice);
            // The stored value is normalised: the middle of three choices is 0.5, which converts
            // back to index 1.
            const int i = choiceIndex (param.convertFrom0to1 (param.getValue()));
            attachment->setValueAsCompleteGesture ((float) nextCycleIndex (i, hasOff));
        };
    }

    control.buttonAttachment->sendInitialUpdate();
}

void Editor::buildLink (Control& control, juce::RangedAudioParameter& link)
{
    control.button = std::make_unique<ParameterButton> (link);
    auto* button = control.button.get();
    button->setColour (juce::TextButton::buttonOnColourId, kBlue);
    button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    control.hasLink = true;
    addAndMakeVisible (*button);
    control.linkParam = &link;

    juce::String onText = "BYPASS";

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&link); choice != nullptr && choice->choices.size() >= 2)
        onText = choice->choices[1].toUpperCase();

    if (onText == "OFF")
    {
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a4050));
        button->setColour (juce::TextButton::textColourOnId, kCream.withAlpha ((juce::uint8) 0xcc));
    }

    auto* slider = control.slider.get();
    // Runs when either the link or the knob changes. While the link is on, the knob is dimmed and
    // passes clicks on to mouseDown(); while it is off, the button shows the knob's value, since
    // buildControl() gives a linked knob no text box.
    const auto display = [button, slider, &link, onText]
    {
        const bool on = link.getValue() > 0.5f;
        slider->setInterceptsMouseClicks (! on, ! on);
        setTextIfChanged (*button, on ? onText : slider->getTextFromValue (slider->getValue()));
        button->setToggleState (on, juce::dontSendNotification);
        slider->setAlpha (on ? 0.35f : 1.0f);
    };

    control.buttonAttachment = std::make_unique<juce::ParameterAttachment> (link, [display] (float) { display(); });
    button->onClick = [attachment = control.buttonAttachment.get(), &link] { attachment->setValueAsCompleteGesture (flipped (link)); };
    slider->onValueChange = display;
    display();
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    for (auto* c : controls)
    {
        if (c->slider == nullptr || ! c->slider->getBounds().contains (p))
            continue;

        // The waking click leaves the value alone, and dragging the knob takes a second press. The
        // early return keeps one click from also switching off a link.
        if (c->dormant)
        {
            c->dormant = false;
            c->slider->setAlpha (1.0f);
            c->label.setAlpha (1.0f);
            c->slider->setInterceptsMouseClicks (true, true);
            return;
        }

        if (c->linkParam != nullptr && c->linkParam->getValue() > 0.5f && c->buttonAttachment != nullptr)
        {
            // Writing 0 turns the link off; its attachment then runs the display code from
            // buildLink(), which lets the knob take the mouse again.
            c->buttonAttachment->setValueAsCompleteGesture (0.0f);
            return;
        }
    }
}

void Editor::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Editor::mouseDrag (const juce::MouseEvent&) {}
void Editor::mouseUp (const juce::MouseEvent&) {}
} // namespace vx
