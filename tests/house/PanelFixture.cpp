/*
 * Builds the processor, panel and input events that panel tests run on without a plug-in host. A
 * Processor supplies the parameters, makePanel puts a visible vx::Editor over it, and click or
 * press drives that panel while a GestureLog collects what one parameter reports. The processor
 * must outlive both the panel and the log, since both stay attached to its parameters.
 */
#include "PanelFixture.h"

namespace panelfixture
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    juce::AudioProcessorValueTreeState::ParameterLayout params;

    // These run from 0 to 100 in steps of 1 and start at 50, so a normalised 0.25 is a plain 25.
    for (const char* id : { "sens", "amount", "gain", "level", "mix" })
        params.add (std::make_unique<Float> (juce::ParameterID { id, 1 }, juce::String (id).toUpperCase(),
                                             juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 50.0f));

    // The number of choices matters: the layout tests expect two, three and five of them to give
    // different components.
    params.add (std::make_unique<Choice> (juce::ParameterID { "bypass", 1 }, "Bypass", juce::StringArray { "Active", "Bypass" }, 0));
    params.add (std::make_unique<Choice> (juce::ParameterID { "flag", 1 }, "Flag", juce::StringArray { "Off", "On" }, 0));
    params.add (std::make_unique<Choice> (juce::ParameterID { "link", 1 }, "Link", juce::StringArray { "Off", "On" }, 0));
    params.add (std::make_unique<Choice> (juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "Off", "Soft", "Hard" }, 0));
    params.add (std::make_unique<Choice> (juce::ParameterID { "shape", 1 }, "Shape", juce::StringArray { "Sine", "Square", "Saw" }, 0));
    params.add (std::make_unique<Choice> (juce::ParameterID { "many", 1 }, "Many", juce::StringArray { "A", "B", "C", "D", "E" }, 0));
    return params;
}
} // namespace

Processor::Processor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo())),
      apvts (*this, nullptr, "PanelTest", layout())
{
}

std::unique_ptr<vx::Editor> makePanel (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                       const juce::StringArray& ids, std::function<float()> source)
{
    auto panel = std::make_unique<vx::Editor> (p, state, ids, "Test", "Cut", std::move (source), 24.0f, nullptr, 4, 220);
    panel->setVisible (true); // as a host shows it; hit tests need a visible component
    return panel;
}

// The log registers itself here and unregisters on destruction, so it must go before the parameter
// does.
GestureLog::GestureLog (juce::RangedAudioParameter& p) : param (p) { param.addListener (this); }
GestureLog::~GestureLog() { param.removeListener (this); }

void GestureLog::parameterValueChanged (int, float newValue)
{
    events.push_back ("set " + juce::String (param.convertFrom0to1 (newValue)));
}

void GestureLog::parameterGestureChanged (int, bool starting)
{
    events.push_back (starting ? "begin" : "end");
}

void click (juce::Button& button)
{
    // triggerClick only posts a message, so without the 30 ms of dispatching below the caller
    // would check its result before the click had happened.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<int> position, int clicks, juce::ModifierKeys mods)
{
    const auto pos = position.toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The mouse-down position and time equal the event's own, and the last argument denies a drag,
    // so this reads as a press that has not moved.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &target, &target, now, pos,
                             now, clicks, false);
}

juce::Component* press (vx::Editor& panel, juce::Point<int> position)
{
    auto* target = panel.getComponentAt (position);

    // A child hit, or null for a position outside the panel, is returned without any event being
    // sent.
    if (target != &panel)
        return target;

    panel.mouseDown (mouseEvent (panel, position));
    return &panel;
}
} // namespace panelfixture
