// The panel's knobs and buttons bound to parameters, and what screen readers hear of them.
#include "house/ParameterControls.h"

#include <cmath>

namespace vx
{
namespace
{
constexpr double kArrowTravel = 0.01;
constexpr double kPageTravel = 0.1;

/** The knob's value interface: its value and range as numbers, its text as the host shows
    it; a change is wrapped in the knob's drag notifications, which the attachment turns
    into one gesture. */
class KnobValue final : public juce::AccessibilityValueInterface
{
public:
    explicit KnobValue (ParameterKnob& k) : knob (k) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return knob.getValue(); }

    void setValue (double newValue) override
    {
        const juce::Slider::ScopedDragNotification gesture (knob);
        knob.setValue (newValue, juce::sendNotificationSync);
    }

    juce::String getCurrentValueAsString() const override
    {
        return spokenValue (knob.param, knob.param.convertTo0to1 ((float) knob.getValue()));
    }

    void setValueAsString (const juce::String& text) override
    {
        const auto unit = knob.param.getLabel();
        const auto number = unit.isEmpty() ? text.trim() : text.upToFirstOccurrenceOf (unit, false, true).trim();
        setValue (knob.param.convertFrom0to1 (knob.param.getValueForText (number)));
    }

    /** A reader's step is about a hundredth of the range, in whole steps of the parameter, as
        close to an arrow key's as a linear step can be. */
    AccessibleValueRange getRange() const override
    {
        const auto& range = knob.param.getNormalisableRange();
        const double hundredth = (double) (range.end - range.start) * kArrowTravel;
        const double step = range.interval > 0.0f ? std::ceil (hundredth / (double) range.interval) * (double) range.interval : hundredth;
        return { { (double) range.start, (double) range.end }, step };
    }

private:
    ParameterKnob& knob;
};

class KnobHandler final : public juce::AccessibilityHandler
{
public:
    explicit KnobHandler (ParameterKnob& knob)
        : juce::AccessibilityHandler (knob, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
                                      Interfaces { std::make_unique<KnobValue> (knob) })
    {
    }
};

/** A parameter button's value: the parameter's text, read-only (pressing is the way to
    change it). */
class ButtonValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ButtonValue (ParameterButton& b) : button (b) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return spokenValue (button.param, button.param.getValue()); }
    void setValueAsString (const juce::String&) override {}

private:
    ParameterButton& button;
};

/** A plain button, not a checkable one: a checkable button's value is spoken as on or off
    (macOS says yes or no), and these speak the parameter's own text, "Active" or "Bypass". */
class ButtonHandler final : public juce::AccessibilityHandler
{
public:
    explicit ButtonHandler (ParameterButton& b)
        : juce::AccessibilityHandler (b, juce::AccessibilityRole::button,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); }),
                                      Interfaces { std::make_unique<ButtonValue> (b) })
    {
    }
};
} // namespace

juce::String spokenValue (const juce::RangedAudioParameter& param, float normalised)
{
    const auto text = param.getText (normalised, 0);
    const auto unit = param.getLabel();
    return unit.isEmpty() ? text : text + " " + unit;
}

ParameterKnob::ParameterKnob (juce::RangedAudioParameter& p, SliderStyle style, TextEntryBoxPosition textBox)
    : juce::Slider (style, textBox), param (p)
{
    setTitle (param.getName (64));
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    // Tab stops at the knob, not at its text box as well: typed values stay a mouse affair.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

std::optional<double> ParameterKnob::valueAfter (const juce::KeyPress& key) const
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return {};

    const auto code = key.getKeyCode();
    const auto now = getValue();
    const auto& range = param.getNormalisableRange();
    const auto travel = [&] (double fraction)
    {
        // The parameter's own range snaps the move; one finer than its step still moves it a step.
        const double moved = param.convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, (double) param.convertTo0to1 ((float) now) + fraction));
        const double oneStep = juce::jlimit ((double) range.start, (double) range.end, now + std::copysign ((double) range.interval, fraction));
        return std::abs (moved - now) < (double) range.interval ? oneStep : moved;
    };

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return travel (kArrowTravel);

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return travel (-kArrowTravel);

    if (code == juce::KeyPress::pageUpKey)
        return travel (kPageTravel);

    if (code == juce::KeyPress::pageDownKey)
        return travel (-kPageTravel);

    if (code == juce::KeyPress::homeKey)
        return (double) range.start;

    if (code == juce::KeyPress::endKey)
        return (double) range.end;

    return {};
}

bool ParameterKnob::keyPressed (const juce::KeyPress& key)
{
    const auto target = valueAfter (key);

    if (! target.has_value())
        return false;

    if (! juce::approximatelyEqual (*target, getValue()))
    {
        const ScopedDragNotification gesture (*this);
        setValue (*target, juce::sendNotificationSync);
    }

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> ParameterKnob::createAccessibilityHandler()
{
    return std::make_unique<KnobHandler> (*this);
}

ParameterButton::ParameterButton (juce::RangedAudioParameter& p, const juce::String& caption)
    : juce::TextButton (caption), param (p)
{
    setTitle (param.getName (64));
    setMouseClickGrabsKeyboardFocus (false);
}

std::unique_ptr<juce::AccessibilityHandler> ParameterButton::createAccessibilityHandler()
{
    return std::make_unique<ButtonHandler> (*this);
}
} // namespace vx
