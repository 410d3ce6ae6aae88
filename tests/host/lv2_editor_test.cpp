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

/** The built LV2 loaded through JUCE's LV2 hosting and prepared, its Amount as the host sees
    it, and its editor when opened. */
struct HostedLv2
{
    HostedLv2()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, DABRELLE_LV2URI);

        if (types.size() != 1)
            return;

        juce::String error;
        instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);

        if (instance == nullptr)
            return;

        instance->prepareToPlay (48000.0, 512);

        for (auto* p : instance->getParameters())
            if (p->getName (100) == "Amount")
                amount = p;
    }

    ~HostedLv2()
    {
        if (editor != nullptr)
        {
            editor->setVisible (false);
            editor->removeFromDesktop();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
    }

    void openEditor()
    {
        editor.reset (instance->createEditor());

        if (editor != nullptr)
        {
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }

    float hostAmount() const { return amount->getText (amount->getValue(), 100).getFloatValue(); }

    std::unique_ptr<juce::AudioPluginFormat> format = lv2FormatSeeingOnly (juce::File (DABRELLE_LV2_PATH).getParentDirectory());
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorParameter* amount = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Why these tests cannot run here, or empty. */
std::string cannotRun()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return "no display";
    if (const auto copies = systemCopiesOf (DABRELLE_LV2URI); ! copies.isEmpty())
        return "an installed copy (" + copies.joinIntoString (", ").toStdString() + ") would be hosted in place of the build";
    return {};
}

TEST (Lv2Editor, StaysInStepWithTheHostsPorts)
{
    if (const auto why = cannotRun(); ! why.empty())
        GTEST_SKIP() << why;

    HostedLv2 lv2;
    ASSERT_NE (lv2.instance, nullptr);
    ASSERT_NE (lv2.amount, nullptr);
    lv2.openEditor();
    ASSERT_NE (lv2.editor, nullptr);
    run (*lv2.instance, 800);

    // The host moves Amount from its default, 70 %, to 33 %.
    lv2.amount->setValueNotifyingHost (lv2.amount->getValueForText ("33"));
    run (*lv2.instance, 500);

    // Then a short drag up the Amount knob (its centre at 345, 333 in the editor at 100 %), as a
    // user makes it. It turns the knob on from where the editor shows it: above 33 % and well
    // below 70 %, only if the editor showed the host's 33 %.
    Heard heard;
    lv2.amount->addListener (&heard);
    const auto knob = lv2.editor->getScreenPosition() + juce::Point<int> (345, 333);
    const auto drag = juce::String ("xdotool mousemove ") + juce::String (knob.x) + " " + juce::String (knob.y)
                      + " sleep 0.2 mousedown 1 sleep 0.1 mousemove " + juce::String (knob.x) + " " + juce::String (knob.y - 20)
                      + " sleep 0.1 mousemove " + juce::String (knob.x) + " " + juce::String (knob.y - 40)
                      + " sleep 0.1 mouseup 1";
    ASSERT_EQ (std::system (drag.toRawUTF8()), 0) << "xdotool is needed";
    run (*lv2.instance, 800);
    lv2.amount->removeListener (&heard);

    const auto hostAmount = lv2.hostAmount();
    EXPECT_GT (hostAmount, 33.0f) << "the host's port did not follow the knob";
    EXPECT_LT (hostAmount, 60.0f) << "the knob did not start from the host's value";
    EXPECT_FALSE (heard.values.empty());
    EXPECT_GE (heard.begun, 1) << "the host heard no gesture begin";
    EXPECT_GE (heard.ended, 1) << "the host heard no gesture end";
    EXPECT_TRUE (pluginStateXml (*lv2.instance).contains ("<PARAM id=\"amount\" value=\"" + juce::String (hostAmount, 1) + "\"/>"))
        << "host " << hostAmount << ", plug-in " << pluginStateXml (*lv2.instance);
}

TEST (Lv2Editor, OpeningKeepsAStateTheHostsPortsKnowNothingOf)
{
    if (const auto why = cannotRun(); ! why.empty())
        GTEST_SKIP() << why;

    // A state at Amount 33 % without the ports' values, as a session of the first LV2 build
    // holds it: the plug-in's own block alone.
    HostedLv2 a;
    ASSERT_NE (a.instance, nullptr);
    a.amount->setValueNotifyingHost (a.amount->getValueForText ("33"));
    run (*a.instance, 100);
    juce::MemoryBlock hostState;
    a.instance->getStateInformation (hostState);
    auto text = hostState.toString();
    const auto ports = text.indexOf ("lv2:port [");
    const auto state = text.indexOf ("state:state [");
    ASSERT_TRUE (ports > 0 && state > ports) << text;
    text = text.substring (0, text.substring (0, ports).lastIndexOfChar ('\n') + 1) + text.substring (text.substring (0, state).lastIndexOfChar ('\n') + 1);

    HostedLv2 b;
    ASSERT_NE (b.instance, nullptr);
    b.instance->setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    run (*b.instance, 100);
    ASSERT_FLOAT_EQ (b.hostAmount(), 70.0f) << "the host's port should still be at its default";

    // The host tells the opening editor every port, Amount at 70 % among them: the plug-in
    // keeps 33 %, and the host is told it.
    b.openEditor();
    ASSERT_NE (b.editor, nullptr);
    run (*b.instance, 800);
    EXPECT_TRUE (pluginStateXml (*b.instance).contains ("<PARAM id=\"amount\" value=\"33.0\"/>")) << pluginStateXml (*b.instance);
    EXPECT_FLOAT_EQ (b.hostAmount(), 33.0f) << "the host was not told the plug-in's value";
}
} // namespace
