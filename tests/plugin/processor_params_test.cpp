/*
 * Checks the processor's parameters as a host meets them: their order and ids, their ranges and
 * defaults, and the conversions between plain values, normalised values and text. Each test makes
 * its own PlosiveProcessor, so a value set in one test cannot reach another. Tables of expected
 * values drive the loops, with SCOPED_TRACE naming the case in a failure. Ids go through param()
 * to JUCE's parameter object, and testsupport::plain reads values back in plain units.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct FloatSpec
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* label;
};

// `first` is the text of index 0, which is also the default, and `second` that of index 1.
struct ChoiceSpec
{
    const char* id;
    const char* name;
    const char* first;
    const char* second;
};

// The id must be one the processor has, as the reference is taken from the pointer. It stays valid
// only while `p` lives.
juce::RangedAudioParameter& param (PlosiveProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}
} // namespace

TEST (Parameters, AreTheSixInHostOrder)
{
    PlosiveProcessor p;
    const char* expected[] = { "bypass", "sens", "amount", "freq", "listen", "out" };
    const auto& params = p.getParameters();
    // An ASSERT, so the loop below indexes the list only when it holds exactly six.
    ASSERT_EQ (params.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, expected[i]);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
    }

    // A parameter has the id "bypass", yet the processor does not name it to the host as its
    // bypass parameter.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (Parameters, FloatRangesDefaultsAndLabels)
{
    // All values are plain ones. The skew of freq is log (0.5) / log ((150 - 60) / (300 - 60)),
    // about 0.7067, which puts 150 Hz at the middle of the normalised range.
    const FloatSpec specs[] = {
        { "sens", "Sensitivity", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%" },
        { "amount", "Amount", 0.0f, 100.0f, 1.0f, 1.0f, 70.0f, "%" },
        { "freq", "Frequency", 60.0f, 300.0f, 1.0f, 0.7066950798f, 150.0f, "Hz" },
        { "out", "Output", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB" },
    };

    PlosiveProcessor p;

    for (const auto& s : specs)
    {
        SCOPED_TRACE (s.id);
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (&param (p, s.id));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->getName (100), s.name);
        EXPECT_EQ (f->getLabel(), s.label);
        EXPECT_FLOAT_EQ (f->range.start, s.start);
        EXPECT_FLOAT_EQ (f->range.end, s.end);
        EXPECT_FLOAT_EQ (f->range.interval, s.interval);
        EXPECT_FLOAT_EQ (f->range.skew, s.skew);
        EXPECT_FALSE (f->range.symmetricSkew);
        EXPECT_FLOAT_EQ (f->get(), s.defaultValue);
        // The default comes back normalised, so 50 in 0 to 100 is 0.5 and has to be converted. The
        // cast reaches the public method of the base class, as AudioParameterFloat's override is
        // private.
        EXPECT_FLOAT_EQ (f->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (f)->getDefaultValue()), s.defaultValue);
        EXPECT_FLOAT_EQ (testsupport::plain (p, s.id), s.defaultValue);
    }
}

TEST (Parameters, ChoicesAndDefaults)
{
    const ChoiceSpec specs[] = { { "bypass", "Bypass", "Active", "Bypass" }, { "listen", "Listen", "Off", "On" } };
    PlosiveProcessor p;

    for (const auto& s : specs)
    {
        SCOPED_TRACE (s.id);
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (&param (p, s.id));
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getName (100), s.name);
        EXPECT_EQ (c->getLabel(), "");
        EXPECT_EQ (c->choices, juce::StringArray (s.first, s.second));
        EXPECT_EQ (c->getIndex(), 0);
        // With two choices the second index is the top of the normalised range.
        EXPECT_FLOAT_EQ (c->convertTo0to1 (1.0f), 1.0f);
        EXPECT_FLOAT_EQ (testsupport::plain (p, s.id), 0.0f);
    }
}

TEST (Parameters, FreqSkewPutsHundredFiftyAtTheMiddle)
{
    PlosiveProcessor p;
    auto& freq = param (p, "freq");
    // 150 Hz lies at 90 / 240 = 0.375 of the range, and 0.375 to the power 0.7067 is 0.5.
    EXPECT_NEAR (freq.convertTo0to1 (150.0f), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (freq.convertFrom0to1 (0.5f), 150.0f);
    EXPECT_FLOAT_EQ (freq.convertFrom0to1 (0.0f), 60.0f);
    EXPECT_FLOAT_EQ (freq.convertFrom0to1 (1.0f), 300.0f);
}

TEST (Parameters, PlainValuesSnapToTheStepAndClamp)
{
    struct Case { const char* id; float in; float expected; };
    // Steps count from the range's start: 5.06 dB is 290.6 steps of 0.1 above -24, rounds to 291
    // and gives 5.1.
    const Case cases[] = {
        { "freq", 149.6f, 150.0f }, { "freq", 500.0f, 300.0f }, { "freq", 10.0f, 60.0f },
        { "sens", 33.4f, 33.0f },   { "amount", 70.6f, 71.0f }, { "out", -3.04f, -3.0f },
        { "out", 5.06f, 5.1f },     { "out", 40.0f, 12.0f },    { "out", -99.0f, -24.0f },
    };

    PlosiveProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.in));
        auto& prm = param (p, c.id);
        // JUCE's convertTo0to1 snaps and clamps before it normalises, so 500 Hz arrives as 1.0.
        prm.setValueNotifyingHost (prm.convertTo0to1 (c.in));
        EXPECT_NEAR (testsupport::plain (p, c.id), c.expected, 1.0e-4f);
    }
}

TEST (Parameters, ValueToText)
{
    struct Case { const char* id; float plain; int maxLength; const char* text; };
    // maxLength cuts the finished text and does not round: 100 at length 2 reads "10".
    const Case cases[] = {
        { "sens", 50.0f, 100, "50" },       { "freq", 150.0f, 100, "150" },  { "amount", 70.0f, 100, "70" },
        { "out", 0.0f, 100, "0.0" },        { "out", -24.0f, 100, "-24.0" }, { "out", 5.1f, 100, "5.1" },
        { "bypass", 0.0f, 100, "Active" },  { "bypass", 1.0f, 100, "Bypass" }, { "listen", 1.0f, 100, "On" },
        { "listen", 0.0f, 100, "Off" },     { "out", -24.0f, 3, "-24" },      { "sens", 100.0f, 2, "10" },
    };

    PlosiveProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.plain));
        auto& prm = param (p, c.id);
        EXPECT_EQ (prm.getText (prm.convertTo0to1 (c.plain), c.maxLength), c.text);
    }
}

TEST (Parameters, TextToValue)
{
    struct Case { const char* id; const char* text; float plain; };
    // Units after a number are ignored. A text without a number counts as 0 and is then clamped,
    // so "abc" gives 60 for freq. Choice names must match in case too: "on" falls back to index 0.
    const Case cases[] = {
        { "freq", "150 Hz", 150.0f }, { "freq", "abc", 60.0f },   { "freq", "149.6", 150.0f },
        { "freq", "9000", 300.0f },   { "sens", "75%", 75.0f },   { "out", "-3.04 dB", -3.0f },
        { "out", "", 0.0f },          { "listen", "On", 1.0f },   { "listen", "on", 0.0f },
        { "listen", "Off", 0.0f },    { "bypass", "Bypass", 1.0f }, { "bypass", "yes", 0.0f },
    };

    PlosiveProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        auto& prm = param (p, c.id);
        EXPECT_NEAR (prm.convertFrom0to1 (prm.getValueForText (c.text)), c.plain, 1.0e-4f);
    }
}
