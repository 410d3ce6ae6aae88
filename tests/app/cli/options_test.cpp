// The command line taken apart: what parseCommand accepts and what it refuses, without
// running the program.
#include "app/cli/Options.h"
#include "Processor.h"

#include <gtest/gtest.h>

// One long command line mixes two inputs, options with values, a switch and a job count, so an
// option that takes one word too many or too few shifts everything behind it and fails a check
// below.
TEST (CommandLine, ParsesAValidCommand)
{
    // Serves only as the base for relative names: parseCommand is handed the folder, so the result
    // doesn't depend on where the tests are started, and nothing is written there.
    const auto cwd = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The value -3.5 starts with a dash and must still be read as the number for --out, not as an
    // option of its own.
    auto parsed = app::parseCommand ({ "process", "a.wav", "b.flac", "--out-dir", "done", "--sens", "65", "--freq", "120",
                                       "--out", "-3.5", "--listen", "--report", "r.json", "--jobs", "3" }, cwd);
    // The message after << is evaluated only when the check fails, that is, when the variant holds
    // the error text, so this std::get doesn't throw on a good parse.
    ASSERT_TRUE (std::holds_alternative<app::Command> (parsed)) << std::get<juce::String> (parsed);
    const auto& c = std::get<app::Command> (parsed);

    EXPECT_EQ (c.kind, app::Command::Kind::process);
    // Inputs stay as they were typed, while the output folder on the next line is resolved against
    // cwd.
    EXPECT_EQ (c.inputs, juce::StringArray ("a.wav", "b.flac"));
    EXPECT_EQ (c.outDir, cwd.getChildFile ("done"));
    // Settings are looked up by parameter id, without the dashes, and may be empty; an empty one
    // compares unequal to any number. 65, 120 and -3.5 are exact as floats, so plain equality is
    // enough.
    EXPECT_EQ (c.settings["sens"], 65.0f);
    EXPECT_EQ (c.settings["freq"], 120.0f);
    EXPECT_EQ (c.settings["out"], -3.5f);
    // A parameter not named on the command line stays empty instead of taking a default, so "not
    // given" can be told from "given the default value".
    EXPECT_FALSE (c.settings["amount"].has_value());
    // A switch takes no word after it: --listen becomes 1 and leaves --report to be read as the
    // next option.
    EXPECT_EQ (c.settings["listen"], 1.0f);
    EXPECT_FALSE (c.settings["bypass"].has_value());
    EXPECT_EQ (c.jobs, 3);
}

// What happens to outputs already there, standard input and output, and the program's own
// outputs: each option sets its own field and no other.
TEST (CommandLine, TakesTheOptionsForOutputsAlreadyThereAndForPipes)
{
    const auto cwd = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Returns the Command by value, so it outlives the parsed variant. A refused line makes
    // std::get throw, which fails the test without showing the parser's message.
    const auto parse = [&cwd] (const juce::StringArray& args) { return std::get<app::Command> (app::parseCommand (args, cwd)); };

    EXPECT_TRUE (parse ({ "process", "a.wav", "--overwrite" }).overwrite);
    EXPECT_TRUE (parse ({ "process", "a.wav", "-y" }).overwrite);
    EXPECT_FALSE (parse ({ "process", "a.wav", "-y" }).skipExisting);
    EXPECT_TRUE (parse ({ "process", "a.wav", "--skip-existing" }).skipExisting);
    EXPECT_FALSE (parse ({ "process", "a.wav", "--skip-existing" }).overwrite);
    EXPECT_TRUE (parse ({ "process", "a.wav", "--again" }).again);
    EXPECT_FALSE (parse ({ "process", "a.wav" }).overwrite || parse ({ "process", "a.wav" }).again);

    // A dash alone is a name for standard input, not an unknown option; after -o it means standard
    // output.
    const auto piped = parse ({ "process", "-", "-o", "-" });
    EXPECT_EQ (piped.inputs, juce::StringArray ("-"));
    EXPECT_TRUE (piped.toStdout);
    // Standard output is told by toStdout alone: output stays an empty File and doesn't become a
    // file called "-" in cwd.
    EXPECT_EQ (piped.output, juce::File());
    EXPECT_EQ (parse ({ "process", "-", "-o", "x.wav" }).output, cwd.getChildFile ("x.wav"));
}

// Each of the plug-in's parameters is an option that takes the processor's own range, ends
// included, and refuses a step beyond either end; a choice is a switch to its second state.
TEST (CommandLine, TakesEachParameterOverTheProcessorsOwnRange)
{
    const auto cwd = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Ranges are read from a real processor, so changing a parameter there changes what the
    // command line is expected to take.
    PlosiveProcessor processor;

    for (auto* base : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (p, nullptr);
        const auto& spec = parameters::spec (p->getParameterID().toRawUTF8());
        const auto& range = p->getNormalisableRange();
        // Builds "process WORDS a.wav". With the input last, a switch that wrongly took a value
        // would swallow a.wav and leave no input.
        const auto run = [&] (juce::StringArray words)
        {
            words.insert (0, "process");
            words.add ("a.wav");
            return app::parseCommand (words, cwd);
        };

        // A choice has no number to give. Its range runs from 0 to the last index, so with two
        // states the bare flag must set range.end, which is 1.
        if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        {
            const auto parsed = run ({ spec.flag });
            ASSERT_TRUE (std::holds_alternative<app::Command> (parsed)) << spec.flag;
            EXPECT_EQ (std::get<app::Command> (parsed).settings[spec.id], range.end) << spec.flag;
            continue;
        }

        // Each end goes to text and back before an exact comparison, so it must survive that trip
        // unchanged.
        for (const float inside : { range.start, range.end })
        {
            const auto parsed = run ({ spec.flag, juce::String (inside) });
            ASSERT_TRUE (std::holds_alternative<app::Command> (parsed)) << spec.flag << " " << inside;
            EXPECT_EQ (std::get<app::Command> (parsed).settings[spec.id], inside) << spec.flag;
        }

        // One interval past each end is the nearest value to refuse. This needs an interval above
        // zero: with zero, both values would be the ends themselves, which are accepted.
        for (const float outside : { range.start - range.interval, range.end + range.interval })
        {
            // For a range that starts at 0 the lower value is negative, so its leading dash must
            // still be read as a number to get the range message.
            const auto parsed = run ({ spec.flag, juce::String (outside) });
            ASSERT_TRUE (std::holds_alternative<juce::String> (parsed)) << spec.flag << " " << outside;
            EXPECT_TRUE (std::get<juce::String> (parsed).contains ("out of range")) << std::get<juce::String> (parsed);
        }
    }
}

TEST (CommandLine, TellsIntegerFromFloatDepthsAndTakesRemoveDc)
{
    const auto cwd = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Both 32 and 32f give a depth of 32, and only integer32 tells them apart. It stays false for
    // 16 and 24, although those are integer depths too.
    struct Case { const char* bits; int depth; bool integer32; };

    for (const auto& c : { Case { "16", 16, false }, Case { "24", 24, false }, Case { "32", 32, true }, Case { "32f", 32, false } })
    {
        const auto parsed = app::parseCommand ({ "process", "a.wav", "--bits", c.bits }, cwd);
        ASSERT_TRUE (std::holds_alternative<app::Command> (parsed)) << c.bits;
        EXPECT_EQ (std::get<app::Command> (parsed).bits, c.depth) << c.bits;
        EXPECT_EQ (std::get<app::Command> (parsed).integer32, c.integer32) << c.bits;
        EXPECT_FALSE (std::get<app::Command> (parsed).removeDc);
    }

    const auto parsed = app::parseCommand ({ "process", "a.wav", "--remove-dc" }, cwd);
    ASSERT_TRUE (std::holds_alternative<app::Command> (parsed));
    EXPECT_TRUE (std::get<app::Command> (parsed).removeDc);
}

TEST (CommandLine, EverythingAfterTwoDashesIsAnInput)
{
    const auto cwd = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Had the words after the dashes been read as options, --help would change the kind and --sens
    // 200 would be refused as out of range.
    auto parsed = app::parseCommand ({ "process", "--sens", "60", "--", "-take.wav", "--help", "--sens", "200" }, cwd);
    ASSERT_TRUE (std::holds_alternative<app::Command> (parsed)) << std::get<juce::String> (parsed);
    const auto& c = std::get<app::Command> (parsed);

    EXPECT_EQ (c.kind, app::Command::Kind::process);
    EXPECT_EQ (c.inputs, juce::StringArray ("-take.wav", "--help", "--sens", "200"));
    EXPECT_EQ (c.settings["sens"], 60.0f);

    // Before the dashes, an option is still an option.
    EXPECT_EQ (std::get<app::Command> (app::parseCommand ({ "process", "--help", "--", "a.wav" }, cwd)).kind, app::Command::Kind::help);
    // Without the two dashes, a file name that starts with a dash is taken for an option and
    // refused.
    EXPECT_EQ (std::get<juce::String> (app::parseCommand ({ "process", "-take.wav" }, cwd)), "unknown option '-take.wav'");
}

TEST (CommandLine, RefusesBadCommandLines)
{
    struct Case { juce::StringArray args; const char* message; };
    // Among the less obvious rows, "50x" must fail although it starts with a number, "nan" is
    // refused as not a number, and -o - conflicts with --out-dir just as a file name does.
    const Case cases[] = {
        { { "mix", "a.wav" }, "unknown command 'mix' (use process or demo)" },
        { {}, "no command given (use process or demo; --help for the whole text)" },
        { { "--version", "extra" }, "--version takes nothing after it, but was given 'extra'" },
        { { "version", "--sens", "50" }, "version takes nothing after it, but was given '--sens'" },
        { { "process" }, "no input files" },
        { { "process", "a.wav", "--freq", "500" }, "--freq 500 is out of range (60 to 300 Hz)" },
        { { "process", "a.wav", "--out", "-30" }, "--out -30 is out of range (-24 to 12 dB)" },
        { { "process", "a.wav", "--sens", "101" }, "--sens 101 is out of range (0 to 100 %)" },
        { { "process", "a.wav", "--amount", "lots" }, "--amount takes a number, not 'lots'" },
        { { "process", "a.wav", "--sens", "50x" }, "--sens takes a number, not '50x'" },
        { { "process", "a.wav", "--sens", "nan" }, "--sens takes a number, not 'nan'" },
        { { "process", "a.wav", "--sens" }, "--sens needs a value" },
        { { "process", "a.wav", "--bogus" }, "unknown option '--bogus'" },
        { { "process", "a.wav", "-o", "x.wav", "--out-dir", "d" }, "-o and --out-dir cannot be used together" },
        { { "process", "a.wav", "--report", "r.txt" }, "--report must end in .csv or .json" },
        { { "process", "a.wav", "--bits", "32i" }, "--bits takes 16, 24, 32 or 32f, not '32i'" },
        { { "process", "a.wav", "--bits" }, "--bits needs a value" },
        { { "process", "a.wav", "--analyze", "-o", "b.wav" }, "--analyze writes no audio: -o and --out-dir do not apply" },
        { { "process", "a.wav", "--jobs", "0" }, "--jobs takes a whole number from 1 to 256, not '0'" },
        { { "process", "a.wav", "--jobs", "2.5" }, "--jobs takes a whole number from 1 to 256, not '2.5'" },
        { { "process", "a.wav", "--plot", "p.jpg" }, "--plot writes PNG: name a .png file, or a folder for several inputs, not 'p.jpg'" },
        { { "process", "a.wav", "-o", "a.ogg" }, "-o must end in .wav, .aiff, .aifc or .flac (nothing lossy is written), not 'a.ogg'" },
        { { "demo", "a.wav" }, "demo takes no input files" },
        { { "process", "a.wav", "--overwrite", "--skip-existing" },
          "--overwrite and --skip-existing cannot be used together: replace outputs that are there, or pass over their inputs" },
        { { "process", "-" }, "standard input (-) has no name to write an output beside: give -o FILE, or -o - for standard output" },
        { { "process", "a.wav", "-o", "-", "--out-dir", "d" }, "-o and --out-dir cannot be used together" },
    };

    for (const auto& c : cases)
    {
        // None of the expected messages holds a full path, so the working folder used here doesn't
        // affect them.
        const auto parsed = app::parseCommand (c.args, juce::File::getCurrentWorkingDirectory());
        ASSERT_TRUE (std::holds_alternative<juce::String> (parsed)) << c.args.joinIntoString (" ");
        // The whole text is compared, so rewording a message or changing a range it quotes, such
        // as 60 to 300 Hz, means changing its row too.
        EXPECT_EQ (std::get<juce::String> (parsed), c.message);
    }
}
