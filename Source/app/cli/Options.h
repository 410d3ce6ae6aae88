#pragma once

#include "app/render/Settings.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

namespace app
{
struct Command
{
    enum class Kind { process, demo, help, version };

    Kind kind = Kind::help;
    juce::StringArray inputs;   // files or folders, as given; - is standard input
    juce::File output;          // -o: one input's output file
    bool toStdout = false;      // -o -: the output goes to standard output, as WAV
    juce::File outDir;          // --out-dir
    juce::File report;          // --report FILE.csv or FILE.json
    juce::File plot;            // --plot FILE.png (a folder when there are several inputs)
    int jobs = 0;               // 0: the number of cores
    int bits = 0;               // --bits: 16, 24 or 32 (32-bit float, or integer with integer32); 0: the input's depth
    bool integer32 = false;     // --bits 32: 32-bit integer, not float
    bool analyze = false;       // --analyze: reports and plots only, no audio written
    juce::String channels;      // --channels LIST: the channels to process (default: all but an LFE)
    bool split = false;         // --split: each channel of a stereo file is a voice of its own
    bool coldStart = false;     // --cold-start: the engine starts from silence, as the plug-in on its first sample
    bool removeDc = false;      // --remove-dc: each processed channel's DC offset is taken out before the engine
    int stream = 0;             // --stream N: the audio stream read of a file with several, from 1; 0: the first
    bool overwrite = false;     // --overwrite, -y: outputs already there are replaced
    bool skipExisting = false;  // --skip-existing: inputs whose output is already there are passed over
    bool again = false;         // --again: inputs that this program's record says it made are processed too
    Settings settings;
};

/** The command line's words after the program name, taken apart; a string is the one-line
    error for a command line that cannot be run. */
std::variant<Command, juce::String> parseCommand (const juce::StringArray& args, const juce::File& workingDirectory);

/** How to call the program. */
juce::String usage();

/** Every command and option with its range and default, and the exit codes. */
juce::String help();

/** "dabrelle " and the product's version, the one the plug-in reports. */
juce::String versionText();
} // namespace app
