// The renderer's command line: its options taken apart and checked, the usage, the help
// text and the version.
#include "app/cli/Options.h"
#include "Parameters.h"
#include "app/render/ChannelPlan.h"

#include <cstdlib>

namespace app
{
namespace
{
/** The order in which the usage and the help give the plug-in's settings: the numbers, then
    the switches. Every parameter has its place here. */
constexpr const char* kSettingsShown[] = { "sens", "amount", "freq", "out", "listen", "bypass" };

// Proves at compile time that kSettingsShown is a reordering of the parameter table. Each id must
// be known and new, and there must be as many as there are parameters: six different known ids
// against a kCount of six leave none out.
constexpr bool showsEachParameterOnce()
{
    // Indexed by what indexOf gives, not by the place in kSettingsShown; the braces start every
    // entry as false.
    bool shown[parameters::kCount] {};

    for (const auto* id : kSettingsShown)
    {
        const auto i = parameters::indexOf (id);

        // indexOf answers kCount for an id it does not know. That is tested first, because
        // shown[kCount] lies one past the array's end.
        if (i == parameters::kCount || shown[i])
            return false;

        shown[i] = true;
    }

    // The loop rules out strangers and repeats but not an omission; the count does that. A seventh
    // parameter without a place in the list would give 6 against 7, and the build stops.
    return std::size (kSettingsShown) == parameters::kCount;
}

// usage() and helpOfSettings() walk kSettingsShown up to parameters::kCount without a bounds check
// of their own, so they rely on this.
static_assert (showsEachParameterOnce(), "every parameter is an option of the renderer, given once");

// The setting at place `i` of the shown order, which is not its place in parameters::kAll. `i`
// must be below parameters::kCount.
const parameters::Spec& shown (size_t i)
{
    return parameters::spec (kSettingsShown[i]);
}

/** The parameter whose option is `flag`, or none. */
const parameters::Spec* parameterOf (const juce::String& flag)
{
    // The whole word must match, dashes and case included: --sens=50 is not --sens, and ends as an
    // unknown option.
    const auto* found = std::find_if (std::begin (parameters::kAll), std::end (parameters::kAll),
                                      [&] (const parameters::Spec& p) { return flag == p.flag; });
    // std::find_if gives the end of the table when nothing matches, which must not be
    // dereferenced, so it becomes a null pointer here.
    return found != std::end (parameters::kAll) ? found : nullptr;
}

// Tells a number from a switch. The parser, the usage and the help all ask this, so that an option
// documented with a value is also one that takes a value.
bool isNumber (const parameters::Spec& p)
{
    return p.kind == parameters::Kind::number;
}

// The number that the whole of `text` spells, spaces around it aside, or none. Text left over
// refuses it (50% stops at the %), and so does a result that is not finite: nan, inf, or 1e99,
// which overflows a float. Exponents are taken, so 1e2 is 100.
std::optional<float> parseNumber (const juce::String& text)
{
    const auto s = text.trim();

    // Without this an empty word would pass as 0: strtof converts nothing, returns 0 and leaves
    // `end` on the terminating zero, just as after a good number.
    if (s.isEmpty())
        return std::nullopt;

    char* end = nullptr;
    // `end` points into the text of `s`, so `s` has to stay alive and unchanged until the check
    // below.
    const float v = std::strtof (s.toRawUTF8(), &end);

    if (end == nullptr || *end != '\0' || ! std::isfinite (v))
        return std::nullopt;

    return v;
}

// The range in words and with its unit, for the out-of-range error; valueText gives the short form
// for the usage and the help.
juce::String rangeText (const parameters::Spec& p)
{
    return juce::String (p.low, 0) + " to " + juce::String (p.high, 0) + " " + p.unit;
}

/** What follows a number option's flag in the usage and the help (" 0..100"); nothing for a switch. */
juce::String valueText (const parameters::Spec& p)
{
    return isNumber (p) ? " " + juce::String (p.low, 0) + ".." + juce::String (p.high, 0) : juce::String();
}

/** An option as the usage gives it: [--sens 0..100], or [--listen]. */
juce::String usageOf (const parameters::Spec& p)
{
    return juce::String ("[") + p.flag + valueText (p) + "]";
}

/** The usage's options for the settings from `first` up to `end` in their shown order. */
juce::String usageOfSettings (size_t first, size_t end)
{
    // `end` itself is not included, so calls that share a boundary, as the two in usage() do, name
    // each setting once.
    juce::StringArray parts;

    for (size_t i = first; i < end; ++i)
        parts.add (usageOf (shown (i)));

    return parts.joinIntoString (" ");
}

/** The help's line of an option: its flag and value in one column, then what it does and
    its default. */
juce::String helpLineOf (const parameters::Spec& p)
{
    const auto head = p.flag + valueText (p);
    // A switch's default is stored as a number like any other; above 0.5 counts as on.
    const auto byDefault = isNumber (p) ? juce::String (p.defaultValue, 0) : juce::String (p.defaultValue > 0.5f ? "on" : "off");
    // Two spaces and 21 characters put the description at column 23, where the fixed lines of
    // help() have theirs. paddedRight does not shorten: a flag and value of 21 characters or more
    // would run straight into the description.
    return "  " + head.paddedRight (' ', 21) + p.flagHelp + " (default " + byDefault + ")\n";
}

// Each line ends in a newline, so help() can go on with its fixed text directly after the last
// setting.
juce::String helpOfSettings()
{
    juce::String text;

    for (size_t i = 0; i < parameters::kCount; ++i)
        text << helpLineOf (shown (i));

    return text;
}
} // namespace

juce::String usage()
{
    // The settings are split after the second to keep the lines short: sens and amount here, the
    // rest on the next line. There is no newline at the end, as help() adds its own.
    return "usage: dabrelle process IN... [-o OUT | --out-dir DIR] " + usageOfSettings (0, 2) + "\n"
           "                        " + usageOfSettings (2, parameters::kCount) + " [--state FILE]\n"
           "                        [--bits 16|24|32|32f] [--report FILE.csv|FILE.json] [--plot FILE.png|DIR] [--jobs N]\n"
           "                        [--channels LIST] [--split] [--stream N] [--cold-start] [--remove-dc] [--analyze]\n"
           "                        [--overwrite | -y | --skip-existing] [--again]\n"
           "       dabrelle demo [--out-dir DIR]";
}

juce::String help()
{
    // The settings' ranges and defaults come from the parameter table, but the limits of --bits,
    // --stream and --jobs are written out here and again in parseOption: change both together.
    return usage() + "\n\n"
           "Removes the low-frequency pops of p and b sounds from voice recordings with the engine of\n"
           "the VX Dabrelle plug-in. Outputs line up with their inputs sample for sample.\n"
           "\n"
           "Commands:\n"
           "  process IN...        process WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3 files, any audio\n"
           "                       file ffmpeg decodes (AAC, ALAC, W64, CAF, MOV, MKV, a video's sound),\n"
           "                       and every such file below a folder (a lossy input is written as\n"
           "                       24-bit WAV); - reads standard input, and a FIFO is read once as a\n"
           "                       stream; a\n"
           "                       stereo file is one linked voice, each channel of a file of 3 to 64\n"
           "                       channels a voice of its own\n"
           "  demo                 process the bundled demo clip into ./dabrelle-demo (or --out-dir)\n"
           "  --help, -h           this text; with process, the same\n"
           "  --version            the version\n"
           "  --                   ends the options: what follows are inputs, even names with a -\n"
           "\n"
           "Where the output goes (default: NAME_deplosived.EXT beside each input):\n"
           "  -o FILE              the output of a single input; .wav, .aiff, .aifc or .flac; -o -\n"
           "                       writes WAV to standard output (the summary goes to standard error)\n"
           "  --out-dir DIR        outputs under DIR, keeping the inputs' names and folders\n"
           "\n"
           "Outputs already there (default: none is replaced; a run that would replace one is\n"
           "refused before anything is written, exit 2, every such output named):\n"
           "  --overwrite, -y      replace them (a read-only one keeps its mode)\n"
           "  --skip-existing      pass over the inputs whose output is already there, and count\n"
           "                       them: a batch stopped half way resumes where it stopped\n"
           "\n"
           "This program's own outputs (a WAV or FLAC output records what made it: a WAV's INFO\n"
           "software entry, a line of its coding history where the input has a bext chunk, a FLAC\n"
           "comment; an input with that record is passed over, with a note):\n"
           "  --again              process such inputs all the same\n"
           "\n"
           "The plug-in's settings (defaults: the plug-in's):\n"
           + helpOfSettings() +
           "  --cold-start         start each file from silence, as the plug-in does on its first\n"
           "                       sample (default: as if it had been listening, so that a rumble\n"
           "                       or room tone there from the start is not taken for a pop)\n"
           "  --remove-dc          take each processed channel's DC offset out before processing\n"
           "                       (default off: the output equals the plug-in's)\n"
           "  --state FILE         a saved state of the plug-in, applied before the options above\n"
           "\n"
           "Output and reports:\n"
           "  --bits 16|24|32|32f  the output's depth; 32 is 32-bit integer (WAV only), 32f is\n"
           "                       32-bit float, which never clips (default: the input's; FLAC\n"
           "                       holds 16 and 24, AIFF up to 24)\n"
           "  --report FILE        one row per plosive, with each file's peak and clipped samples,\n"
           "                       the channels it was found on and whether a voice was around it,\n"
           "                       as CSV or JSON by FILE's ending\n"
           "  --plot FILE.png|DIR  the whole file in the activity screen's style; a name without\n"
           "                       .png is a folder, one PNG per input (needed for several inputs)\n"
           "  --jobs N             files processed in parallel, 1 to 256 (default: one per core)\n"
           "  --analyze            find and report only: write the report and plots, no audio\n"
           "\n"
           "Channels (default: a stereo file is one linked voice, each channel of a bigger file a\n"
           "voice of its own, an LFE channel passes through untouched):\n"
           "  --channels LIST      process only these channels, by number from 1 or by the speaker\n"
           "                       names of a WAV file's layout (3, or C, or L,R,C); the others\n"
           "                       pass through untouched and in line; a channel an input\n"
           "                       lacks, or one named twice, refuses the run (exit 2)\n"
           "  --split              each channel of a stereo file is a voice of its own: two hosts,\n"
           "                       or a boom and a lavalier, one on each side\n"
           "  --stream N           the audio stream to read of a file that holds several (a video,\n"
           "                       an MKV), from 1 as ffprobe lists them, 1 to 64 (default: 1)\n"
           "\n"
           "Exit codes:\n"
           "  0  every output written, nothing to report\n"
           "  1  a file could not be processed (the others are still written)\n"
           "  2  a bad command line or state file, or an output already there; nothing was processed\n"
           "  3  every output written, but an output clipped (use --out or --bits 32f) or an input\n"
           "     ended before its header said (the output holds what was there)\n"
           "  130  interrupted; no partial output is left behind\n";
}

juce::String versionText()
{
    return juce::String ("dabrelle ") + DABRELLE_VERSION;
}

namespace
{
/** The option at `args[i]`, with its value if it takes one (`i` is left on the value). An
    error, or empty when the option is known and its value good. */
juce::String parseOption (const juce::StringArray& args, int& i, const juce::File& cwd, Command& c)
{
    // `a` stays on the flag while `i` moves to the value, which is why the errors below can name
    // the flag with `a` and the value with args[i].
    const auto& a = args[i];
    // Whether a word follows, whatever it looks like: a value may itself start with a dash, such
    // as -3 or the - of -o.
    const bool hasValue = i + 1 < args.size();
    const auto needsValue = a + " needs a value";

    // The chain below picks the member to set, and --remove-dc is what is left when no other name
    // fits. A switch added to this condition needs its own arm there, or it would set removeDc.
    if (a == "--analyze" || a == "--split" || a == "--cold-start" || a == "--remove-dc" || a == "--again")
    {
        (a == "--analyze" ? c.analyze : a == "--split" ? c.split : a == "--cold-start" ? c.coldStart
         : a == "--again" ? c.again : c.removeDc) = true;
        return {};
    }

    // -y as ffmpeg spells it.
    if (a == "--overwrite" || a == "-y" || a == "--skip-existing")
    {
        (a == "--skip-existing" ? c.skipExisting : c.overwrite) = true;
        return {};
    }

    if (a == "--channels")
    {
        if (! hasValue)
            return needsValue;

        c.channels = args[++i];

        // Only the form of the list is checked here, as no input has been opened yet; planJobs
        // holds it against each input's channels with checkChannels.
        if (! isChannelList (c.channels))
            return "--channels takes channel numbers from 1 or speaker names separated by commas (3 or C,L,R), not '"
                   + c.channels + "'";

        return {};
    }

    // The plug-in's settings have no branches of their own: an entry in the parameter table makes
    // the option, with its kind, range and name in the settings.
    if (const auto* parameter = parameterOf (a))
    {
        if (! isNumber (*parameter))
        {
            // A switch takes no word after it, so `i` stays on the flag and the next word is read
            // as an option or an input.
            c.settings[parameter->id] = 1.0f;
            return {};
        }

        if (! hasValue)
            return needsValue;

        const auto v = parseNumber (args[++i]);

        if (! v)
            return a + " takes a number, not '" + args[i] + "'";

        // Both ends are allowed, and a value outside is refused, not clamped: for 0..100, 100
        // passes and 100.5 is an error.
        if (*v < parameter->low || *v > parameter->high)
            return a + " " + args[i] + " is out of range (" + rangeText (*parameter) + ")";

        c.settings[parameter->id] = *v;
        return {};
    }

    if (a == "--bits")
    {
        if (! hasValue)
            return needsValue;

        const auto value = args[++i];

        if (value != "16" && value != "24" && value != "32" && value != "32f")
            return "--bits takes 16, 24, 32 or 32f, not '" + value + "'";

        // getIntValue reads the leading digits, so 32 and 32f both give 32, and integer32 tells
        // them apart. It is assigned each time, so a later --bits 16 also clears what an earlier
        // --bits 32 set.
        c.bits = value.getIntValue();
        c.integer32 = value == "32";
        return {};
    }

    // Each flag with the member of `c` it fills. The paths are taken from `cwd`, and an absolute
    // one stands as it is.
    const std::pair<const char*, juce::File*> files[] = { { "-o", &c.output },       { "--out-dir", &c.outDir },
                                                          { "--report", &c.report }, { "--plot", &c.plot },
                                                          { "--state", &c.settings.state } };

    for (const auto& [flag, file] : files)
    {
        if (a != flag)
            continue;

        // An empty word, such as an unset shell variable in quotes, is refused because
        // getChildFile would turn it into the working folder itself.
        if (! hasValue || args[i + 1].isEmpty())
            return needsValue;

        // The dash means a stream for -o alone; for the other flags it is a file name. c.output is
        // left as it was, so whoever asks for an -o must look at toStdout too.
        if (file == &c.output && args[i + 1] == "-")
        {
            ++i;
            c.toStdout = true;
            return {};
        }

        *file = cwd.getChildFile (args[++i]);
        return {};
    }

    if (a == "--stream")
    {
        if (! hasValue || args[i + 1].isEmpty())
            return needsValue;

        const auto value = args[++i];
        const auto stream = parseNumber (value);

        // An empty result is tested first, as the other tests read its value. The last one refuses
        // fractions: floor makes 2 of 2.5, which is less, while 2 stays 2.
        if (! stream || *stream < 1.0f || *stream > 64.0f || std::floor (*stream) < *stream)
            return "--stream takes a whole number from 1 to 64, not '" + value + "'";

        // Exact, since the value is whole and within 1 to 64. A stream of 0 cannot come from here:
        // it stands for an option not given.
        c.stream = (int) *stream;
        return {};
    }

    if (a == "--jobs")
    {
        if (! hasValue || args[i + 1].isEmpty())
            return needsValue;

        const auto value = args[++i];
        const auto jobs = parseNumber (value);

        // 0 is refused though Command uses it: there it means that no number was given and the
        // cores decide.
        if (! jobs || *jobs < 1.0f || *jobs > 256.0f || std::floor (*jobs) < *jobs)
            return "--jobs takes a whole number from 1 to 256, not '" + value + "'";

        c.jobs = (int) *jobs;
        return {};
    }

    return "unknown option '" + a + "'";
}

/** What the options say together, once all are read. An error, or empty. */
juce::String checkTogether (const Command& c)
{
    // These rules are for process alone; demo has no inputs to check, but the checks of file
    // endings further down hold for it as well.
    if (c.kind == Command::Kind::process)
    {
        if (c.inputs.isEmpty())
            return "no input files";

        // An empty juce::File marks an option that was not given, and -o counts in either form, a
        // file or standard output.
        const bool output = c.output != juce::File() || c.toStdout;

        if (output && c.outDir != juce::File())
            return "-o and --out-dir cannot be used together";

        if (c.analyze && (output || c.outDir != juce::File()))
            return "--analyze writes no audio: -o and --out-dir do not apply";

        // --out-dir does not lift this, because outputs there are named after their inputs too. An
        // analysis writes no audio, so it needs no name.
        if (c.inputs.contains ("-") && ! output && ! c.analyze)
            return "standard input (-) has no name to write an output beside: give -o FILE, or -o - for standard output";

        if (c.overwrite && c.skipExisting)
            return "--overwrite and --skip-existing cannot be used together: replace outputs that are there, or pass over their inputs";
    }

    // The first test lets a missing --report through, as an empty file has no ending. Upper and
    // lower case are alike to hasFileExtension, so .CSV passes.
    if (c.report != juce::File() && ! c.report.hasFileExtension ("csv;json"))
        return "--report must end in .csv or .json";

    if (c.output != juce::File() && ! c.output.hasFileExtension ("wav;aif;aiff;aifc;flac"))
        return "-o must end in .wav, .aiff, .aifc or .flac (nothing lossy is written), not '" + c.output.getFileName() + "'";

    // A plot is a PNG file; a name without an ending is a folder of them.
    if (c.plot != juce::File() && c.plot.getFileExtension().isNotEmpty() && ! c.plot.hasFileExtension ("png") && ! c.plot.isDirectory())
        return "--plot writes PNG: name a .png file, or a folder for several inputs, not '" + c.plot.getFileName() + "'";

    return {};
}
} // namespace

std::variant<Command, juce::String> parseCommand (const juce::StringArray& args, const juce::File& cwd)
{
    // The kind starts as help, so each early `return c` before a kind is set asks for the help
    // text.
    Command c;

    // Everything after "--" is an input, even a name that starts with "-".
    const int optionsEnd = args.contains ("--") ? args.indexOf ("--") : args.size();

    // Looked for before anything else is judged, so help is given even when the rest is wrong:
    // process --bits 9 --help prints the help, not an error.
    for (int i = 0; i < optionsEnd; ++i)
        if (args[i] == "-h" || args[i] == "--help")
            return c;

    // Without a command there is nothing to run: a usage error, as a script would want to know.
    if (args.isEmpty())
        return juce::String ("no command given (use process or demo; --help for the whole text)");

    // Only as the first word: in process help it is an input of that name.
    if (args[0] == "help")
        return c;

    if (args[0] == "--version" || args[0] == "version")
    {
        if (args.size() > 1)
            return args[0] + " takes nothing after it, but was given '" + args[1] + "'";

        c.kind = Command::Kind::version;
        return c;
    }

    if (args[0] == "process")
        c.kind = Command::Kind::process;
    else if (args[0] == "demo")
        c.kind = Command::Kind::demo;
    else
        return "unknown command '" + args[0] + "' (use process or demo)";

    // Options and inputs may be mixed in any order; parseOption moves `i` on over the values it
    // takes.
    for (int i = 1; i < args.size(); ++i)
    {
        // Only the first -- is dropped. In process -- -a.wav -- the inputs are -a.wav and a file
        // named --. Without a --, optionsEnd is the number of words and is never met.
        if (i == optionsEnd)
            continue;

        // A lone - is an input, standard input, and not an option.
        const bool option = i < optionsEnd && args[i].startsWith ("-") && args[i] != "-";

        if (option)
        {
            if (const auto error = parseOption (args, i, cwd, c); error.isNotEmpty())
                return error;

            continue;
        }

        if (c.kind == Command::Kind::demo)
            return "demo takes no input files";

        // Kept as typed, for messages and for spotting the -; planJobs resolves it against the
        // working folder.
        c.inputs.add (args[i]);
    }

    // Only once every word is read, so that the order of the options makes no difference:
    // --analyze before -o and after it are refused alike.
    if (const auto error = checkTogether (c); error.isNotEmpty())
        return error;

    return c;
}
} // namespace app
