#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace vx
{
/** What a screen reader speaks for `param` at the normalised value `normalised`: the text a
    host shows, with the parameter's unit ("150 Hz", "-6.0 dB", "Active"). */
juce::String spokenValue (const juce::RangedAudioParameter& param, float normalised);

/** A knob or fader bound to a parameter (through an attachment made by its owner) that a
    keyboard and a screen reader can turn. Arrows move it by a hundredth of its travel (at
    least one step of the parameter), Page Up and Page Down by a tenth, Home and End to its
    ends; each key press, and each change from a screen reader, is one host gesture. Mouse
    clicks leave keyboard focus where it was, so focus is only ever shown for the keyboard. */
class ParameterKnob : public juce::Slider
{
public:
    ParameterKnob (juce::RangedAudioParameter& param, SliderStyle style, TextEntryBoxPosition textBox);

    bool keyPressed (const juce::KeyPress&) override;

    /** The value a key press moves the knob to, or nothing for a key the knob does not take. */
    std::optional<double> valueAfter (const juce::KeyPress&) const;

    juce::RangedAudioParameter& param;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterKnob)
};

/** A button that shows and switches a choice or bypass parameter (its click and display
    actions are installed by its owner). A screen reader hears the parameter's text as its
    value, and pressing it there clicks it, so the change is the same single gesture as a
    mouse click. */
class ParameterButton : public juce::TextButton
{
public:
    ParameterButton (juce::RangedAudioParameter& param, const juce::String& caption = {});

    juce::RangedAudioParameter& param;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterButton)
};
} // namespace vx
