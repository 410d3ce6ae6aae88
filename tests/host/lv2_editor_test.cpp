// The LV2 editor in a host (JUCE's LV2 hosting, which embeds it as an X11 UI): a control the
// host moves is shown in the editor, and a knob dragged in the editor reaches the host's port
// and the plug-in inside a gesture, as automation is written.
#include "host/IsolatedLv2.h"

#include <gtest/gtest.h>

namespace
{
/** Records what the host hears of one of its parameters. */
struct Heard : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

    std::vector<float> values;
    int begun = 0, ended = 0;
};

/** The plug-in's own saved block inside the host's LV2 state, as the processor's XML. */
juce::String pluginStateXml (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto text = hostState.toString();
    const auto key = juce::String (DABRELLE_LV2URI) + ":StateString>";
    const auto value = text.fromFirstOccurrenceOf (key, false, false).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

    // The block is a short binary header, then the XML.
    juce::MemoryBlock block;
    block.fromBase64Encoding (value);
    const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
    const auto xml = bytes.find ('<');
    return xml == std::string::npos ? juce::String() : juce::String::fromUTF8 (bytes.data() + xml, (int) (bytes.size() - xml));
}

/** Runs blocks of silence and the message loop for a while, as a host's audio and UI threads
    do: JUCE's LV2 hosting passes port values between the plug-in and its UI as blocks run. */
void run (juce::AudioPluginInstance& instance, int ms)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int t = 0; t < ms; t += 10)
    {
        block.clear();
        instance.processBlock (block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

TEST (Lv2Editor, StaysInStepWithTheHostsPorts)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
    if (const auto copies = systemCopiesOf (DABRELLE_LV2URI); ! copies.isEmpty())
        GTEST_SKIP() << "an installed copy (" << copies.joinIntoString (", ") << ") would be hosted in place of the build";

    const auto format = lv2FormatSeeingOnly (juce::File (DABRELLE_LV2_PATH).getParentDirectory());
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, DABRELLE_LV2URI);
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    const auto instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);

    juce::AudioProcessorParameter* amount = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (100) == "Amount")
            amount = p;
    ASSERT_NE (amount, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    run (*instance, 800);

    // The host moves Amount from its default, 70 %, to 33 %.
    amount->setValueNotifyingHost (amount->getValueForText ("33"));
    run (*instance, 500);

    // Then a short drag up the Amount knob (its centre at 345, 333 in the editor at 100 %), as a
    // user makes it. It turns the knob on from where the editor shows it: above 33 % and well
    // below 70 %, only if the editor showed the host's 33 %.
    Heard heard;
    amount->addListener (&heard);
    const auto knob = editor->getScreenPosition() + juce::Point<int> (345, 333);
    const auto drag = juce::String ("xdotool mousemove ") + juce::String (knob.x) + " " + juce::String (knob.y)
                      + " sleep 0.2 mousedown 1 sleep 0.1 mousemove " + juce::String (knob.x) + " " + juce::String (knob.y - 20)
                      + " sleep 0.1 mousemove " + juce::String (knob.x) + " " + juce::String (knob.y - 40)
                      + " sleep 0.1 mouseup 1";
    ASSERT_EQ (std::system (drag.toRawUTF8()), 0) << "xdotool is needed";
    run (*instance, 800);
    amount->removeListener (&heard);

    const auto hostAmount = amount->getText (amount->getValue(), 100).getFloatValue();
    EXPECT_GT (hostAmount, 33.0f) << "the host's port did not follow the knob";
    EXPECT_LT (hostAmount, 60.0f) << "the knob did not start from the host's value";
    EXPECT_FALSE (heard.values.empty());
    EXPECT_GE (heard.begun, 1) << "the host heard no gesture begin";
    EXPECT_GE (heard.ended, 1) << "the host heard no gesture end";
    EXPECT_TRUE (pluginStateXml (*instance).contains ("<PARAM id=\"amount\" value=\"" + juce::String (hostAmount, 1) + "\"/>"))
        << "host " << hostAmount << ", plug-in " << pluginStateXml (*instance);

    editor->setVisible (false);
    editor->removeFromDesktop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace
