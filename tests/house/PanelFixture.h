#pragma once

#include "house/Editor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace panelfixture
{
/** A processor with one parameter of every kind the panel knows how to show. */
class Processor : public juce::AudioProcessor
{
public:
    Processor();

    const juce::String getName() const override { return "Panel test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
    float meterValue = 0.0f;
};

/** A panel over `p` with the given description. */
std::unique_ptr<vx::Editor> makePanel (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& state,
                                       const juce::StringArray& ids, std::function<float()> source = [] { return 0.0f; });

/** Records a parameter's host notifications as "begin", "set <plain>" and "end". */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::RangedAudioParameter& p);
    ~GestureLog() override;

    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool starting) override;

    juce::RangedAudioParameter& param;
    std::vector<juce::String> events;
};

/** Clicks a button as the user would and lets the message loop deliver the click. */
void click (juce::Button& button);

/** A left-button mouse event on `target` at `position` (in its own coordinates), with the
    given click count and modifiers, as the toolkit makes one. */
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<int> position, int clicks = 1,
                             juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));

/** A left-button press at `position`, delivered to the panel when no child takes it there,
    as the toolkit routes it; returns the component that received it. */
juce::Component* press (vx::Editor& panel, juce::Point<int> position);
} // namespace panelfixture
