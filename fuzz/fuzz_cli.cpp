// Any command line (words separated by NUL or newline): it parses into a command or a
// one-line error, and the values it accepts lie inside the plug-in's ranges.
#include "Options.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::StringArray args;
    juce::String word;

    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0 || data[i] == '\n')
        {
            args.add (word);
            word.clear();
        }
        else
        {
            word += juce::String::charToString ((juce::juce_wchar) data[i]);
        }
    }

    args.add (word);
    const auto parsed = app::parseCommand (args, juce::File ("/tmp"));

    if (const auto* c = std::get_if<app::Command> (&parsed))
    {
        const auto inside = [] (const std::optional<float>& v, float lo, float hi) { return ! v || (*v >= lo && *v <= hi); };

        if (! inside (c->settings.sens, 0, 100) || ! inside (c->settings.amount, 0, 100) || ! inside (c->settings.freq, 60, 300)
            || ! inside (c->settings.out, -24, 12) || c->jobs < 0 || c->jobs > 256)
            std::abort();
    }
    else if (std::get<juce::String> (parsed).containsChar ('\n') || std::get<juce::String> (parsed).isEmpty())
    {
        std::abort(); // errors are one non-empty line
    }

    return 0;
}
