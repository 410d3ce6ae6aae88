// The built CLAP in a CLAP host of our own: it activates, processes as the VST3 does, takes
// automation through parameter events, and its state travels to and from the VST3.
#include "host/ClapHost.h"
#include "host/Vst3State.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace testsupport;

const juce::File clapFile (DABRELLE_CLAP_PATH);

juce::AudioProcessorParameter* paramNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter() && p->getName (100) == name)
            return p;

    return nullptr;
}

void setByText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
{
    auto* p = paramNamed (instance, name);
    p->setValueNotifyingHost (p->getValueForText (text));
}

/** A stereo voice with pops, the right side at half the left's level. */
std::vector<std::vector<float>> clip (double rate)
{
    const auto left = voiceWithPops (rate, 1.0, { 0.2, 0.5, 0.8 });
    std::vector<float> right (left.size());
    std::transform (left.begin(), left.end(), right.begin(), [] (float v) { return 0.5f * v; });
    return { left, right };
}

/** The number of samples in which two outputs differ at all. */
size_t samplesThatDiffer (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    size_t differ = 0;

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i)
            differ += bitsOf (a[ch][i]) != bitsOf (b[ch][i]) ? 1u : 0u;

    return differ;
}

class ClapHosting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (clapFile.existsAsFile()) << clapFile.getFullPathName();
        ASSERT_TRUE (clap.loaded()) << clap.error();
    }

    ClapHost clap { clapFile };
};
} // namespace

TEST_F (ClapHosting, ActivatesAt44100And48000WithTheLookAheadAsLatency)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        ASSERT_TRUE (clap.activate (rate, 512)) << rate;
        EXPECT_EQ (clap.latency(), (uint32_t) std::lround (0.005 * rate)) << rate;
        const auto out = clap.process (clip (rate), 512);
        ASSERT_EQ (out.size(), 2u);
    }
}

TEST_F (ClapHosting, ProcessesAClipAsTheVst3Does)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto vst3 = loadVst3 (rate);
        ASSERT_NE (vst3, nullptr);
        setByText (*vst3, "Sensitivity", "80");
        setByText (*vst3, "Frequency", "230");

        ASSERT_TRUE (clap.activate (rate, 512));
        clap.setParam (clap.paramId ("Sensitivity"), 80.0);
        clap.setParam (clap.paramId ("Frequency"), 230.0);

        const auto in = clip (rate);
        const auto fromClap = clap.process (in, 512);
        const auto fromVst3 = process (*vst3, in, 512);
        ASSERT_EQ (fromClap.size(), 2u);

        // The same engine in both: bit for bit, and not the input passed through.
        EXPECT_EQ (samplesThatDiffer (fromClap, fromVst3), 0u);
        EXPECT_GT (samplesThatDiffer (fromClap, in), in[0].size());
    }
}

TEST_F (ClapHosting, AmountAutomatedThroughParameterEventsChangesTheCut)
{
    const auto amount = clap.paramId ("Amount");
    ASSERT_NE (amount, CLAP_INVALID_ID);
    const auto in = clip (48000.0);

    // Full depth from the start, nothing from block 40 on: the last pop goes through uncut.
    ASSERT_TRUE (clap.activate (48000.0, 512));
    clap.setParam (amount, 100.0);
    auto first = in;
    first[0].resize (512 * 40);
    first[1].resize (512 * 40);
    auto automated = clap.process (first, 512);
    clap.setParam (amount, 0.0);
    auto rest = in;
    rest[0].erase (rest[0].begin(), rest[0].begin() + 512 * 40);
    rest[1].erase (rest[1].begin(), rest[1].begin() + 512 * 40);
    const auto after = clap.process (rest, 512);

    for (size_t ch = 0; ch < 2; ++ch)
        automated[ch].insert (automated[ch].end(), after[ch].begin(), after[ch].end());

    EXPECT_DOUBLE_EQ (clap.paramValue (amount), 0.0);

    // The VST3 with the same values set at the same blocks gives the same audio.
    const auto vst3 = loadVst3 (48000.0);
    ASSERT_NE (vst3, nullptr);
    auto* vst3Amount = paramNamed (*vst3, "Amount");
    vst3Amount->setValueNotifyingHost (1.0f);
    const auto fromVst3 = process (*vst3, in, 512, [&] (int start)
    {
        if (start == 512 * 40)
            vst3Amount->setValueNotifyingHost (0.0f);
    });

    EXPECT_EQ (samplesThatDiffer (automated, fromVst3), 0u);

    // And the automation changed the cut: the default depth throughout gives other audio.
    ASSERT_TRUE (clap.activate (48000.0, 512));
    clap.setParam (amount, 70.0);
    EXPECT_GT (samplesThatDiffer (clap.process (in, 512), automated), 1000u);
}

TEST_F (ClapHosting, StateTravelsBetweenTheClapAndTheVst3)
{
    ASSERT_TRUE (clap.activate (48000.0, 512));
    const std::pair<const char*, double> settings[] = { { "Sensitivity", 25.0 }, { "Amount", 40.0 }, { "Frequency", 280.0 },
                                                        { "Listen", 1.0 }, { "Output", -6.5 } };

    for (const auto& [name, value] : settings)
        clap.setParam (clap.paramId (name), value);

    clap.process ({ std::vector<float> (512), std::vector<float> (512) }, 512);
    const auto saved = clap.saveState();
    ASSERT_GT (saved.getSize(), 0u);

    // A CLAP state restored in the VST3.
    const auto vst3 = loadVst3 (48000.0);
    ASSERT_NE (vst3, nullptr);
    setComponentState (*vst3, saved);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    for (const auto& [name, value] : settings)
    {
        auto* p = paramNamed (*vst3, name);
        const auto text = p->getText (p->getValue(), 100);
        EXPECT_EQ (juce::String (name) == "Listen" ? (text == "On" ? 1.0 : 0.0) : text.getDoubleValue(), value) << name;
    }

    // A VST3 state restored in the CLAP.
    setByText (*vst3, "Sensitivity", "65");
    setByText (*vst3, "Amount", "20");
    setByText (*vst3, "Frequency", "90");
    setByText (*vst3, "Listen", "Off");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    ASSERT_TRUE (clap.loadState (componentStateOf (*vst3)));

    const std::pair<const char*, double> restored[] = { { "Sensitivity", 65.0 }, { "Amount", 20.0 }, { "Frequency", 90.0 },
                                                        { "Listen", 0.0 }, { "Output", -6.5 } };

    for (const auto& [name, value] : restored)
        EXPECT_NEAR (clap.paramValue (clap.paramId (name)), value, 1.0e-4) << name;
}

// The plug-in's first CLAP build (on a JUCE wrapper) gave each parameter an id, a range, a
// default and a text that sessions and automation keep; it saved a state with Sensitivity 80,
// Amount 33, Frequency 200, Listen on and Output -4.5 (tests/host/data/first-clap-build).
TEST_F (ClapHosting, ASessionOfTheFirstClapBuildFindsItsParametersAndSettings)
{
    const juce::File data (DABRELLE_FIRST_CLAP_DATA);
    juce::StringArray rows;
    rows.addLines (data.getChildFile ("params.tsv").loadFileAsString().trim());
    const auto* params = static_cast<const clap_plugin_params*> (clap.extension (CLAP_EXT_PARAMS));
    ASSERT_EQ ((int) params->count (clap.raw()), rows.size());

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto f = juce::StringArray::fromTokens (rows[i], "\t", "");
        clap_param_info info {};
        ASSERT_TRUE (params->get_info (clap.raw(), (uint32_t) i, &info));
        SCOPED_TRACE (rows[i]);
        EXPECT_EQ (juce::String (info.id), f[0]);
        EXPECT_EQ (juce::String (info.name), f[1]);
        EXPECT_EQ (info.min_value, f[2].getDoubleValue());
        EXPECT_EQ (info.max_value, f[3].getDoubleValue());
        EXPECT_EQ (info.default_value, f[4].getDoubleValue());
        EXPECT_EQ (clap.valueToText (info.id, info.default_value, 64), std::optional<std::string> (f[5].toStdString()));
    }

    juce::MemoryBlock saved;
    ASSERT_TRUE (data.getChildFile ("state.bin").loadFileAsData (saved));
    ASSERT_TRUE (clap.loadState (saved));

    const std::pair<const char*, double> settings[] = { { "Sensitivity", 80.0 }, { "Amount", 33.0 }, { "Frequency", 200.0 },
                                                        { "Listen", 1.0 }, { "Output", -4.5 }, { "Bypass", 0.0 } };

    for (const auto& [name, value] : settings)
        EXPECT_NEAR (clap.paramValue (clap.paramId (name)), value, 1.0e-4) << name;

    // And saves it again byte for byte.
    EXPECT_EQ (clap.saveState(), saved);
}
