// The LV2 bundle's turtle: the plug-in, its ports and its UI, as hosts read them.
#include "lv2/Lv2Turtle.h"

#include "lv2/Lv2Ports.h"

namespace lv2turtle
{
namespace
{
// Builds the turtle text of an LV2 bundle by joining strings, taking what it can from the live
// processor and the port table. `writeBundle` is the way in: it has `manifest`, `dsp` and `ui`
// each make a whole document, then saves the three. `dsp` does most of the work, and the helpers
// in the unnamed namespace each give it a fragment. Port fragments end in a comma, which `dsp`
// relies on when it closes the list. Each document starts with these prefixes, so a prefixed name
// used further down needs its line here.
const char* const kPrefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                              "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                              "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

/** A number as a turtle decimal: always with a point, never in exponent form. */
juce::String decimal (float v)
{
    // Three decimals at most: 0.0004 comes out as 0.0, so a finer limit or default would be lost
    // here.
    auto text = juce::String (v, 3);

    // Trailing zeros go, but one digit stays after the point: "0.500" becomes "0.5" and
    // "20000.000" becomes "20000.0".
    while (text.endsWithChar ('0') && text.fromLastOccurrenceOf (".", false, false).length() > 1)
        text = text.dropLastCharacters (1);

    // A small negative value rounds to "-0.000", which the loop shortens to "-0.0"; its sign is
    // dropped.
    return text == "-0.0" ? juce::String ("0.0") : text;
}

/** A string literal, its quotes and backslashes escaped. */
juce::String quoted (const juce::String& s)
{
    // Backslashes are doubled first. The other way round, the backslash put before a quote would
    // itself be doubled and the quote would end the literal early.
    return "\"" + s.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The one place the UI's URI is formed: the manifest, the plug-in's `ui:ui` line and the UI's own
// description must all name the same one.
juce::String uiUri (const Plugin& plugin) { return plugin.uri + ":UI"; }

// The turtle unit for a parameter's label, matched exactly and with its case; empty for other
// labels, and `controlPort` then writes no unit.
juce::String unitOf (const juce::String& label)
{
    if (label == "%")
        return "units:pc";
    if (label == "Hz")
        return "units:hz";
    if (label == "dB")
        return "units:db";
    return {};
}

// The stereo inputs, then the stereo outputs: indices 0 and 1 are `audio_in_1` and `audio_in_2`, 2
// and 3 are `audio_out_1` and `audio_out_2`. Their groups, `#input` and `#output`, are defined at
// the top of `dsp`.
juce::String audioPorts()
{
    juce::String t;

    for (const bool input : { true, false })
    {
        for (int c = 0; c < lv2port::kNumAudio; ++c)
        {
            const auto index = (input ? lv2port::kAudioIn : lv2port::kAudioOut) + (uint32_t) c;
            const auto n = juce::String (c + 1);
            t << "    [\n"
              << "        a lv2:AudioPort , lv2:" << (input ? "InputPort" : "OutputPort") << " ;\n"
              << "        lv2:index " << (int) index << " ;\n"
              << "        lv2:symbol \"audio_" << (input ? "in_" : "out_") << n << "\" ;\n"
              << "        lv2:name \"Audio " << (input ? "In " : "Out ") << n << "\" ;\n"
              << "        pg:group <" << "#" << (input ? "input" : "output") << "> ;\n"
              << "        lv2:designation pg:" << (c == 0 ? "left" : "right") << " ;\n"
              << "    ] ,\n";
        }
    }

    return t;
}

// One parameter as a control input. `i` is its place in the processor's list, and its port index
// is that plus `kFirstParameter`: parameter 0 is port 9.
juce::String controlPort (int i, const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    // JUCE gives the default normalised to 0..1, while the port carries real units as its minimum
    // and maximum do, so it is converted through the range.
    const float def = p.convertFrom0to1 (p.getDefaultValue());

    juce::String t;
    t << "    [\n"
      << "        a lv2:InputPort , lv2:ControlPort ;\n"
      << "        lv2:index " << (int) (lv2port::kFirstParameter + (uint32_t) i) << " ;\n"
      << "        lv2:symbol " << quoted (p.getParameterID()) << " ;\n"
      << "        lv2:name " << quoted (p.getName (64)) << " ;\n"
      << "        lv2:default " << decimal (def) << " ;\n"
      << "        lv2:minimum " << decimal (range.start) << " ;\n"
      << "        lv2:maximum " << decimal (range.end) << " ;\n";

    // A choice's value is the index of its label, so the scale points run 0.0, 1.0 and so on in
    // the order of `choices`.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        // A two-way choice is a switch; its labels name the two positions.
        t << "        lv2:portProperty lv2:integer , lv2:enumeration" << (choice->choices.size() == 2 ? " , lv2:toggled" : "") << " ;\n";

        for (int c = 0; c < choice->choices.size(); ++c)
            t << "        lv2:scalePoint [ rdfs:label " << quoted (choice->choices[c]) << " ; rdf:value " << decimal ((float) c)
              << " ] ;\n";
    }
    else
    {
        juce::StringArray properties;

        // True only for an interval of exactly 1, that is, a parameter that moves in whole steps.
        // Continuous ones and other step sizes are left without the property.
        if (! (range.interval < 1.0f || range.interval > 1.0f))
            properties.add ("lv2:integer");

        // A split frequency is heard on a logarithmic scale.
        if (unitOf (p.getLabel()) == "units:hz" && range.start > 0.0f)
            properties.add ("pprop:logarithmic");

        if (! properties.isEmpty())
            t << "        lv2:portProperty " << properties.joinIntoString (" , ") << " ;\n";

        // Units are written for parameters that are not choices; a choice is described by its
        // scale points alone.
        if (const auto unit = unitOf (p.getLabel()); unit.isNotEmpty())
            t << "        units:unit " << unit << " ;\n";
    }

    return t << "    ] ,\n";
}

/** A port's opening lines: its kinds, index, symbol and name. */
juce::String portHead (const char* kinds, uint32_t index, const char* symbol, const char* name)
{
    // The port's bracket is left open: the caller adds the port's own properties and then the
    // closing "] ,". Symbol and name go in unescaped, so they must hold no quotes or backslashes.
    juce::String t;
    return t << "    [\n"
             << "        a " << kinds << " ;\n"
             << "        lv2:index " << (int) index << " ;\n"
             << "        lv2:symbol \"" << symbol << "\" ;\n"
             << "        lv2:name \"" << name << "\" ;\n";
}

/** The ports hosts drive by designation: optional events, latency, free-wheeling, enable. */
juce::String hostPorts()
{
    // The two event ports and the latency output differ too much to share a loop; the two switches
    // after them differ only in the tuple's fields.
    juce::String t;
    t << portHead ("lv2:InputPort , atom:AtomPort", lv2port::kEventsIn, "events_in", "Events In")
      << "        atom:bufferType atom:Sequence ;\n"
      << "        lv2:portProperty lv2:connectionOptional ;\n"
      << "    ] ,\n"
      << portHead ("lv2:OutputPort , atom:AtomPort", lv2port::kEventsOut, "events_out", "Events Out")
      << "        atom:bufferType atom:Sequence ;\n"
      << "        lv2:portProperty lv2:connectionOptional ;\n"
      << "    ] ,\n"
      << portHead ("lv2:OutputPort , lv2:ControlPort", lv2port::kLatency, "latency", "Latency")
      << "        lv2:designation lv2:latency ;\n"
      << "        lv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
      << "        units:unit units:frame ;\n"
      << "    ] ,\n";

    // The defaults are the normal state: not free-wheeling, and enabled, since 0 on the enabled
    // port bypasses. The tuples must keep identical element types, or the braced list no longer
    // compiles.
    for (const auto& [index, symbol, name, designation, byDefault] :
         { std::make_tuple (lv2port::kFreeWheeling, "freeWheeling", "Free Wheeling", "lv2:freeWheeling", "0.0"),
           std::make_tuple (lv2port::kEnabled, "enabled", "Enabled", "lv2:enabled", "1.0") })
    {
        t << portHead ("lv2:InputPort , lv2:ControlPort", index, symbol, name)
          << "        lv2:designation " << designation << " ;\n"
          << "        lv2:default " << byDefault << " ;\n"
          << "        lv2:minimum 0.0 ;\n"
          << "        lv2:maximum 1.0 ;\n"
          << "        lv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
          << "    ] ,\n";
    }

    return t;
}

// A part of the version counted from its end: of "1.4.2", 2 gives 4 and 1 gives 2. A part that is
// not there reads as an empty string and so gives 0.
juce::String versionPart (const juce::String& version, int fromBack)
{
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    return juce::String (parts[parts.size() - fromBack].getIntValue());
}
} // namespace

// The short file a host reads first: it names the plug-in and its UI, both in the same binary, and
// points to the other two files. The binary's name goes between angle brackets, so it must arrive
// already escaped as a URI.
juce::String manifest (const Plugin& plugin)
{
    juce::String t (kPrefixes);
    return t << "<" << plugin.uri << ">\n"
           << "    a lv2:Plugin ;\n"
           << "    lv2:binary <" << plugin.binary << "> ;\n"
           << "    rdfs:seeAlso <dsp.ttl> .\n\n"
           << "<" << uiUri (plugin) << ">\n"
           << "    a ui:X11UI ;\n"
           << "    lv2:binary <" << plugin.binary << "> ;\n"
           << "    rdfs:seeAlso <ui.ttl> .\n";
}

// The plug-in's full description. The port list has to stay the last statement, because the end of
// the text is cut to turn the last port's comma into the closing point.
juce::String dsp (const Plugin& plugin, juce::AudioProcessor& processor)
{
    juce::String t (kPrefixes);
    t << "<#input>\n    a pg:InputGroup , pg:StereoGroup ;\n    lv2:symbol \"input\" ;\n    rdfs:label \"Input\" .\n\n"
      << "<#output>\n    a pg:OutputGroup , pg:StereoGroup ;\n    lv2:symbol \"output\" ;\n    rdfs:label \"Output\" .\n\n"
      << "<" << plugin.uri << ">\n"
      // A dynamics processor, as a de-esser is: lilv gives hosts the first class it knows
      // besides lv2:Plugin, so without one they file the plug-in under doap:Project's label
      // ("Prijekt" with Debian's schemas). lv2_validate wants doap:Project, the domain of the
      // doap:release below.
      << "    a lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n"
      << "    doap:name " << quoted (plugin.name) << " ;\n"
      << "    rdfs:comment " << quoted (plugin.description) << " ;\n"
      << "    lv2:minorVersion " << versionPart (plugin.version, 2) << " ;\n"
      << "    lv2:microVersion " << versionPart (plugin.version, 1) << " ;\n"
      << "    doap:maintainer [\n"
      << "        a foaf:Person ;\n"
      << "        foaf:name " << quoted (plugin.maker) << " ;\n"
      << "        foaf:homepage <" << plugin.website << "> ;\n"
      << "        foaf:mbox <" << plugin.email << "> ;\n"
      << "    ] ;\n"
      << "    doap:release [\n"
      << "        a doap:Version ;\n"
      << "        doap:revision " << quoted (plugin.version) << " ;\n"
      << "    ] ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength ;\n"
      << "    lv2:extensionData state:interface ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength ;\n"
      << "    ui:ui <" << uiUri (plugin) << "> ;\n"
      << "    pg:mainInput <#input> ;\n"
      << "    pg:mainOutput <#output> ;\n"
      << "    lv2:port\n"
      << audioPorts() << hostPorts();

    const auto& params = processor.getParameters();
    // The port count is fixed at compile time while the parameters are counted here. Only debug
    // builds stop on a difference; the loop below goes by the fixed count.
    jassert (params.size() == lv2port::kNumParameters);

    for (int i = 0; i < lv2port::kNumParameters; ++i)
        if (auto* p = dynamic_cast<const juce::RangedAudioParameter*> (params[i]))
            t << controlPort (i, *p);

    // The last port closes the list.
    return t.trimEnd().dropLastCharacters (1).trimEnd() + " .\n";
}

// A host must offer every required feature to open the UI: idle calls, a parent window and access
// to the instance. The last is written as a full URI because `kPrefixes` has no prefix for it.
juce::String ui (const Plugin& plugin)
{
    juce::String t (kPrefixes);
    return t << "<" << uiUri (plugin) << ">\n"
           << "    lv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
           << "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
           << "    lv2:extensionData ui:idleInterface , ui:resize .\n";
}

juce::Result writeBundle (const Plugin& plugin, juce::AudioProcessor& processor, const juce::File& bundle)
{
    // All three texts are complete before the first file is touched. The names must match the
    // `rdfs:seeAlso` lines in `manifest`.
    const std::pair<const char*, juce::String> files[] = {
        { "manifest.ttl", manifest (plugin) },
        { "dsp.ttl", dsp (plugin, processor) },
        { "ui.ttl", ui (plugin) },
    };

    // Written as UTF-8 without a byte order mark, with plain line feeds. It stops at the first
    // failure, and files already written stay.
    for (const auto& [name, text] : files)
        if (! bundle.getChildFile (name).replaceWithText (text, false, false, "\n"))
            return juce::Result::fail ("cannot write " + bundle.getChildFile (name).getFullPathName());

    return juce::Result::ok();
}
} // namespace lv2turtle
