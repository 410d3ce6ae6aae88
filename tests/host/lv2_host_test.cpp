// The built LV2 in a plain host of our own: it instantiates whatever the host offers, reports
// its latency from the start, processes blocks of any length as the processor does, applies
// its control ports, bypasses through the enabled port, and keeps its state under the key
// earlier builds used.
#include "host/Lv2Host.h"
#include "TestSupport.h"
#include "state/StateBlocks.h"

#include <gtest/gtest.h>

namespace
{
using namespace testsupport;

const juce::File bundle (DABRELLE_LV2_PATH);
constexpr double kRate = 48000.0;
constexpr uint32_t kBypass = 9, kSens = 10, kAmount = 11, kFreq = 12, kListen = 13, kOut = 14; // as the description numbers them

std::vector<std::vector<float>> clip()
{
    const auto left = voiceWithPops (kRate, 1.0, { 0.2, 0.5, 0.8 });
    std::vector<float> right (left.size());
    std::transform (left.begin(), left.end(), right.begin(), [] (float v) { return 0.5f * v; });
    return { left, right };
}

/** The in-process processor's output for the clip with these settings, in 512-frame blocks. */
std::vector<std::vector<float>> expected (std::initializer_list<std::pair<const char*, float>> settings)
{
    const auto p = makeProcessor (kRate, settings);
    return process (*p, clip(), 512);
}

void expectSameBits (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            ASSERT_EQ (bitsOf (a[c][i]), bitsOf (b[c][i])) << "channel " << c << " frame " << i;
}

std::unique_ptr<Lv2Host> load (const Lv2Host::Offer& offer = {})
{
    auto host = std::make_unique<Lv2Host> (bundle, DABRELLE_LV2URI, kRate, offer);
    return host->loaded() ? std::move (host) : nullptr;
}

struct OfferCase
{
    const char* name;
    Lv2Host::Offer offer;
};

class Lv2Offers : public ::testing::TestWithParam<OfferCase>
{
};

TEST_P (Lv2Offers, InstantiatesAndReportsItsLatencyBeforeTheFirstBlock)
{
    Lv2Host host (bundle, DABRELLE_LV2URI, kRate, GetParam().offer);
    ASSERT_TRUE (host.loaded()) << host.error();

    // Connected, not yet activated or run: the latency is there for the host to read.
    EXPECT_EQ (host.latency(), 240.0f);

    host.activate();
    host.setPort (kAmount, 100.0f);
    expectSameBits (host.process (clip(), 512), expected ({ { "amount", 100.0f } }));
}

const char* const kInt = "http://lv2plug.in/ns/ext/atom#Int";
const char* const kLong = "http://lv2plug.in/ns/ext/atom#Long";
const char* const kFloat = "http://lv2plug.in/ns/ext/atom#Float";

INSTANTIATE_TEST_SUITE_P (
    Hosts, Lv2Offers,
    ::testing::Values (OfferCase { "nothing", { false, false, std::nullopt, kInt, 4 } },
                       OfferCase { "a map alone", { true, false, std::nullopt, kInt, 4 } },
                       OfferCase { "a block length of 4 bytes", { true, true, 512, kInt, 4 } },
                       OfferCase { "a block length of 8 bytes", { true, true, 1048576, kInt, 8 } },
                       OfferCase { "a long block length", { true, true, 4096, kLong, 8 } },
                       OfferCase { "a float block length", { true, true, 256, kFloat, 4 } },
                       OfferCase { "a block length of no known size", { true, true, 512, kInt, 2 } }),
    [] (const auto& test) { return juce::String (test.param.name).replaceCharacter (' ', '_').toStdString(); });

TEST (Lv2Plugin, BlocksOfAnyLengthGiveTheProcessorsAudio)
{
    const auto reference = expected ({ { "sens", 80.0f }, { "amount", 100.0f } });

    // From one frame a call to blocks eight times the announced largest.
    for (const int block : { 1, 7, 333, 512, 4096 })
    {
        const auto host = load();
        ASSERT_NE (host, nullptr);
        host->activate();
        host->setPort (kSens, 80.0f);
        host->setPort (kAmount, 100.0f);
        SCOPED_TRACE ("block " + std::to_string (block));
        expectSameBits (host->process (clip(), block), reference);
    }
}

TEST (Lv2Plugin, EachControlPortSetsItsParameter)
{
    struct Case
    {
        uint32_t port;
        const char* id;
        float value;
    };

    for (const auto& c : { Case { kBypass, "bypass", 1.0f }, Case { kSens, "sens", 90.0f }, Case { kAmount, "amount", 25.0f },
                           Case { kFreq, "freq", 240.0f }, Case { kListen, "listen", 1.0f }, Case { kOut, "out", -7.5f } })
    {
        const auto host = load();
        ASSERT_NE (host, nullptr);
        host->activate();
        host->setPort (c.port, c.value);
        SCOPED_TRACE (c.id);
        expectSameBits (host->process (clip(), 512), expected ({ { c.id, c.value } }));
    }
}

TEST (Lv2Plugin, SharedBuffersAndLongBlocksGiveTheSameAudioWithinTheHostsBuffers)
{
    using B = Lv2Host::Buffers;

    struct Case
    {
        const char* name;
        B buffers;
        int64_t announced; // the host's largest block, as it offers it
        int block;         // the blocks it then sends
    };

    // Blocks over the announced largest (256), and over the plug-in's own largest piece (8192),
    // are cut into pieces; each piece must read every input before it writes a shared buffer.
    const Case cases[] = {
        { "in place", B::inPlace, 512, 512 },
        { "crossed", B::crossed, 512, 512 },
        { "separate, longer than announced", B::separate, 256, 4096 },
        { "in place, longer than announced", B::inPlace, 256, 4096 },
        { "crossed, longer than announced", B::crossed, 256, 4096 },
        { "second output unconnected, longer than announced", B::secondOutputUnconnected, 256, 4096 },
        { "crossed, second output unconnected, longer than announced", B::crossedSecondOutputUnconnected, 256, 4096 },
        { "crossed, longer than the largest piece", B::crossed, 1048576, 20000 },
        { "second output unconnected, longer than the largest piece", B::secondOutputUnconnected, 1048576, 20000 },
    };

    const auto reference = expected ({ { "amount", 100.0f } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Host::Offer offer;
        offer.maxBlock = c.announced;
        const auto host = load (offer);
        ASSERT_NE (host, nullptr);
        host->activate();
        host->setPort (kAmount, 100.0f);
        const auto output = host->process (clip(), c.block, {}, c.buffers);

        EXPECT_FALSE (host->wrotePastABuffer());

        for (size_t ch = 0; ch < (Lv2Host::connectsSecondOutput (c.buffers) ? 2u : 1u); ++ch)
            for (size_t i = 0; i < output[ch].size(); ++i)
                ASSERT_EQ (bitsOf (output[ch][i]), bitsOf (reference[ch][i])) << "channel " << ch << " frame " << i;
    }
}

TEST (Lv2Plugin, TheEventOutputIsAnEmptySequence)
{
    const auto host = load();
    ASSERT_NE (host, nullptr);
    host->connectEventOutput (4096);
    host->activate();
    host->process (clip(), 512);
    const auto [type, size] = host->eventOutput();
    EXPECT_EQ (type, "http://lv2plug.in/ns/ext/atom#Sequence");
    EXPECT_EQ (size, 8u); // the sequence's body: its unit and padding, no event
}

TEST (Lv2Plugin, TheEnabledPortBypassesWithTheLatency)
{
    const auto host = load();
    ASSERT_NE (host, nullptr);
    host->activate();
    host->setPort (kAmount, 100.0f);
    host->setPort (Lv2Host::enabledPort, 0.0f);

    const auto in = clip();
    const auto out = host->process (in, 512);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[c].size(); ++i)
            ASSERT_EQ (bitsOf (out[c][i]), i < 240 ? bitsOf (0.0f) : bitsOf (in[c][i - 240])) << "channel " << c << " frame " << i;
}

// NaN on the enabled port leaves the switch as it was, as on every other control port.
TEST (Lv2Plugin, NaNOnTheEnabledPortIsPassedOver)
{
    const auto in = clip();

    for (const float before : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (before > 0.5f ? "enabled, then NaN" : "bypassed, then NaN");
        const auto host = load();
        ASSERT_NE (host, nullptr);
        host->activate();
        host->setPort (kAmount, 100.0f);
        host->setPort (Lv2Host::enabledPort, before);
        const auto out = host->process (in, 512, [&] (int start)
        {
            if (start > 0)
                host->setPort (Lv2Host::enabledPort, std::nanf (""));
        });

        // Bypassed throughout, or processed throughout: as if the port had stayed at `before`.
        if (before > 0.5f)
            expectSameBits (out, expected ({ { "amount", 100.0f } }));
        else
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < in[c].size(); ++i)
                    ASSERT_EQ (bitsOf (out[c][i]), i < 240 ? bitsOf (0.0f) : bitsOf (in[c][i - 240])) << "channel " << c << " frame " << i;
    }
}

struct Lv2RateCase
{
    const char* name;
    double rate;
    bool accepted;
};

void PrintTo (const Lv2RateCase& c, std::ostream* os) { *os << c.name; }

class Lv2Rates : public ::testing::TestWithParam<Lv2RateCase>
{
};

// At every rate it takes, the latency port says the delay that an impulse shows, bypassed by
// the Bypass port and by the enabled port alike, and the audio at full depth is finite; a rate
// that is not a finite, positive one (or beyond the processor's range) gives no instance.
TEST_P (Lv2Rates, LatencyIsTheImpulsesDelayOrNoInstance)
{
    const auto c = GetParam();
    Lv2Host host (bundle, DABRELLE_LV2URI, c.rate, {});

    if (! c.accepted)
    {
        EXPECT_FALSE (host.loaded());
        return;
    }

    ASSERT_TRUE (host.loaded()) << host.error();
    const int latency = (int) std::lround (0.005 * c.rate);
    EXPECT_EQ (host.latency(), (float) latency) << "before activation";
    host.activate();
    EXPECT_EQ (host.latency(), (float) latency);

    constexpr size_t kFrames = 40000;
    std::vector<float> impulse (kFrames, 0.0f);
    impulse[100] = 1.0f;

    for (const auto port : { kBypass, Lv2Host::enabledPort })
    {
        SCOPED_TRACE (port == kBypass ? "the Bypass port" : "the enabled port");
        host.setPort (kBypass, port == kBypass ? 1.0f : 0.0f);
        host.setPort (Lv2Host::enabledPort, port == kBypass ? 1.0f : 0.0f);
        host.activate(); // the look-ahead starts empty
        const auto out = host.process ({ impulse, impulse }, 1000);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto peak = std::max_element (out[ch].begin(), out[ch].end());
            EXPECT_EQ (bitsOf (*peak), bitsOf (1.0f));
            EXPECT_EQ ((int) (peak - out[ch].begin()) - 100, latency);
            EXPECT_EQ (host.latency(), (float) latency);
        }
    }

    host.setPort (kBypass, 0.0f);
    host.setPort (Lv2Host::enabledPort, 1.0f);
    host.setPort (kAmount, 100.0f);
    host.setPort (kSens, 100.0f);
    const auto noise = testsupport::noise ((int) kFrames, 0.5f, 3);
    const auto out = host.process ({ noise, noise }, 512);

    for (const auto& channel : out)
        EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); }));
}

INSTANTIATE_TEST_SUITE_P (
    Rates, Lv2Rates,
    ::testing::Values (Lv2RateCase { "1_Hz", 1.0, true }, Lv2RateCase { "8_kHz", 8000.0, true },
                       Lv2RateCase { "768_kHz", 768000.0, true }, Lv2RateCase { "1_MHz", 1000000.0, true },
                       Lv2RateCase { "1536_kHz", 1536000.0, true }, Lv2RateCase { "over_1600_kHz", 1600001.0, false },
                       Lv2RateCase { "zero", 0.0, false }, Lv2RateCase { "negative", -44100.0, false },
                       Lv2RateCase { "infinite", HUGE_VAL, false }, Lv2RateCase { "NaN", std::nan (""), false }),
    [] (const auto& test) { return std::string (test.param.name); });

/** The state an instance saves after a clip at Amount 33 % and Frequency 200 Hz, set through
    its ports. */
std::optional<Lv2Host::State> stateAt33And200()
{
    const auto host = load();

    if (host == nullptr)
        return std::nullopt;

    host->activate();
    host->setPort (kAmount, 33.0f);
    host->setPort (kFreq, 200.0f);
    host->process (clip(), 512);
    return host->saveState();
}

TEST (Lv2Plugin, TheStateIsTheProcessorsBlockUnderTheEarlierKey)
{
    const auto state = stateAt33And200();
    ASSERT_TRUE (state.has_value());
    const auto key = juce::String (DABRELLE_LV2URI) + ":StateString";
    ASSERT_EQ (state->count (key), 1u);
    EXPECT_EQ (state->at (key).type, "http://lv2plug.in/ns/ext/atom#String");

    // Base 64 of the block the processor itself saves, as earlier builds stored it.
    const auto& text = state->at (key).data;
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (juce::String::fromUTF8 (text.data(), (int) strnlen (text.data(), text.size()))));
    const auto p = makeProcessor (kRate);
    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (*p, "amount"), 33.0f);
    EXPECT_FLOAT_EQ (plain (*p, "freq"), 200.0f);
}

TEST (Lv2Plugin, ARestoredStateHoldsUntilTheHostMovesAControl)
{
    const auto state = stateAt33And200();
    ASSERT_TRUE (state.has_value());

    // A session of an earlier build saved no control ports: the host leaves them at their
    // defaults and restores the state, which must win.
    const auto b = load();
    ASSERT_NE (b, nullptr);
    ASSERT_TRUE (b->restoreState (*state));
    b->activate();
    expectSameBits (b->process (clip(), 512), expected ({ { "amount", 33.0f }, { "freq", 200.0f } }));

    // Then the host moves one control: that one changes, the restored others hold.
    const auto c = load();
    ASSERT_NE (c, nullptr);
    ASSERT_TRUE (c->restoreState (*state));
    c->activate();
    c->setPort (kAmount, 90.0f);
    expectSameBits (c->process (clip(), 512), expected ({ { "amount", 90.0f }, { "freq", 200.0f } }));
}

// A session or preset whose state text is damaged opens with the plug-in's settings as they
// were, the host told of the error; sizes far beyond the text are refused before anything is
// allocated for them (they once took the host down).
TEST (Lv2Plugin, ADamagedStateIsRefusedAndTheSettingsStay)
{
    const auto state = stateAt33And200();
    ASSERT_TRUE (state.has_value());
    const auto key = juce::String (DABRELLE_LV2URI) + ":StateString";
    const auto& good = state->at (key).data;
    const auto body = juce::String::fromUTF8 (good.data(), (int) strnlen (good.data(), good.size())).fromFirstOccurrenceOf (".", true, false);

    std::vector<std::pair<std::string, juce::String>> cases { { "the text cut short", juce::String::fromUTF8 (good.data(), (int) good.size() / 2) },
                                                              { "no text", "" } };

    for (const auto& [name, size] : stateblocks::damagedTextSizes())
        cases.emplace_back (name, juce::String (size) + body);

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        const auto host = load();
        ASSERT_NE (host, nullptr);
        ASSERT_TRUE (host->restoreState (*state));
        auto damaged = *state;
        damaged[key].data.assign (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);

        EXPECT_FALSE (host->restoreState (damaged));
        const auto after = host->saveState();
        ASSERT_TRUE (after.has_value());
        EXPECT_EQ (after->at (key).data, good);
    }
}
} // namespace
