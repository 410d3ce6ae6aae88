// Any command line (words separated by NUL or newline): it parses into a command or a
// one-line error, and the values it accepts lie inside the plug-in's ranges.
#include "app/cli/Options.h"
#include "Parameters.h"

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
        // Every setting the parser lets through is inside its parameter's range.
        for (size_t i = 0; i < parameters::kCount; ++i)
            if (const auto& v = c->settings.values[i]; v && (*v < parameters::kAll[i].low || *v > parameters::kAll[i].high))
                std::abort();

        if (c->jobs < 0 || c->jobs > 256)
            std::abort();
    }
    else if (std::get<juce::String> (parsed).containsChar ('\n') || std::get<juce::String> (parsed).isEmpty())
    {
        std::abort(); // errors are one non-empty line
    }

    return 0;
}
