#include "host/IsolatedLv2.h"
#include "host/Vst3State.h"
#include "state/StateBlocks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Loads the built plug-in binaries through JUCE's own plug-in hosting, as a JUCE-based
// host does, and checks that the host sees what the processor offers.
namespace
{
using namespace testsupport;

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    juce::String fileOrIdentifier;
};

std::vector<Format> formats()
{
    const juce::File lv2Bundle (DABRELLE_LV2_PATH);
    return {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, DABRELLE_VST3_PATH },
        { "LV2", [lv2Bundle] { return lv2FormatSeeingOnly (lv2Bundle.getParentDirectory()); }, DABRELLE_LV2URI },
    };
}

class Hosted : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (juce::String (GetParam().name) == "LV2")
            if (const auto copies = systemCopiesOf (DABRELLE_LV2URI); ! copies.isEmpty())
                GTEST_SKIP() << "an installed copy (" << copies.joinIntoString (", ") << ") would be hosted in place of the build";

        format = GetParam().make();

        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, GetParam().fileOrIdentifier);
        ASSERT_EQ (types.size(), 1) << "no plug-in found at " << GetParam().fileOrIdentifier;
        description = *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The host's view of the plug-in's parameters by name. Both wrappers add a host bypass
        parameter of their own, also named "Bypass", which the host reports as its bypass. */
    static std::map<juce::String, juce::AudioProcessorParameter*> params (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, juce::AudioProcessorParameter*> byName;

        for (auto* p : instance.getParameters())
            if (p != instance.getBypassParameter())
                byName.emplace (p->getName (100), p);

        EXPECT_EQ (byName.size(), 6u);
        return byName;
    }

    /** Sets a parameter the way a host's generic editor does: through its text. */
    static void setByText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
    {
        auto* p = params (instance).at (name);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->getValueForText (text));
        p->endChangeGesture();
    }

    /** Prepares and runs one block, then lets the message thread deliver what the plug-in
        reported (latency, parameter values after a state restore), as a host's loop would. */
    static void settle (juce::AudioPluginInstance& instance, double sampleRate)
    {
        instance.prepareToPlay (sampleRate, 512);
        runBlock (instance);
    }

    /** One block of silence through a prepared plug-in, then the message thread's turn: the
        parameters set since the last block reach the plug-in (LV2 hosts write them into its
        ports as a block starts). */
    static void runBlock (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        instance.processBlock (block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    /** A parameter's value as the text the plug-in gives for it. */
    static float plainOf (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        auto* p = params (instance).at (name);
        return p->getText (p->getValue(), 100).getFloatValue();
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

const char* const kNames[] = { "Bypass", "Sensitivity", "Amount", "Frequency", "Listen", "Output" };

/** A stereo voice with pops and two impulses, the right side at half the left's level. */
std::vector<std::vector<float>> voiceWithImpulses (double rate)
{
    auto left = voiceWithPops (rate, 1.0, { 0.2, 0.9 });
    left[10000] = 0.9f;
    left[30000] = -0.9f;
    std::vector<float> right (left.size());
    std::transform (left.begin(), left.end(), right.begin(), [] (float v) { return 0.5f * v; });
    return { left, right };
}
} // namespace

TEST_P (Hosted, NameLatencyAndParameters)
{
    EXPECT_EQ (description.name, "VX Dabrelle");

    // The project's version, as a VST3 host reads it from the factory (JUCE's LV2 hosting reads
    // none: the LV2 bundle's doap:revision is checked with the package).
    if (description.pluginFormatName == "VST3")
    {
        EXPECT_EQ (description.version, DABRELLE_PROJECT_VERSION);
    }
    // JUCE 8 describes a VST3 from the bundle's moduleinfo.json without making an instance,
    // and so with 0 channels; the instance below has them.
#if JUCE_MAJOR_VERSION >= 8
    const bool describedWithoutChannels = description.pluginFormatName == "VST3";
#else
    const bool describedWithoutChannels = false;
#endif
    EXPECT_EQ (description.numInputChannels, describedWithoutChannels ? 0 : 2);
    EXPECT_EQ (description.numOutputChannels, describedWithoutChannels ? 0 : 2);
    EXPECT_FALSE (description.isInstrument);

    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "VX Dabrelle");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    settle (*instance, 48000.0);
    EXPECT_EQ (instance->getLatencySamples(), 240);
    instance->releaseResources();
    settle (*instance, 96000.0);
    EXPECT_EQ (instance->getLatencySamples(), 480);

    const auto byName = params (*instance);

    for (const char* name : kNames)
        EXPECT_EQ (byName.count (name), 1u) << name;

    // Each parameter's default as the host shows it (LV2 hosts map the range linearly, so
    // normalised values differ between formats; the plain values must not).
    struct DefaultCase { const char* name; float plain; };
    const DefaultCase defaults[] = { { "Sensitivity", 50.0f }, { "Amount", 70.0f }, { "Frequency", 150.0f }, { "Output", 0.0f } };

    for (const auto& d : defaults)
    {
        auto* p = byName.at (d.name);
        EXPECT_FLOAT_EQ (p->getText (p->getDefaultValue(), 100).getFloatValue(), d.plain) << d.name;
        EXPECT_FLOAT_EQ (plainOf (*instance, d.name), d.plain) << d.name;
    }

    EXPECT_EQ (byName.at ("Bypass")->getText (0.0f, 100), "Active");
    EXPECT_EQ (byName.at ("Bypass")->getText (1.0f, 100), "Bypass");
    EXPECT_EQ (byName.at ("Listen")->getText (0.0f, 100), "Off");
    EXPECT_EQ (byName.at ("Listen")->getText (1.0f, 100), "On");

    if (juce::String (GetParam().name) == "VST3")
    {
        // The plug-in formats its own texts through VST3.
        EXPECT_EQ (byName.at ("Frequency")->getText (0.5f, 100), "150");
        EXPECT_EQ (byName.at ("Output")->getText (24.0f / 36.0f, 100), "0.0");
        EXPECT_NEAR (byName.at ("Frequency")->getDefaultValue(), 0.5f, 1.0e-4f);
        EXPECT_EQ (instance->getParameters()[0], byName.at ("Bypass"));
    }
}

TEST_P (Hosted, AudioEqualsTheInProcessProcessor)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    // Set on the prepared plug-in: JUCE's LV2 hosting makes a new instance in prepareToPlay
    // from the ports as the last block left them, so a value set before it is lost.
    instance->prepareToPlay (48000.0, 512);
    setByText (*instance, "Sensitivity", "80");
    setByText (*instance, "Frequency", "230");
    ASSERT_FLOAT_EQ (plainOf (*instance, "Frequency"), 230.0f);

    const auto local = makeProcessor (48000.0, { { "sens", 80.0f }, { "freq", 230.0f } });

    const auto x = voiceWithPops (48000.0, 1.0, { 0.3, 0.6 });
    std::vector<float> right (x.size());
    std::transform (x.begin(), x.end(), right.begin(), [] (float v) { return 0.5f * v; });

    const auto hostedOut = process (*instance, { x, right }, 512);
    const auto localOut = process (*local, { x, right }, 512);

    ASSERT_GE (local->foundCount.load(), 2);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (hostedOut[ch][i], localOut[ch][i], 1.0e-5f) << "channel " << ch << " sample " << i;
}

TEST_P (Hosted, StateTravelsBetweenInstances)
{
    const auto a = load();
    ASSERT_NE (a, nullptr);
    const std::pair<const char*, const char*> settings[] = { { "Sensitivity", "25" }, { "Amount", "40" }, { "Frequency", "280" },
                                                             { "Listen", "On" }, { "Output", "-6.5" } };

    settle (*a, 48000.0);

    for (const auto& [name, text] : settings)
        setByText (*a, name, text);

    runBlock (*a);
    juce::MemoryBlock state;
    a->getStateInformation (state);

    const auto b = load();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    settle (*b, 48000.0);

    for (const char* name : kNames)
    {
        auto* pa = params (*a).at (name);
        auto* pb = params (*b).at (name);
        EXPECT_EQ (pb->getText (pb->getValue(), 100), pa->getText (pa->getValue(), 100)) << name;
    }

    EXPECT_FLOAT_EQ (plainOf (*b, "Amount"), 40.0f);
    EXPECT_FLOAT_EQ (plainOf (*b, "Frequency"), 280.0f);
    EXPECT_FLOAT_EQ (plainOf (*b, "Output"), -6.5f);
}

// A host bypasses through the wrapper's bypass parameter (VST3) or the `enabled` port (LV2),
// and keeps compensating the latency the plug-in reports: the bypassed audio must keep it.
TEST_P (Hosted, TheHostsBypassGivesTheInputDelayedByTheLatency)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto instance = load();
        ASSERT_NE (instance, nullptr);
        auto* hostBypass = instance->getBypassParameter();
        ASSERT_NE (hostBypass, nullptr);
        settle (*instance, rate); // a block of silence: the look-ahead holds zeros
        const int latency = (int) std::lround (0.005 * rate);
        ASSERT_EQ (instance->getLatencySamples(), latency);

        hostBypass->setValueNotifyingHost (1.0f);
        const auto in = voiceWithImpulses (rate);
        const auto out = process (*instance, in, 512);

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < in[ch].size(); ++i)
                ASSERT_EQ (bitsOf (out[ch][i]), bitsOf (i >= (size_t) latency ? in[ch][i - (size_t) latency] : 0.0f))
                    << rate << " Hz, channel " << ch << ", sample " << i;
    }
}

// Switched on and off in the middle of a clip, the host's bypass does what the plug-in's own
// Bypass does at the same blocks: nothing jumps in time on either side of the switch.
TEST_P (Hosted, SwitchingTheHostsBypassKeepsTheAudioInLine)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    instance->prepareToPlay (48000.0, 512);
    const auto local = makeProcessor (48000.0);

    const int on = 512 * 30, off = 512 * 70;
    const auto in = voiceWithImpulses (48000.0);
    const auto hostedOut = process (*instance, in, 512, [&] (int start)
    {
        if (start == on || start == off)
            hostBypass->setValueNotifyingHost (start == on ? 1.0f : 0.0f);
    });
    const auto localOut = process (*local, in, 512, [&] (int start)
    {
        if (start == on || start == off)
            setPlain (*local, "bypass", start == on ? 1.0f : 0.0f);
    });

    ASSERT_GE (local->foundCount.load(), 2);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < in[ch].size(); ++i)
            ASSERT_NEAR (hostedOut[ch][i], localOut[ch][i], 1.0e-5f) << "channel " << ch << " sample " << i;
}

TEST_P (Hosted, EditorOpensAtItsNaturalSize)
{
    // The plug-in's view embeds a real X window: this one runs where there is a display.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // Twice, each closed as a host closes a window: hidden and off the desktop, its pending
    // events handled, then deleted (JUCE 7's XEmbedComponent, which embeds the LV2 editor,
    // can otherwise run a posted callback after it is gone).
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (editor->getWidth(), 676);
        EXPECT_EQ (editor->getHeight(), 534);
        editor->setVisible (false);
        editor->removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

static std::string formatName (const ::testing::TestParamInfo<Format>& format)
{
    return format.param.name;
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::ValuesIn (formats()), formatName);

TEST (Lv2Hosting, SeesTheBuildEvenWithAnotherCopyInstalledInHome)
{
    // A user who installed an older version has ~/.lv2/Dabrelle.lv2 with the same URI. Here
    // that copy is the build with another name, in a scratch home.
    if (const auto copies = systemCopiesOf (DABRELLE_LV2URI); ! copies.isEmpty())
        GTEST_SKIP() << "an installed copy (" << copies.joinIntoString (", ") << ") would be hosted in place of the build";

    const juce::File built (DABRELLE_LV2_PATH);
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lv2-home", {});
    const auto decoy = home.getChildFile (".lv2").getChildFile (built.getFileName());
    ASSERT_TRUE (decoy.createDirectory());
    ASSERT_TRUE (built.copyDirectoryTo (decoy));
    const auto dsp = decoy.getChildFile ("dsp.ttl");
    ASSERT_TRUE (dsp.replaceWithText (dsp.loadFileAsString().replace ("doap:name \"VX Dabrelle\"", "doap:name \"Older Dabrelle\"")));

    const juce::String realHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto nameSeenBy = [] (juce::AudioPluginFormat& format)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, DABRELLE_LV2URI);
        return types.size() == 1 ? types[0]->name : juce::String (types.size()) + " plug-ins";
    };

    // JUCE's own format takes the home's copy, which shows the copy is in the way...
    juce::LV2PluginFormat plain;
    plain.searchPathsForPlugins (juce::FileSearchPath (built.getParentDirectory().getFullPathName()), false, true);
    const auto plainName = nameSeenBy (plain);

    // ...and the tests' format takes the build.
    const auto isolated = lv2FormatSeeingOnly (built.getParentDirectory());
    const auto isolatedName = nameSeenBy (*isolated);

    setenv ("HOME", realHome.toRawUTF8(), 1);
    home.deleteRecursively();

    EXPECT_EQ (plainName, "Older Dabrelle");
    EXPECT_EQ (isolatedName, "VX Dabrelle");
}

// A VST3 session whose state is damaged opens with the plug-in's settings as they were, and
// nothing it holds crashes the host. (JUCE's VST3 wrapper tells the host the state was taken
// whenever it could read bytes: that answer is the wrapper's, not the plug-in's.)
TEST (Vst3Hosting, ADamagedComponentStateLeavesTheSettingsAsTheyWere)
{
    const auto vst3 = loadVst3 (48000.0);
    ASSERT_NE (vst3, nullptr);
    auto* amount = vst3->getParameters()[2];
    ASSERT_EQ (amount->getName (100), "Amount");
    amount->setValueNotifyingHost (0.33f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto good = componentStateOf (*vst3);
    ASSERT_GT (good.getSize(), 0u);

    auto cases = stateblocks::hostileBlocks();
    cases.emplace_back ("half a state", juce::MemoryBlock (good.getData(), good.getSize() / 2));

    for (const auto& [what, text] : stateblocks::damagedTextSizes())
    {
        const auto asText = juce::String (text) + "." + good.toBase64Encoding().fromFirstOccurrenceOf (".", false, false);
        cases.emplace_back ("the state as an LV2's text, " + what, juce::MemoryBlock (asText.toRawUTF8(), asText.getNumBytesAsUTF8()));
    }

    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        setComponentState (*vst3, block);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (amount->getText (amount->getValue(), 100), "33");
        EXPECT_EQ (componentStateOf (*vst3), good);
    }
}

