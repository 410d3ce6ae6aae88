// A run's plan, in process: the outputs and plots its inputs get, what a folder scan passes
// over, the command lines refused before anything is written, and the folders a run makes.
#include "app/AppFixture.h"
#include "app/cli/Planning.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
using appfixture::TempDir;

/** Files with a few bytes in them, their folders made, below `root`. */
void touch (const juce::File& root, std::initializer_list<const char*> names)
{
    for (const auto* name : names)
    {
        const auto file = root.getChildFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithText ("x")) << name;
    }
}

app::Command process (const juce::StringArray& inputs, const juce::File& outDir = {})
{
    app::Command c;
    c.kind = app::Command::Kind::process;
    c.inputs = inputs;
    c.outDir = outDir;
    return c;
}

/** The plan for `c`, or an empty one and a failure when it is refused. */
app::Plan plan (const app::Command& c, const juce::File& cwd)
{
    auto planned = app::planJobs (c, cwd);

    if (const auto* error = std::get_if<juce::String> (&planned))
    {
        ADD_FAILURE() << "refused: " << *error;
        return {};
    }

    return std::move (std::get<app::Plan> (planned));
}

/** Why `c` is refused, or empty when it is planned. */
juce::String refusal (const app::Command& c, const juce::File& cwd)
{
    const auto planned = app::planJobs (c, cwd);
    const auto* error = std::get_if<juce::String> (&planned);
    return error != nullptr ? *error : juce::String();
}

/** What the plan passed over, a line each: the name, the reason, the bytes and the kind. */
juce::String skipped (const app::Plan& p)
{
    juce::StringArray lines;

    for (const auto& s : p.skipped)
        lines.add (s.name + ": " + s.reason + " (" + juce::String (s.bytes) + " bytes, " + s.what + ")");

    return lines.joinIntoString ("\n");
}

/** "SHOWN NAME -> OUTPUT" a job a line, the output from `root`. */
juce::String outputs (const app::Plan& p, const juce::File& root)
{
    juce::StringArray lines;

    for (const auto& j : p.jobs)
        lines.add (j->shownName + " -> " + j->output.getRelativePathFrom (root));

    return lines.joinIntoString ("\n");
}

/** Each job's plot from `root`, one a line. */
juce::String plots (const app::Plan& p, const juce::File& root)
{
    juce::StringArray lines;

    for (const auto& j : p.jobs)
        lines.add (j->plot.getRelativePathFrom (root));

    return lines.joinIntoString ("\n");
}
} // namespace

TEST (Planning, AFileNamedItselfIsWrittenBesideItOrInTheOutDir)
{
    TempDir tmp;
    touch (tmp.dir, { "take.wav", "take.aiff", "take.aifc", "take.flac", "take.mp3", "take.ogg", "sub/take.oga" });

    struct Case { const char* input; const char* outDir; const char* output; };
    const Case cases[] = {
        { "take.wav", "", "take_deplosived.wav" },
        { "take.aiff", "", "take_deplosived.aiff" },
        { "take.aifc", "", "take_deplosived.aifc" },
        { "take.flac", "", "take_deplosived.flac" },
        { "take.mp3", "", "take_deplosived.wav" }, // nothing lossy is written
        { "take.ogg", "", "take_deplosived.wav" },
        { "sub/take.oga", "", "sub/take_deplosived.wav" },
        { "take.flac", "out", "out/take.flac" },   // no suffix in a folder of outputs
        { "take.mp3", "out", "out/take.wav" },
        { "sub/take.oga", "out", "out/take.wav" }, // a file named itself keeps no folders
    };

    for (const auto& c : cases)
    {
        const auto outDir = juce::String (c.outDir).isEmpty() ? juce::File() : tmp.dir.getChildFile (c.outDir);
        EXPECT_EQ (outputs (plan (process ({ c.input }, outDir), tmp.dir), tmp.dir), juce::String (c.input) + " -> " + c.output)
            << c.input << " --out-dir '" << c.outDir << "'";
    }
}

TEST (Planning, AFolderKeepsItsSubFoldersInTheOutDir)
{
    TempDir tmp;
    touch (tmp.dir, { "rec/a.wav", "rec/day1/b.mp3", "rec/day1/deep/c.flac" });

    EXPECT_EQ (outputs (plan (process ({ "rec" }), tmp.dir), tmp.dir),
               "rec/a.wav -> rec/a_deplosived.wav\n"
               "rec/day1/b.mp3 -> rec/day1/b_deplosived.wav\n"
               "rec/day1/deep/c.flac -> rec/day1/deep/c_deplosived.flac");

    EXPECT_EQ (outputs (plan (process ({ "rec" }, tmp.dir.getChildFile ("out")), tmp.dir), tmp.dir),
               "rec/a.wav -> out/a.wav\n"
               "rec/day1/b.mp3 -> out/day1/b.wav\n"
               "rec/day1/deep/c.flac -> out/day1/deep/c.flac");
}

TEST (Planning, AFolderPassesOverOutputsAndUnfinishedFilesWithTheirReasons)
{
    TempDir tmp;
    touch (tmp.dir, { "rec/a.wav", "rec/a_deplosived.wav", "rec/out/old.wav", "rec/notes.txt", "rec/talk.wma" });
    const auto unfinished = tmp.dir.getChildFile ("rec/.a_temp1f2e3d.wav"); // what a killed run leaves
    ASSERT_TRUE (unfinished.replaceWithText (juce::String::repeatedString ("x", 1234)));

    const auto p = plan (process ({ "rec" }, tmp.dir.getChildFile ("rec/out")), tmp.dir);

    // A name that says a format read here is tried (what is wrong with it is said when it is
    // rendered); the text file and the .wma that holds no audio are counted as no audio.
    EXPECT_EQ (outputs (p, tmp.dir), "rec/a.wav -> rec/out/a.wav");
    EXPECT_EQ (skipped (p), "rec/.a_temp1f2e3d.wav: an unfinished output of an interrupted run (1234 bytes, file)\n"
                            "rec/a_deplosived.wav: an output of this program (-1 bytes, file)\n"
                            "rec/notes.txt: not audio the renderer reads (-1 bytes, file)\n"
                            "rec/out/old.wav: an output of this program (-1 bytes, file)\n"
                            "rec/talk.wma: not audio the renderer reads (-1 bytes, file)");
}

// A folder's files are told by what they hold: audio under any name or case is taken (a WAV
// named .BWF, .wave, .RF64 or with no ending, an MP4 named .dat, Matroska, CAF, W64, raw AAC),
// and the rest is counted as no audio.
TEST (Planning, AFolderTakesAudioByItsContentWhateverItsName)
{
    TempDir tmp;
    const auto write = [&] (const char* name, const juce::MemoryBlock& head)
    {
        const auto f = tmp.dir.getChildFile (name);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithData (head.getData(), head.getSize()));
    };
    const auto bytes = [] (std::initializer_list<int> b)
    {
        juce::MemoryBlock m;

        for (const int v : b)
            m.append (&v, 1);

        return m;
    };
    const auto riff = juce::MemoryBlock ("RIFF\x24\0\0\0WAVEfmt ", 16);

    write ("rec/TAKE1.BWF", riff);
    write ("rec/take2.wave", riff);
    write ("rec/poly.RF64", juce::MemoryBlock ("RF64\xff\xff\xff\xffWAVEds64", 16));
    write ("rec/recorder-dump", riff);
    write ("rec/call.dat", juce::MemoryBlock ("\0\0\0\x18" "ftypM4A \0\0\0\0", 16));
    write ("rec/show.mka", bytes ({ 0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x86, 0x81 }));
    write ("rec/loop.caf", juce::MemoryBlock ("caff\0\1\0\0", 8));
    write ("rec/sox.W64", bytes ({ 0x72, 0x69, 0x66, 0x66, 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6 }));
    write ("rec/stream", bytes ({ 0xff, 0xf1, 0x50, 0x80, 0x02, 0x1f, 0xfc }));
    write ("rec/README", juce::MemoryBlock ("Day one, scene 4\n", 17));
    write ("rec/photo.jpg", bytes ({ 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10 }));

    const auto p = plan (process ({ "rec" }), tmp.dir);
    EXPECT_EQ (outputs (p, tmp.dir), "rec/TAKE1.BWF -> rec/TAKE1_deplosived.wav\n"
                                     "rec/call.dat -> rec/call_deplosived.wav\n"
                                     "rec/loop.caf -> rec/loop_deplosived.wav\n"
                                     "rec/poly.RF64 -> rec/poly_deplosived.wav\n"
                                     "rec/recorder-dump -> rec/recorder-dump_deplosived.wav\n"
                                     "rec/show.mka -> rec/show_deplosived.wav\n"
                                     "rec/sox.W64 -> rec/sox_deplosived.wav\n"
                                     "rec/stream -> rec/stream_deplosived.wav\n"
                                     "rec/take2.wave -> rec/take2_deplosived.wav");
    EXPECT_EQ (skipped (p), "rec/README: not audio the renderer reads (-1 bytes, file)\n"
                            "rec/photo.jpg: not audio the renderer reads (-1 bytes, file)");
}

TEST (Planning, RefusesWhatCannotBeWrittenBeforeAnythingIs)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    touch (d, { "a.wav", "b.wav", "sub/a.wav", "rec/c.wav", "done/c_deplosived.wav", "done/notes.txt" });
    const auto path = [&d] (const char* name) { return d.getChildFile (name).getFullPathName(); };
    const juce::String mixedUp = ": outputs and inputs would be mixed up; name another folder for --out-dir, or leave it out to write"
                                 " NAME_deplosived files beside the inputs";

    struct Case { juce::StringArray inputs; const char* output; const char* outDir; bool analyze; juce::String refusal; };
    const Case cases[] = {
        { { "a.wav" }, "a.wav", "", false, "refusing to overwrite the input " + path ("a.wav") },
        { { "a.wav" }, "", ".", false, "refusing to overwrite the input " + path ("a.wav") },
        { { "a.wav" }, "a.wav", "", true, "" }, // an analysis writes nothing
        { { "a.wav", "sub/a.wav" }, "", "out", false, "two inputs would both be written to " + path ("out/a.wav") + ": a.wav and sub/a.wav" },
        { { "a.wav", "a.wav" }, "", "", false, "two inputs would both be written to " + path ("a_deplosived.wav") + ": a.wav and a.wav" },
        { { "a.wav", "sub/a.wav" }, "", "", false, "" },
        { { "a.wav", "b.wav" }, "x.wav", "", false, "-o takes one input file; use --out-dir for several" },
        { { "rec" }, "", "rec", false, "--out-dir " + path ("rec") + " is the input folder rec" + mixedUp },
        { { "rec" }, "", ".", false, "--out-dir " + path (".") + " holds the input folder rec" + mixedUp },
        { { "a.wav", "rec" }, "", ".", true, "" },
        { { "rec" }, "", "rec/out", false, "" },
        { { "done" }, "", "", false, "no audio files found in the inputs (2 skipped: an output of this program, ...)" },
    };

    for (const auto& c : cases)
    {
        auto command = process (c.inputs, juce::String (c.outDir).isEmpty() ? juce::File() : d.getChildFile (c.outDir));
        command.output = juce::String (c.output).isEmpty() ? juce::File() : d.getChildFile (c.output);
        command.analyze = c.analyze;
        EXPECT_EQ (refusal (command, d), c.refusal) << c.inputs.joinIntoString (" ") << " -o '" << c.output << "' --out-dir '"
                                                    << c.outDir << "'" << (c.analyze ? " --analyze" : "");
    }
}

TEST (Planning, OnePngIsOneInputsPlot)
{
    TempDir tmp;
    touch (tmp.dir, { "a.wav", "b.wav" });
    auto command = process ({ "a.wav" });
    command.plot = tmp.dir.getChildFile ("plots/mine.png");

    EXPECT_EQ (plots (plan (command, tmp.dir), tmp.dir), "plots/mine.png");

    command.inputs.add ("b.wav");
    EXPECT_EQ (refusal (command, tmp.dir), "--plot mine.png names one PNG file, but there are 2 inputs: name a folder (without .png)");
}

TEST (Planning, PlotsInAFolderKeepTheEndingsOfInputsThatShareAName)
{
    TempDir tmp;
    touch (tmp.dir, { "rec/pops.aiff", "rec/pops.flac", "rec/solo.wav", "rec/day/pops.wav" });
    auto command = process ({ "rec" });
    command.plot = tmp.dir.getChildFile ("plots");

    // pops.wav below day/ shares no folder with the others: its plot's name is its own.
    EXPECT_EQ (plots (plan (command, tmp.dir), tmp.dir), "plots/day/pops.png\nplots/pops.aiff.png\nplots/pops.flac.png\nplots/solo.png");
}

TEST (Planning, PlotsOfTwoNamedFoldersThatMeetAreNumbered)
{
    TempDir tmp;
    touch (tmp.dir, { "mon/take.wav", "mon/other.wav", "tue/take.wav", "wed/take.wav" });
    auto command = process ({ "mon", "tue", "wed" });
    command.plot = tmp.dir.getChildFile ("plots");

    EXPECT_EQ (plots (plan (command, tmp.dir), tmp.dir), "plots/other.png\nplots/take.png\nplots/take-2.png\nplots/take-3.png");
}

TEST (Planning, FoldersToBeMadeAreListedDeepestFirst)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    ASSERT_TRUE (d.getChildFile ("done").createDirectory());
    auto command = process ({});
    command.report = d.getChildFile ("reports/run.csv");

    // Outputs in new folders and in one that is there; plots in a new folder of their own.
    app::BatchJobs jobs;

    for (const auto& [output, plot] : { std::pair ("out/aa/bbb/x.wav", "plots/x.png"), std::pair ("out/cccc/y.wav", ""),
                                        std::pair ("done/z.wav", "") })
    {
        jobs.push_back (std::make_unique<app::BatchJob>());
        jobs.back()->output = d.getChildFile (output);
        jobs.back()->plot = juce::String (plot).isEmpty() ? juce::File() : d.getChildFile (plot);
    }

    const auto listed = [&] (const app::Command& c)
    {
        juce::StringArray names;

        for (const auto& folder : app::foldersToBeMade (c, jobs))
            names.add (folder.getRelativePathFrom (d));

        return names.joinIntoString (" ");
    };

    EXPECT_EQ (listed (command), "out/aa/bbb out/cccc reports out/aa plots out");

    // An analysis writes no audio: only the plots' and the report's folders are made.
    command.analyze = true;
    EXPECT_EQ (listed (command), "reports plots");
}
