// The LV2 description written from the processor: a control port per parameter, in the
// ports' order, with the parameter's id as its symbol and its range, default and kind.
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Turtle.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The description of the port with this index, from its opening bracket to its closing one
    (a port's brackets are the ones at the start of an indented line). */
juce::String portBlock (const juce::String& dsp, uint32_t index)
{
    const auto at = dsp.indexOf ("lv2:index " + juce::String ((int) index) + " ;");
    const auto start = dsp.substring (0, at).lastIndexOf ("\n    [");
    return at < 0 ? juce::String() : dsp.substring (start, dsp.indexOf (at, "\n    ]"));
}

TEST (Lv2Turtle, EachParameterIsAControlPortInHostOrder)
{
    const auto processor = testsupport::makeProcessor();
    lv2turtle::Plugin plugin;
    plugin.uri = "https://example.org/p";
    plugin.version = "1.2.3";
    const auto dsp = lv2turtle::dsp (plugin, *processor);

    struct Case
    {
        const char* symbol;
        const char* name;
        const char* lines;
    };

    const Case cases[] = {
        { "bypass", "Bypass", "lv2:default 0.0 ;|lv2:maximum 1.0 ;|lv2:toggled|rdfs:label \"Bypass\" ; rdf:value 1.0" },
        { "sens", "Sensitivity", "lv2:default 50.0 ;|lv2:minimum 0.0 ;|lv2:maximum 100.0 ;|units:pc" },
        { "amount", "Amount", "lv2:default 70.0 ;|lv2:maximum 100.0 ;|units:pc" },
        { "freq", "Frequency", "lv2:default 150.0 ;|lv2:minimum 60.0 ;|lv2:maximum 300.0 ;|pprop:logarithmic|units:hz" },
        { "listen", "Listen", "lv2:toggled|rdfs:label \"On\" ; rdf:value 1.0" },
        { "out", "Output", "lv2:default 0.0 ;|lv2:minimum -24.0 ;|lv2:maximum 12.0 ;|units:db" },
    };

    for (int i = 0; i < lv2port::kNumParameters; ++i)
    {
        const auto& c = cases[i];
        const auto block = portBlock (dsp, lv2port::kFirstParameter + (uint32_t) i);
        EXPECT_TRUE (block.contains ("a lv2:InputPort , lv2:ControlPort ;")) << c.symbol;
        EXPECT_TRUE (block.contains ("lv2:symbol \"" + juce::String (c.symbol) + "\" ;")) << block;
        EXPECT_TRUE (block.contains ("lv2:name \"" + juce::String (c.name) + "\" ;")) << block;

        for (const auto& line : juce::StringArray::fromTokens (c.lines, "|", ""))
            EXPECT_TRUE (block.contains (line)) << c.symbol << " lacks " << line << "\n" << block;
    }

    EXPECT_TRUE (portBlock (dsp, lv2port::kLatency).contains ("lv2:reportsLatency"));
    EXPECT_TRUE (portBlock (dsp, lv2port::kEnabled).contains ("lv2:designation lv2:enabled ;"));
    EXPECT_TRUE (portBlock (dsp, lv2port::kEnabled).contains ("lv2:default 1.0 ;"));
    EXPECT_TRUE (dsp.contains ("lv2:minorVersion 2 ;") && dsp.contains ("lv2:microVersion 3 ;"));
    EXPECT_FALSE (dsp.contains ("lv2:requiredFeature"));
}

TEST (Lv2Turtle, ThePluginIsOfAClassHostsSortBy)
{
    const auto processor = testsupport::makeProcessor();
    lv2turtle::Plugin plugin;
    plugin.uri = "https://example.org/p";
    plugin.version = "1.2.3";
    const auto dsp = lv2turtle::dsp (plugin, *processor);

    EXPECT_TRUE (dsp.contains ("<https://example.org/p>\n    a lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n")) << dsp;
}
} // namespace
