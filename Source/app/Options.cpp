/*
 * Turns the command line into a Command, or into a message saying what is wrong with it.
 * parseCommand() takes the command from the first argument, walks the rest in order and then tests
 * what only the whole line can show. Numeric options share one table of ranges, and the first
 * error ends the parsing.
 */
#include "Options.h"

#include <cstdlib>

namespace app
{
namespace
{
struct Range
{
    const char* flag;
    float low, high;
    const char* unit;
};

constexpr Range kRanges[] = { { "--sens", 0.0f, 100.0f, "%" },
                              { "--amount", 0.0f, 100.0f, "%" },
                              { "--freq", 60.0f, 300.0f, "Hz" },
                              { "--out", -24.0f, 12.0f, "dB" } };

std::optional<float> parseNumber (const juce::String& text)
{
    const auto s = text.trim();

    if (s.isEmpty())
        return std::nullopt;

    char* end = nullptr;
    const float v = std::strtof (s.toRawUTF8(), &end);

    // The whole text has to be used up, so "50x" is refused; so are "inf" and "nan", which strtof
    // itself accepts.
    if (end == nullptr || *end != '\0' || ! std::isfinite (v))
        return std::nullopt;

    return v;
}

juce::String rangeText (const Range& r)
{
    return juce::String (r.low, 0) + " to " + juce::String (r.high, 0) + " " + r.unit;
}
} // namespace

juce::String usage()
{
    return "usage: dabrelle process IN... [-o OUT | --out-dir DIR] [--sens 0..100] [--amount 0..100]\n"
           "                        [--freq 60..300] [--out -24..12] [--listen] [--bypass] [--state FILE]\n"
           "                        [--bits 16|24|32f] [--report FILE.csv|FILE.json] [--plot FILE.png] [--jobs N]\n"
           "       dabrelle demo [--out-dir DIR]";
}

std::variant<Command, juce::String> parseCommand (const juce::StringArray& args, const juce::File& cwd)
{
    Command c;

    if (args.isEmpty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help")
        return c;

    if (args[0] == "process")
        c.kind = Command::Kind::process;
    else if (args[0] == "demo")
        c.kind = Command::Kind::demo;
    else
        return "unknown command '" + args[0] + "' (use process or demo)";

    const auto fileArg = [&] (const juce::String& s) { return cwd.getChildFile (s); };

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        const auto needsValue = [&] { return a + " needs a value"; };

        if (a == "--listen" || a == "--bypass")
        {
            (a == "--listen" ? c.settings.listen : c.settings.bypass) = true;
            continue;
        }

        if (const auto* range = std::find_if (std::begin (kRanges), std::end (kRanges), [&] (const Range& r) { return a == r.flag; });
            range != std::end (kRanges))
        {
            if (! hasValue)
                return needsValue();

            // Stepping i onto the value keeps the loop from reading it as an option, which is what
            // lets "--out -6" through.
            const auto v = parseNumber (args[++i]);

            if (! v)
                return a + " takes a number, not '" + args[i] + "'";

            if (*v < range->low || *v > range->high)
                return a + " " + args[i] + " is out of range (" + rangeText (*range) + ")";

            // Each flag of kRanges but the last is named in this chain; a flag added to the table
            // alone would be stored in out.
            auto& slot = a == "--sens" ? c.settings.sens : a == "--amount" ? c.settings.amount : a == "--freq" ? c.settings.freq : c.settings.out;
            slot = *v;
            continue;
        }

        if (a == "--bits")
        {
            if (! hasValue)
                return needsValue();

            const auto value = args[++i];

            if (value != "16" && value != "24" && value != "32f")
                return "--bits takes 16, 24 or 32f, not '" + value + "'";

            // getIntValue() stops at the first character that is no digit, so "32f" is stored as
            // 32.
            c.bits = value.getIntValue();
            continue;
        }

        if (a == "-o" || a == "--out-dir" || a == "--report" || a == "--plot" || a == "--state" || a == "--jobs")
        {
            // An empty path would resolve to cwd itself, so it counts as no value.
            if (! hasValue || args[i + 1].isEmpty())
                return needsValue();

            const auto value = args[++i];

            if (a == "-o")
                c.output = fileArg (value);
            else if (a == "--out-dir")
                c.outDir = fileArg (value);
            else if (a == "--report")
                c.report = fileArg (value);
            else if (a == "--plot")
                c.plot = fileArg (value);
            else if (a == "--state")
                c.settings.state = fileArg (value);
            else
            {
                const auto jobs = parseNumber (value);

                // The range is tested before the cast to int below, and floor() turns away
                // fractions: 2.5 becomes 2, differs and is refused.
                if (! jobs || *jobs < 1.0f || *jobs > 256.0f || *jobs != std::floor (*jobs))
                    return "--jobs takes a whole number from 1 to 256, not '" + value + "'";

                c.jobs = (int) *jobs;
            }

            continue;
        }

        // A lone "-" passes this test and is taken as an input name.
        if (a.startsWith ("-") && a != "-")
            return "unknown option '" + a + "'";

        if (c.kind == Command::Kind::demo)
            return "demo takes no input files";

        c.inputs.add (a);
    }

    // These tests wait for the end of the loop because the options may come in any order. An
    // option not given is still an empty juce::File.
    if (c.kind == Command::Kind::process)
    {
        if (c.inputs.isEmpty())
            return "no input files";

        if (c.output != juce::File() && c.outDir != juce::File())
            return "-o and --out-dir cannot be used together";
    }

    if (c.report != juce::File() && ! c.report.hasFileExtension ("csv;json"))
        return "--report must end in .csv or .json";

    return c;
}
} // namespace app
