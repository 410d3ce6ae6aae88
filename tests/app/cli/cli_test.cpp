// The renderer run as a program: its outputs, reports, plots, exit codes and messages.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "state/StateBlocks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace appfixture;

// Puts the same voice on each channel, with a single pop at 0.2 s, as 16-bit audio at 48 kHz. The
// tests that expect one plosive for a clip, in the summary line or as one report row, rest on
// that, so `seconds` must stay above 0.2. The shortest clip asked for here is 0.3 s.
void writeClip (const juce::File& f, int channels = 1, double seconds = 0.5)
{
    const auto x = testsupport::voiceWithPops (48000.0, seconds, { 0.2 }, 0.4f, 0.05f);
    writeAudio (f, std::vector<std::vector<float>> ((size_t) channels, x), 48000.0, 16);
}
} // namespace

// Runs a table of commands in one shared folder, then looks at what the folder holds. In the
// table, exit code 1 goes with a file that cannot be read or written and 2 with a command refused
// as it was given. Since the cases share the folder, anything one of them wrongly wrote would
// still be there for the checks after the loop.
TEST (Cli, BadInputGetsAClearErrorAndLosesNothing)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeClip (d.getChildFile ("good.wav"));
    d.getChildFile ("broken.wav").replaceWithText ("RIFF? not really");
    // 65 channels is one more than the 64 the expected message allows. The 4800 frames, 0.1 s,
    // keep the file small.
    writeAudio (d.getChildFile ("many.wav"), std::vector<std::vector<float>> (65, std::vector<float> (4800, 0.1f)), 48000.0, 16);
    // A file with a format but no samples. It must be told apart from a damaged one, so its
    // expected message is that it holds no audio.
    writeAudio (d.getChildFile ("empty.wav"), { {} }, 48000.0, 16);
    // Plain text stands in for an earlier result, so any write to it shows in the comparison after
    // the loop.
    d.getChildFile ("keep.wav").replaceWithText ("an older result");
    // With a file of this name in the way, the folder of `blocker/out.wav` cannot be made.
    d.getChildFile ("blocker").replaceWithText ("a file where a folder should be");
    // The same file name in another folder: under one --out-dir both inputs would become
    // `o/good.wav`, which the table expects to be refused.
    writeClip (d.getChildFile ("sub/good.wav"));
    // Text under the names of two other formats. The extension alone decides which format the
    // message speaks of, WMA here and AAC for the next.
    d.getChildFile ("talk.wma").replaceWithText ("said to be WMA");
    d.getChildFile ("talk.m4a").replaceWithText ("said to be AAC");

    // Headers with a field set to zero: the sample rate, the channel count.
    for (const auto& [name, offset] : { std::pair ("norate.wav", 4), std::pair ("nochannels.wav", 2) })
    {
        // Starting from the bytes of a good file leaves the zeroed field as the one thing wrong
        // with the copy.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (d.getChildFile ("good.wav").loadFileAsData (bytes));
        auto* begin = static_cast<char*> (bytes.getData());
        // The 8 steps over the chunk's name and its length, four bytes each. In the chunk's body
        // the channel count starts at byte 2 and the sample rate at byte 4, which are the two
        // offsets in the list above.
        auto* field = std::search (begin, begin + 100, "fmt ", &"fmt "[4]) + 8 + offset;
        // The sample rate takes four bytes and the channel count two. Clearing four bytes at
        // offset 2 would wipe half of the rate as well.
        std::fill (field, field + (offset == 4 ? 4 : 2), 0);
        ASSERT_TRUE (d.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // `message` is a fragment that may stand anywhere in the output, so a case can leave out the
    // temporary folder's path, which differs from run to run. The arguments are relative to the
    // test's folder.
    struct Case { juce::StringArray args; int code; const char* message; };
    const Case cases[] = {
        { { "process", "missing.wav" }, 1, "cannot read " },
        // Even told to replace it, a failed render leaves the file there as it was.
        { { "process", "broken.wav", "-o", "keep.wav", "--overwrite" }, 1, "not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged" },
        { { "process", "norate.wav" }, 1, "norate.wav: not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged" },
        { { "process", "nochannels.wav" }, 1, "nochannels.wav: not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged" },
        { { "process", "many.wav" }, 1, "has 65 channels: 1 to 64 are supported" },
        { { "process", "empty.wav" }, 1, "empty.wav holds no audio" },
        { { "process", "good.wav", "empty.wav", "-o", "x.wav" }, 2, "-o takes one input file" },
        { { "process", "good.wav", "good.wav", "--out-dir", "o" }, 2, "two inputs would both be written to" },
        { { "process", "good.wav", "-o", "good.wav" }, 2, "refusing to overwrite the input" },
        { { "process", "good.wav", "--out-dir", "." }, 2, "refusing to overwrite the input" },
        { { "process", "good.wav", "-o", "blocker/out.wav" }, 1, "cannot create its folder" },
        { { "process", "good.wav", "-o", "out.mp3" }, 2, "-o must end in .wav, .aiff, .aifc or .flac (nothing lossy is written), not 'out.mp3'" },
        { { "process", "good.wav", "sub/good.wav", "--out-dir", "o" }, 2, "/o/good.wav: good.wav and sub/good.wav" },
        { { "process", "good.wav", "-o", "x.aiff", "--bits", "32f" }, 1, "AIFF file cannot hold 32-bit audio at 48000 Hz in 1 channel; use --bits 24, or a .wav output for 32-bit float" },
        { { "process", "talk.wma" }, 1, "talk.wma: its name says WMA, but it is not audio that ffmpeg decodes, or the file is damaged" },
        { { "process", "talk.m4a" }, 1, "talk.m4a: its name says AAC, but it is not audio that ffmpeg decodes, or the file is damaged" },
        { { "process", "good.wav", "sub/good.wav", "--plot", "multi.png" }, 2, "--plot multi.png names one PNG file, but there are 2 inputs" },
        { { "process", "good.wav", "--freq", "10" }, 2, "out of range" },
    };

    // The checks are EXPECTs, so a failing case is reported with its command and the rest of the
    // table still runs.
    for (const auto& c : cases)
    {
        const auto run = dabrelle (c.args, d);
        // With no line break in the output this gives the whole of it, so a message without a
        // final newline is checked too.
        const auto firstLine = run.output.upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_EQ (run.code, c.code) << c.args.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (firstLine.startsWith ("dabrelle: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }

    // The render of `broken.wav` had --overwrite and this file as its output. The old text is
    // still there only if the failure came before the replacement.
    EXPECT_EQ (d.getChildFile ("keep.wav").loadFileAsString(), "an older result");
    EXPECT_EQ (d.findChildFiles (juce::File::findFiles, true, "*.tmp").size(), 0);
    EXPECT_FALSE (d.getChildFile ("out.mp3").exists());
    EXPECT_FALSE (d.getChildFile ("empty_deplosived.wav").exists());
    // Two refused commands name this folder as their --out-dir. Its absence shows that the clash
    // of names is found before any folder is made.
    EXPECT_FALSE (d.getChildFile ("o").exists());
    EXPECT_FALSE (d.getChildFile ("multi.png").exists());
}

// Lets the render start and fail part of the way through its output, then checks that the output
// folder is empty and the input's content is what it was.
TEST (Cli, AnOutputThatCannotBeCompletedLeavesNothingBehind)
{
    // A full disk, made by a limit on the size of the files the process may write.
    TempDir tmp;
    const auto& d = tmp.dir;
    // 3 s of 16-bit stereo at 48 kHz is 3 x 48000 x 2 x 2 = 576000 bytes. That is well above 100
    // blocks, whether the shell counts them as 512 or 1024 bytes, so a full-length output runs
    // into the limit.
    writeClip (d.getChildFile ("long.wav"), 2, 3.0);
    // Made beforehand, so that an empty folder afterwards speaks of the output and its temporary
    // file alone.
    d.getChildFile ("out").createDirectory();
    const auto before = d.getChildFile ("long.wav").loadFileAsString();

    juce::ChildProcess process;
    // A write past the limit raises SIGXFSZ, which by default ends the process. Ignoring it in the
    // shell carries over the exec, so the renderer gets a failed write instead and has to deal
    // with it. The program's path becomes $0 and the rest "$@", which keeps the arguments whole
    // without quoting them in the script.
    ASSERT_TRUE (process.start (juce::StringArray { "sh", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$@\"", DABRELLE_CLI_PATH,
                                                    "process", d.getChildFile ("long.wav").getFullPathName(), "-o",
                                                    d.getChildFile ("out/long.wav").getFullPathName() }));
    // Read to the end before waiting: a child with more to say than the pipe holds would block on
    // its write and not exit.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    EXPECT_EQ (process.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.startsWith ("dabrelle: cannot write " + d.getChildFile ("out/long.wav").getFullPathName())) << output;
    // Counts hidden files as well, so a temporary file whose name starts with a dot would be found
    // here.
    EXPECT_EQ (d.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (d.getChildFile ("long.wav").loadFileAsString(), before);
}

// Feeds the renderer one unusable state after another and expects the same refusal for each, with
// exit code 2 and no output beside the input.
TEST (Cli, HostileStateFilesAreRefusedInOneLine)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeClip (d.getChildFile ("good.wav"));

    for (const auto& [what, block] : stateblocks::hostileBlocks())
    {
        // One name for all the blocks: each round replaces the last one's file, and `what` tells
        // in a failure which block it was.
        const auto file = d.getChildFile ("bad.vxstate");
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        const auto run = dabrelle ({ "process", "good.wav", "--state", "bad.vxstate" }, d);
        EXPECT_EQ (run.code, 2) << what << ": " << run.output;
        // The whole output is compared, not searched, so a second line of any kind fails the test.
        // The state was named by a relative path, yet the message gives the full one.
        EXPECT_EQ (run.output.trimEnd(), "dabrelle: " + file.getFullPathName() + " is not a saved Dabrelle state") << what;
        EXPECT_FALSE (d.getChildFile ("good_deplosived.wav").exists()) << what;
    }

    // A device that never ends, and a file far larger than any state, are not read to their end.
    juce::MemoryBlock big (3 << 20);
    // 3 << 20 is 3145728 bytes, 3 MiB. The size is what counts here, not the content.
    ASSERT_TRUE (d.getChildFile ("big.vxstate").replaceWithData (big.getData(), big.getSize()));

    for (const auto& file : { juce::File ("/dev/zero"), d.getChildFile ("big.vxstate") })
    {
        const auto run = dabrelle ({ "process", "good.wav", "--state", file.getFullPathName() }, d);
        EXPECT_EQ (run.code, 2) << run.output;
        EXPECT_EQ (run.output.trimEnd(), "dabrelle: " + file.getFullPathName() + " is not a saved Dabrelle state");
    }
}

// The same folder is rendered with two jobs and with one, and the outputs must agree to the byte.
// The two runs also ask for different report formats, so the JSON of one can be held against the
// CSV of the other.
TEST (Cli, FoldersInParallelMatchOneAtATime)
{
    TempDir tmp;
    const auto in = tmp.dir.getChildFile ("in");
    in.getChildFile ("sub").createDirectory();
    writeClip (in.getChildFile ("a.wav"), 2, 1.0);
    writeClip (in.getChildFile ("sub/b.wav"), 1, 0.8);
    // No input: the reports below must hold two files, not three.
    in.getChildFile ("notes.txt").replaceWithText ("not audio");

    const auto parallel = dabrelle ({ "process", "in", "--out-dir", "par", "--jobs", "2", "--report", "par.json" }, tmp.dir);
    const auto serial = dabrelle ({ "process", "in", "--out-dir", "ser", "--jobs", "1", "--report", "ser.csv" }, tmp.dir);
    ASSERT_EQ (parallel.code, 0) << parallel.output;
    ASSERT_EQ (serial.code, 0) << serial.output;

    // The names are relative to the scanned folder; its subfolders are kept under --out-dir.
    for (const char* name : { "a.wav", "sub/b.wav" })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (tmp.dir.getChildFile ("par").getChildFile (name).loadFileAsData (a)) << name;
        ASSERT_TRUE (tmp.dir.getChildFile ("ser").getChildFile (name).loadFileAsData (b)) << name;
        EXPECT_EQ (a, b) << name;
    }

    const auto json = juce::JSON::parse (tmp.dir.getChildFile ("par.json"));
    ASSERT_TRUE (json["files"].isArray());
    EXPECT_EQ (json["files"].size(), 2);
    EXPECT_EQ (json["files"][0]["plosives"].size(), 1);

    juce::StringArray csv;
    // Trimmed first, or the line end that closes the report could count as one more row.
    csv.addLines (tmp.dir.getChildFile ("ser.csv").loadFileAsString().trim());
    EXPECT_EQ (csv[0], "file,start_s,end_s,max_cut_db,output_peak_dbfs,clipped_samples,channels,outcome,voice,input_peak_dbfs");
    EXPECT_EQ (csv.size(), 3); // one pop in each file
    EXPECT_TRUE (serial.output.contains ("in/a.wav: 1.00 s, 1 plosive, largest cut"));

    // Both reports give each plosive's times to a tenth of a millisecond.
    for (int i = 0; i < json["files"].size(); ++i)
    {
        const auto& file = json["files"][i];
        juce::String row;

        // The row is looked up by name, so the comparison does not depend on the two reports
        // listing files in one order. The comma after the name ends the match at the field's end.
        for (const auto& line : csv)
            if (line.startsWith (file["file"].toString() + ","))
                row = line;

        ASSERT_TRUE (row.isNotEmpty()) << file["file"].toString();
        // The quote character keeps a quoted field whole, commas included. Fields 1 and 2 are
        // start_s and end_s, as in the header checked above.
        const auto fields = juce::StringArray::fromTokens (row, ",", "\"");
        const double start = file["plosives"][0]["start_s"], end = file["plosives"][0]["end_s"];
        EXPECT_NEAR (start, fields[1].getDoubleValue(), 1e-4);
        EXPECT_NEAR (end, fields[2].getDoubleValue(), 1e-4);
        // The pop lies at 0.2 s, so its start has a fraction. If both reports rounded to whole
        // seconds they would still agree with each other, and the two checks above would pass.
        EXPECT_NE (start, std::floor (start)) << "a time in whole seconds";
    }
    EXPECT_TRUE (serial.output.contains (" dBFS -> "));
}

// The demo needs no input file. Besides the presence of its four results, the plot is read back
// and its pixels are sorted by colour, to show that something was drawn and not just a canvas
// saved.
TEST (Cli, DemoWritesAudioReportAndPlot)
{
    TempDir tmp;
    const auto run = dabrelle ({ "demo", "--out-dir", "results" }, tmp.dir);
    ASSERT_EQ (run.code, 0) << run.output;
    const auto dir = tmp.dir.getChildFile ("results");

    for (const char* name : { "demo.wav", "demo_deplosived.wav", "demo_report.csv", "demo_plot.png" })
        EXPECT_TRUE (dir.getChildFile (name).existsAsFile()) << name;

    EXPECT_TRUE (run.output.contains ("The demo's results are in"));
    // An image that cannot be decoded comes back with a width of 0, so the check on the width also
    // covers a damaged PNG.
    const auto plot = juce::ImageFileFormat::loadFrom (dir.getChildFile ("demo_plot.png"));
    EXPECT_GE (plot.getWidth(), 1000);

    // The plot draws the audio across the clip: the level in grey and the low band in cyan
    // about the middle, the cut in orange hanging from the graph's top edge (y = 44).
    int levelColumns = 0, cyanColumns = 0, cutColumns = 0;

    // Goes column by column, and a column counts once for a colour however many of its pixels
    // match. The totals therefore say how much of the clip's length is covered, not how tall the
    // drawing is.
    for (int x = 0; x < plot.getWidth(); ++x)
    {
        bool level = false, cyan = false, cut = false;

        for (int y = 44; y < 284; ++y)
        {
            const auto c = plot.getPixelAt (x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            // A dark grey with a slight blue tint: red from 56 to 89, green within 7 of it, blue 3
            // to 14 above it. (70, 72, 78) matches; a pure grey such as (70, 70, 70) does not,
            // since its blue equals its red.
            level = level || (r > 55 && r < 90 && std::abs (r - g) < 8 && b - r > 2 && b - r < 15);
            cyan = cyan || (g > 150 && b > 120 && r < 100);
            // Looked for in rows 44 to 59 alone, as the cut starts at the top edge. Orange further
            // down does not count.
            cut = cut || (y < 60 && r > 200 && g > 120 && g < 180 && b < 100);
        }

        levelColumns += level ? 1 : 0;
        cyanColumns += cyan ? 1 : 0;
        cutColumns += cut ? 1 : 0;
    }

    // Level and low band must run across more than half of the width. The cut is drawn just where
    // something was cut, so a little over 20 columns is enough for it.
    EXPECT_GT (levelColumns, plot.getWidth() / 2);
    EXPECT_GT (cyanColumns, plot.getWidth() / 2);
    EXPECT_GT (cutColumns, 20);
}

// Starts the renderer, waits until a file of its own appears, sends SIGTERM, and checks both the
// exit code and that files and new folders are gone. The program is spawned directly because the
// test needs its process id to signal it.
TEST (Cli, AnInterruptedRunLeavesNoFileBehind)
{
    TempDir tmp;
    // 5760000 frames on each of two channels, two minutes of audio, so that the render is still
    // under way when the signal comes.
    const auto x = testsupport::noise (48000 * 120, 0.2f);
    writeAudio (tmp.dir.getChildFile ("long.wav"), { x, x }, 48000.0, 24);

    // Full paths, as the spawned program inherits the test's working directory and not the
    // temporary folder. These strings must also outlive `commands`, which holds bare pointers into
    // them.
    const auto in = tmp.dir.getChildFile ("long.wav").getFullPathName();
    const auto out = tmp.dir.getChildFile ("out.wav").getFullPathName();

    // Once to a file beside the input; once into new folders, with a report and a plot.
    const auto fresh = tmp.dir.getChildFile ("fresh/deeper");
    const auto report = tmp.dir.getChildFile ("reports/run.csv").getFullPathName();
    const auto plots = tmp.dir.getChildFile ("plots/take.png").getFullPathName();
    const auto freshPath = fresh.getFullPathName();
    // Each list ends in a null pointer, as posix_spawn expects of an argv.
    const std::vector<std::vector<const char*>> commands {
        { DABRELLE_CLI_PATH, "process", in.toRawUTF8(), "-o", out.toRawUTF8(), nullptr },
        { DABRELLE_CLI_PATH, "process", in.toRawUTF8(), "--out-dir", freshPath.toRawUTF8(), "--report", report.toRawUTF8(),
          "--plot", plots.toRawUTF8(), nullptr },
    };

    // Both commands use the same temporary folder. Leftovers of the first would make `writing`
    // true at once in the second, before that run had written anything.
    for (const auto& argv : commands)
    {
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, DABRELLE_CLI_PATH, nullptr, nullptr, const_cast<char**> (argv.data()), environ), 0);
        // The temporary file is hidden: .out_temp<hex>.wav.
        const auto writing = [&] { return ! tmp.dir.findChildFiles (juce::File::findFiles, true, "*out*").isEmpty()
                                          || ! fresh.findChildFiles (juce::File::findFiles, false, "*").isEmpty(); };

        // Wait until the render has started writing, then ask it to stop.
        for (int i = 0; i < 500 && ! writing(); ++i)
            juce::Thread::sleep (10);

        // An EXPECT, so that a failure here still goes on to signal the child and collect it
        // instead of leaving it running.
        EXPECT_TRUE (writing()) << "never started writing";
        ::kill (pid, SIGTERM);
        int status = 0;
        // Collects the child, so the checks below look at the folder after the program has ended
        // and can no longer change it.
        ASSERT_EQ (waitpid (pid, &status, 0), pid);

        // The program must end by its own exit after cleaning up. Being killed by the signal would
        // make this false.
        EXPECT_TRUE (WIFEXITED (status));
        // The code is 130 for SIGTERM as well, not the 143 (128 + 15) a shell would show for a
        // process that died of it.
        EXPECT_EQ (WEXITSTATUS (status), 130);
        // Covers the finished `out.wav` as much as its temporary file, since both names contain
        // "out".
        EXPECT_TRUE (tmp.dir.findChildFiles (juce::File::findFiles, true, "*out*").isEmpty());
        // The run had to make `fresh` and `deeper` inside it. Looking for the outer one shows that
        // the whole chain of new folders was taken away.
        EXPECT_FALSE (tmp.dir.getChildFile ("fresh").exists());
        EXPECT_FALSE (tmp.dir.getChildFile ("reports").exists());
        EXPECT_FALSE (tmp.dir.getChildFile ("plots").exists());
    }
}

// A run killed outright (SIGKILL, a machine that lost power) cannot remove its temporary
// file. The next folder run takes it for no recording: it names it among what it skipped.
TEST (Cli, AKilledRunsTemporaryFileIsNoInputOfTheNextRun)
{
    TempDir tmp;
    const auto x = testsupport::noise (48000 * 120, 0.2f);
    // Long enough that the kill finds the render unfinished. Had it completed, the temporary file
    // would be gone and the check on `left` would fail.
    writeAudio (tmp.dir.getChildFile ("takes/long.wav"), { x, x }, 48000.0, 24);
    const auto in = tmp.dir.getChildFile ("takes/long.wav").getFullPathName();
    // No -o is given, so the output and its temporary file belong beside the input, in the folder
    // the second run scans.
    const std::vector<const char*> argv { DABRELLE_CLI_PATH, "process", in.toRawUTF8(), nullptr };

    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, DABRELLE_CLI_PATH, nullptr, nullptr, const_cast<char**> (argv.data()), environ), 0);
    // Looks in `takes` alone and finds hidden files too, which matters because the name starts
    // with a dot.
    const auto temporaries = [&] { return tmp.dir.getChildFile ("takes").findChildFiles (juce::File::findFiles, false, "*_temp*"); };

    for (int i = 0; i < 500 && temporaries().isEmpty(); ++i)
        juce::Thread::sleep (10);

    ::kill (pid, SIGKILL);
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    const auto left = temporaries();
    // An ASSERT, because `left[0]` is used from here on.
    ASSERT_EQ (left.size(), 1) << "the killed run left no temporary file";
    EXPECT_TRUE (left[0].getFileName().startsWith (".long_deplosived_temp")) << left[0].getFileName();

    // One left by an earlier version, without the dot.
    writeAudio (tmp.dir.getChildFile ("takes/long_deplosived_temp5e1f0a2b.wav"), { x }, 48000.0, 16);

    // A hidden temporary file of something else is no audio, and not this program's.
    tmp.dir.getChildFile ("takes/.notes_temp1a2b.txt").replaceWithText ("an editor's");

    // With --analyze this run adds no output of its own to the folder, so the counts below come
    // from the files prepared above.
    const auto run = dabrelle ({ "process", "takes", "--analyze" }, tmp.dir);
    EXPECT_EQ (run.code, 0) << run.output;
    // The two unfinished outputs are the killed run's hidden file and the one without the dot; the
    // third file is the text file. A name with "_temp" in it does not by itself make a file the
    // program's own.
    EXPECT_TRUE (run.output.contains ("skipped 3 files in the folders: an unfinished output of an interrupted run (2); not audio the"
                                      " renderer reads (1)"))
        << run.output;
    // The original recording is still taken as an input, although unfinished outputs made from it
    // lie beside it.
    EXPECT_TRUE (run.output.contains ("takes/long.wav: ")) << run.output;

    // Each is named with its size, and left where it is.
    const auto size = juce::File::descriptionOfSizeInBytes (left[0].getSize());
    EXPECT_TRUE (run.output.contains ("left alone: takes/" + left[0].getFileName() + " (" + size + "), an unfinished output"))
        << run.output;
    EXPECT_TRUE (run.output.contains ("left alone: takes/long_deplosived_temp5e1f0a2b.wav (")) << run.output;
    EXPECT_TRUE (left[0].existsAsFile());
}

// A file the user may not read is said to be one, in the system's words, not taken for a
// damaged file. Root reads anything, so as root the program runs as nobody.
TEST (Cli, AFileTheUserMayNotReadIsSaidSo)
{
    TempDir tmp;
    const auto file = tmp.dir.getChildFile ("locked.wav");
    writeClip (file);
    // Takes away all permissions. That shuts out the file's owner as well, which is enough when
    // the tests do not run as root.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    // Lets another user pass through the temporary folder. Without it the program run as nobody
    // could be stopped at the folder, and the test would not be about the file's own mode.
    ASSERT_EQ (::chmod (tmp.dir.getFullPathName().toRawUTF8(), 0755), 0);

    juce::StringArray command;

    // Root is not bound by the file's mode, so user and group are changed to 65534 and the extra
    // groups dropped before the renderer starts.
    if (geteuid() == 0)
        command.addArray ({ "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });

    // An analysis needs no place to write, so reading is the one thing that can be refused: the
    // other user could not create an output in this folder.
    command.addArray ({ DABRELLE_CLI_PATH, "process", file.getFullPathName(), "--analyze" });
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("cannot read " + file.getFullPathName() + ": Permission denied")) << output;
}

TEST (Cli, ParallelJobsMakeTheirFoldersSideBySide)
{
    // Jobs that write into new folders below one new output folder create them at the same
    // time; none may fail because another made a folder first.
    TempDir tmp;

    // Twelve folders for eight jobs, so each job has a folder of its own to make at the start and
    // some are left for later.
    for (int i = 0; i < 12; ++i)
        writeClip (tmp.dir.getChildFile ("in/take" + juce::String (i) + "/voice.wav"), 1, 0.3);

    // Neither `out` nor `out/nested` exists yet, so the first jobs all need the same two parents
    // at about the same moment.
    const auto run = dabrelle ({ "process", "in", "--out-dir", "out/nested", "--jobs", "8" }, tmp.dir);
    EXPECT_EQ (run.code, 0) << run.output;

    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (tmp.dir.getChildFile ("out/nested/take" + juce::String (i) + "/voice.wav").existsAsFile()) << i;
}

// Takes one recording whose render goes beyond full scale through four ways of asking for it: a
// 16-bit output, a float output, an analysis and a float FLAC. The first and the analysis must
// warn and exit with 3, the float WAV must stay quiet, and the FLAC must be refused.
TEST (Cli, ClippingIsNeverSilent)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const auto demo = readAudio (juce::File (DABRELLE_TEST_DATA_DIR).getChildFile ("speech/german.flac"));
    auto loud = demo.channels[0];
    // The comparison is by magnitude, so the element found may be negative; the outer abs turns it
    // into the peak.
    const float peak = std::abs (*std::max_element (loud.begin(), loud.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));

    for (auto& v : loud)
        v *= 0.99885f / peak; // -0.01 dBFS

    writeAudio (d.getChildFile ("loud.wav"), { loud }, demo.sampleRate, 16);
    // A second input that does not clip, so that the closing count has to tell one from two.
    writeClip (d.getChildFile ("quiet.wav"));

    // A clipped output is written, said on standard error with what to do, counted at the
    // end of the batch, reported, and the exit code is 3.
    const auto clipped = dabrelle ({ "process", "loud.wav", "quiet.wav", "--out-dir", "out", "--report", "r.csv" }, d);
    EXPECT_EQ (clipped.code, 3) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("dabrelle: warning: loud.wav: ")) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("beyond full scale clipped in the 16-bit output (peak +")) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("--out -2 or write floating point with --bits 32f")) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("samples CLIPPED -> ")) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("dabrelle: 1 of 2 files clipped")) << clipped.output;
    EXPECT_TRUE (d.getChildFile ("out/loud.wav").existsAsFile());

    juce::StringArray csv;
    const auto text = d.getChildFile ("r.csv").loadFileAsString();
    csv.addLines (text.trim());
    EXPECT_EQ (csv[0], "file,start_s,end_s,max_cut_db,output_peak_dbfs,clipped_samples,channels,outcome,voice,input_peak_dbfs");
    // Lines end in CR LF, as CSV's own rules have them and as earlier reports were written.
    EXPECT_EQ (text.upToFirstOccurrenceOf ("\n", true, false), csv[0] + "\r\n");
    // Counts the rows the loop really checked. If no row began with the file's name, the loop
    // would pass without testing anything.
    int loudRows = 0;

    for (const auto& row : csv)
    {
        if (! row.startsWith ("loud.wav,"))
            continue;

        ++loudRows;
        const auto fields = juce::StringArray::fromTokens (row, ",", "");
        // An ASSERT, as the checks below reach up to field 9.
        ASSERT_EQ (fields.size(), 10) << row;
        EXPECT_EQ (fields[9], "-0.01") << row; // the input's peak, as read
        EXPECT_EQ (fields[7], "clipped") << row;
        // An empty start_s marks a row without a plosive; voice and channels are then empty too.
        // With a plosive, this mono recording gives "yes" and channel 1.
        EXPECT_EQ (fields[8], fields[1].isEmpty() ? "" : "yes") << row; // a voice around each plosive
        EXPECT_TRUE (fields[5].getLargeIntValue() > 0) << row;
        // The plus sign puts the output's peak above 0 dBFS. The report gives the level before
        // clipping, as samples held at full scale could not exceed it.
        EXPECT_TRUE (fields[4].startsWith ("+")) << row;
        EXPECT_EQ (fields[6], fields[1].isEmpty() ? "" : "1") << row; // a mono file's one channel, for each plosive
    }

    EXPECT_GT (loudRows, 0);

    // Written as float, nothing is lost and nothing is said.
    const auto floating = dabrelle ({ "process", "loud.wav", "-o", "loud_float.wav", "--bits", "32f", "--report", "f.json" }, d);
    EXPECT_EQ (floating.code, 0) << floating.output;
    EXPECT_FALSE (floating.output.contains ("warning")) << floating.output;
    EXPECT_EQ (readAudio (d.getChildFile ("loud_float.wav")).bits, 32);
    const auto json = juce::JSON::parse (d.getChildFile ("f.json"));
    EXPECT_EQ ((int) json["files"][0]["clipped_samples"], 0);
    // A peak above full scale together with a clipped count of 0: float keeps the samples that 16
    // bits would have cut off.
    EXPECT_GT ((double) json["files"][0]["output_peak_dbfs"], 0.0);
    EXPECT_NEAR ((double) json["files"][0]["input_peak_dbfs"], -0.01, 0.005);
    EXPECT_EQ ((int) json["files"][0]["output_bits"], 32);

    // An analysis writes nothing, so it says what would clip; its report has no output peak.
    const auto analysed = dabrelle ({ "process", "loud.wav", "--analyze", "--report", "a.json" }, d);
    EXPECT_EQ (analysed.code, 3) << analysed.output;
    const auto analysis = juce::JSON::parse (d.getChildFile ("a.json"))["files"][0];
    // Both checks are needed. A null in the JSON and a missing property both read as void, and
    // this one tells them apart: the field must be there, with null in it.
    EXPECT_TRUE (analysis.hasProperty ("output_peak_dbfs"));
    EXPECT_TRUE (analysis["output_peak_dbfs"].isVoid());
    EXPECT_NEAR ((double) analysis["input_peak_dbfs"], -0.01, 0.005);
    EXPECT_TRUE (analysed.output.contains ("beyond full scale would clip in a 16-bit output")) << analysed.output;
    EXPECT_TRUE (analysed.output.contains ("dabrelle: 1 of 1 file would clip at their depth")) << analysed.output;
    EXPECT_FALSE (analysed.output.contains ("are written")) << analysed.output;

    // FLAC holds no float.
    const auto flac = dabrelle ({ "process", "loud.wav", "-o", "loud.flac", "--bits", "32f" }, d);
    EXPECT_EQ (flac.code, 1) << flac.output;
    EXPECT_TRUE (flac.output.contains ("FLAC file cannot hold 32-bit audio")) << flac.output;
}

// Any file name reads back whole with a standard CSV reader, and silence, which has no peak
// in dBFS, is an empty field where the JSON has null.
TEST (Cli, TheCsvReadsBackWholeInAStandardReader)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    // The first name has a line break, a comma and quotes; the second has a line break alone,
    // which must be enough by itself to have the field quoted.
    const juce::String odd = "new\nline, \"quoted\".wav", broken = "new\nline.wav";
    writeClip (d.getChildFile ("in").getChildFile (odd));
    writeClip (d.getChildFile ("in").getChildFile (broken));
    // Half a second of zeros. The level of a zero peak in decibels is minus infinity, which must
    // not reach the report as text.
    writeAudio (d.getChildFile ("in/silent.wav"), { std::vector<float> (24000, 0.0f) }, 48000.0, 16);

    const auto run = dabrelle ({ "process", "in", "--analyze", "--report", "r.csv" }, d);
    ASSERT_EQ (run.code, 0) << run.output;
    EXPECT_FALSE (d.getChildFile ("r.csv").loadFileAsString().contains ("inf"));

    // Python's csv module: each row's file, input peak and output peak, as JSON.
    juce::ChildProcess python;
    // newline = '' hands the line breaks to the csv module untouched, as it needs them to read a
    // quoted field that contains one. The script prints JSON so that names with such characters
    // come back to the test whole.
    ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c",
                                                   "import csv, json, sys\n"
                                                   "rows = list (csv.DictReader (open (sys.argv[1], newline = '')))\n"
                                                   "print (json.dumps ([[r['file'], r['input_peak_dbfs'], r['output_peak_dbfs']] for r in rows]))",
                                                   d.getChildFile ("r.csv").getFullPathName() }));
    const auto rows = juce::JSON::parse (python.readAllProcessOutput());
    // If the script failed, its output is no array. Stopping here shows the report itself and
    // keeps `getArray` below from being used on something else.
    ASSERT_TRUE (rows.isArray()) << d.getChildFile ("r.csv").loadFileAsString();
    juce::StringArray files;

    for (const auto& row : *rows.getArray())
    {
        // A file has a row for each plosive, so its name can come up more than once; the list
        // keeps the first.
        files.addIfNotAlreadyThere (row[0].toString());
        EXPECT_EQ (row[2].toString(), "") << "an analysis writes no output";
        // An equality of two conditions: the input peak must be empty for the silent file and must
        // be filled in for the others.
        EXPECT_EQ (row[1].toString().isEmpty(), row[0].toString() == "in/silent.wav") << row[0].toString();
    }

    // Compares order as well as content. The comma sorts before the full stop, so the name with
    // the quotes comes first.
    EXPECT_EQ (files, juce::StringArray ("in/" + odd, "in/" + broken, "in/silent.wav"));
}

TEST (Cli, AFileCutShortIsSaidAndExitsThree)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    // 2 s of 16-bit stereo: 96000 frames of 4 bytes each.
    writeClip (d.getChildFile ("whole.wav"), 2, 2.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (d.getChildFile ("whole.wav").loadFileAsData (bytes));
    // The header is kept and still promises 2 s. 30000 bytes would hold 7500 frames at most, and a
    // little less after the header, which is the 0.156 s in the message.
    ASSERT_TRUE (d.getChildFile ("cut.wav").replaceWithData (bytes.getData(), 30000));

    const auto run = dabrelle ({ "process", "cut.wav", "whole.wav", "--out-dir", "out" }, d);
    EXPECT_EQ (run.code, 3) << run.output;
    EXPECT_TRUE (run.output.contains ("dabrelle: warning: cut.wav ends early: its header promises 2.000 s but it holds 0.156 s"))
        << run.output;
    EXPECT_TRUE (run.output.contains ("dabrelle: 1 of 2 files ended early")) << run.output;
    EXPECT_FALSE (run.output.contains ("whole.wav ends early")) << run.output;
    const auto* begin = static_cast<const char*> (bytes.getData());
    // The 8 covers the chunk's name and its length field, so `dataStart` is the offset of the
    // first sample. The length itself sits in the four bytes just before it.
    const auto dataStart = (int) (std::search (begin, begin + 200, "data", &"data"[4]) - begin) + 8;
    // Four bytes to a frame, two channels of two. The division rounds down, so a frame cut in the
    // middle is not expected in the output.
    EXPECT_EQ (readAudio (d.getChildFile ("out/cut.wav")).channels[0].size(), (size_t) ((30000 - dataStart) / 4));

    // A header that promises over a billion frames: the output holds the file's 2 s.
    auto* size = static_cast<char*> (bytes.getData()) + dataStart - 4;
    // 4294967280 bytes at 4 a frame is 1073741820 frames, and at 48000 a second that makes the
    // 22369.621 s the message must give.
    const juce::uint32 promise = 0xfffffff0u;
    memcpy (size, &promise, 4);
    ASSERT_TRUE (d.getChildFile ("liar.wav").replaceWithData (bytes.getData(), bytes.getSize()));
    const auto lied = dabrelle ({ "process", "liar.wav", "--out-dir", "out" }, d);
    EXPECT_EQ (lied.code, 3) << lied.output;
    EXPECT_TRUE (lied.output.contains ("liar.wav ends early: its header promises 22369.621 s but it holds 2.000 s")) << lied.output;
    // 2 s at 48000 a second: the output is as long as what was read, whatever the header said.
    EXPECT_EQ (readAudio (d.getChildFile ("out/liar.wav")).channels[0].size(), 96000u);
}

// Checks the help text twice: for a fixed list of phrases under three ways of asking, and then
// against the parameters of the plug-in itself, so that a changed range or default shows up if the
// text was not changed with it.
TEST (Cli, HelpDescribesEveryOptionAndVersionIsTheProducts)
{
    const auto cwd = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto version = dabrelle ({ "--version" }, cwd);
    EXPECT_EQ (version.code, 0);
    EXPECT_EQ (version.output, juce::String ("dabrelle ") + DABRELLE_PROJECT_VERSION + "\n");

    for (const juce::StringArray& args : { juce::StringArray ("--help"), juce::StringArray ("process", "--help"), juce::StringArray ("-h") })
    {
        const auto run = dabrelle (args, cwd);
        EXPECT_EQ (run.code, 0) << args.joinIntoString (" ");

        for (const char* option : { "-o FILE", "--out-dir DIR", "--sens 0..100", "(default 50)", "--amount 0..100", "(default 70)",
                                    "--freq 60..300", "(default 150)", "--out -24..12", "(default 0)", "--listen", "--bypass",
                                    "--state FILE", "--bits 16|24|32|32f", "--remove-dc", "--report FILE", "--plot FILE.png", "--jobs N", "--analyze",
                                    "Exit codes:", "  3  every output written, but an output clipped" })
            EXPECT_TRUE (run.output.contains (option)) << args.joinIntoString (" ") << " lacks " << option;
    }

    // Each setting's line gives the plug-in's own range and default.
    const auto help = dabrelle ({ "--help" }, cwd).output;
    // Made here in the test's own process as the source of the true ranges and defaults.
    PlosiveProcessor p;

    for (const char* id : { "sens", "amount", "freq", "out" })
    {
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (p.apvts.getParameter (id));
        ASSERT_NE (param, nullptr) << id;
        const auto text = [] (float v) { return juce::String (juce::roundToInt (v)); };
        // The spaces are part of the search: with the one after the name, "  --out " does not
        // match the line of --out-dir. What is left starts with the range and ends with the
        // default.
        const auto line = help.fromFirstOccurrenceOf (juce::String ("  --") + id + " ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (line.startsWith (text (param->range.start) + ".." + text (param->range.end))) << id << ": " << line;
        // `getDefaultValue` gives a position from 0 to 1, not the setting's own unit, so it is
        // converted first. For freq the text must end in "(default 150)".
        EXPECT_TRUE (line.endsWith ("(default " + text (param->convertFrom0to1 (p.apvts.getParameter (id)->getDefaultValue())) + ")")) << id << ": " << line;
    }
}

TEST (Cli, OggInputsBecomeWavOutputs)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const auto x = testsupport::voiceWithPops (48000.0, 0.5, { 0.2 }, 0.4f, 0.05f);
    writeAudio (d.getChildFile ("in/talk.ogg"), { x }, 48000.0, 16);
    writeAudio (d.getChildFile ("in/sub/more.ogg"), { x }, 48000.0, 16);

    const auto beside = dabrelle ({ "process", "in/talk.ogg" }, d);
    EXPECT_EQ (beside.code, 0) << beside.output;
    // Without a --bits option the WAV made from an Ogg file has 24 bits.
    EXPECT_EQ (readAudio (d.getChildFile ("in/talk_deplosived.wav")).bits, 24);

    // The folder now also holds the WAV of the run before. This run writes under --out-dir, where
    // the outputs keep the input's name and change just its extension.
    const auto folder = dabrelle ({ "process", "in", "--out-dir", "out" }, d);
    EXPECT_EQ (folder.code, 0) << folder.output;
    EXPECT_TRUE (d.getChildFile ("out/talk.wav").existsAsFile());
    EXPECT_TRUE (d.getChildFile ("out/sub/more.wav").existsAsFile());
}

TEST (Cli, AnalyzeWritesReportsAndPlotsButNoAudio)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeClip (d.getChildFile ("archive/a.wav"));
    writeClip (d.getChildFile ("archive/b/c.wav"), 2);
    // Taken before the run, so that the count at the end shows any extra file, whatever its name.
    const auto before = d.findChildFiles (juce::File::findFiles, true, "*").size();

    const auto run = dabrelle ({ "process", "archive", "--analyze", "--report", "scan.json", "--plot", "plots" }, d);
    EXPECT_EQ (run.code, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("archive/b/c.wav: 0.50 s, 1 plosive")) << run.output;
    EXPECT_TRUE (run.output.contains ("(analysed, no audio written)")) << run.output;

    const auto json = juce::JSON::parse (d.getChildFile ("scan.json"));
    EXPECT_EQ (json["files"].size(), 2);
    // Index 1 is the stereo clip in the subfolder. Its pop is on both channels and still counts as
    // one plosive.
    EXPECT_EQ (json["files"][1]["plosives"].size(), 1);
    EXPECT_TRUE (d.getChildFile ("plots/a.png").existsAsFile());
    EXPECT_TRUE (d.getChildFile ("plots/b/c.png").existsAsFile());

    // Only the report and the two plots are new: no audio, no temporary file.
    EXPECT_EQ (d.findChildFiles (juce::File::findFiles, true, "*").size(), before + 3);
}

// Puts a pop on one known channel, once among four and once in a stereo pair, and reads the
// channel numbers back from both report formats.
TEST (Cli, ReportsNameTheChannelsEachPlosiveWasFoundOn)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const auto quiet = testsupport::voiceWithPops (48000.0, 0.8, {}, 0.0f, 0.05f);
    const auto popping = testsupport::voiceWithPops (48000.0, 0.8, { 0.3 }, 0.5f, 0.05f);
    writeAudio (d.getChildFile ("poly.wav"), { quiet, quiet, popping, quiet }, 48000.0, 24);
    writeAudio (d.getChildFile ("stereo.wav"), { popping, quiet }, 48000.0, 24);

    const auto csvRun = dabrelle ({ "process", "poly.wav", "stereo.wav", "--analyze", "--report", "r.csv" }, d);
    EXPECT_EQ (csvRun.code, 0) << csvRun.output;
    juce::StringArray csv;
    csv.addLines (d.getChildFile ("r.csv").loadFileAsString().trim());
    ASSERT_EQ (csv.size(), 3) << csv.joinIntoString ("\n");
    // The pop is on the third channel and the report says 3, so channels count from 1. The fields
    // after it are the outcome and the voice.
    EXPECT_TRUE (csv[1].startsWith ("poly.wav,0.30") && csv[1].contains (",3,ok,yes,")) << csv[1];
    // In stereo the plosive is listed for both channels although the pop is on the first. The
    // numbers are separated by a space, which keeps them in one CSV field.
    EXPECT_TRUE (csv[2].startsWith ("stereo.wav,0.30") && csv[2].contains (",1 2,ok,yes,")) << csv[2];

    const auto jsonRun = dabrelle ({ "process", "poly.wav", "--analyze", "--report", "r.json" }, d);
    EXPECT_EQ (jsonRun.code, 0) << jsonRun.output;
    const auto json = juce::JSON::parse (d.getChildFile ("r.json"));
    EXPECT_EQ ((int) json["files"][0]["channels"], 4);
    EXPECT_EQ (juce::JSON::toString (json["files"][0]["plosives"][0]["channels"], true), "[3]");
}

// A link inside a folder back to it (or to a folder above) is not followed round and round:
// each file is processed once, and the link is counted among what was skipped.
TEST (Cli, AFolderWithALinkBackIntoItselfIsScannedOnce)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeClip (d.getChildFile ("L/a.wav"));
    writeClip (d.getChildFile ("L/sub/b.wav"));
    // The link's target is read from the folder the link lies in, `L/sub`, so ".." is `L`.
    // Followed, it would give `L/sub/up/a.wav`, `L/sub/up/sub/up/a.wav` and so on.
    ASSERT_EQ (::symlink ("..", d.getChildFile ("L/sub/up").getFullPathName().toRawUTF8()), 0);

    const auto run = dabrelle ({ "process", "L", "--analyze", "--report", "r.csv" }, d);
    ASSERT_EQ (run.code, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("2 files: 2 analysed (0 clipped, 0 ended early), 0 failed, 1 skipped")) << run.output;
    EXPECT_TRUE (run.output.contains ("skipped 1 link in the folders: a link to a folder already scanned (1) (first: L/sub/up)"))
        << run.output;
    // A file reached through the link would have "up/" in its path.
    EXPECT_FALSE (d.getChildFile ("r.csv").loadFileAsString().contains ("up/")) << d.getChildFile ("r.csv").loadFileAsString();
}

// A folder's AIFF-C files are inputs like any other, and a file whose name says another format
// than it holds is processed as what it holds, with a note that says so.
TEST (Cli, AifcFilesAndFilesWithAWrongNameAreProcessed)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeClip (d.getChildFile ("in/take.wav"));
    juce::ChildProcess sox;
    // sox takes the output's format from its extension, which makes this a real AIFF-C file.
    ASSERT_TRUE (sox.start (juce::StringArray { "sox", d.getChildFile ("in/take.wav").getFullPathName(),
                                                d.getChildFile ("in/take.aifc").getFullPathName() }));
    // Must come before the rename below: sox reads `take.wav` under its first name.
    sox.waitForProcessToFinish (30000);
    ASSERT_TRUE (d.getChildFile ("in/take.wav").moveFileTo (d.getChildFile ("in/wav.mp3")));

    const auto run = dabrelle ({ "process", "in", "--out-dir", "out" }, d);
    ASSERT_EQ (run.code, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("2 files: 2 written")) << run.output;
    EXPECT_TRUE (run.output.contains ("note: in/wav.mp3: a WAV file, though its name ends in .mp3; read as what it holds")) << run.output;
    EXPECT_TRUE (d.getChildFile ("out/take.aifc").existsAsFile());
    // The new extension comes from the content, a WAV, and not from the .mp3 in the input's name.
    // The AIFF-C file keeps its own.
    EXPECT_TRUE (d.getChildFile ("out/wav.wav").existsAsFile());
}

// Runs the renderer on one folder again and again, with its outputs first beside the inputs and
// then in a folder within, and follows the skipped counts. They show whether earlier outputs were
// recognised or taken for new recordings.
TEST (Cli, AFolderRunTwiceSkipsItsOwnOutputsAndSaysWhatItSkipped)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeClip (d.getChildFile ("takes/a.wav"));
    writeClip (d.getChildFile ("takes/day2/b.wav"));
    // Found in a folder, this is passed over and counted, and the run still exits with 0.
    d.getChildFile ("takes/talk.m4a").replaceWithText ("said to be AAC");
    d.getChildFile ("takes/notes.txt").replaceWithText ("not audio, counted as that");

    const auto first = dabrelle ({ "process", "takes" }, d);
    ASSERT_EQ (first.code, 0) << first.output;
    EXPECT_TRUE (d.getChildFile ("takes/a_deplosived.wav").existsAsFile());
    EXPECT_TRUE (first.output.contains ("skipped 2 files in the folders: not audio the renderer reads (2) (first: takes/notes.txt)"))
        << first.output;

    // Its outputs are there: replaced, which is not what this is about.
    const auto second = dabrelle ({ "process", "takes", "--overwrite" }, d);
    ASSERT_EQ (second.code, 0) << second.output;
    // The suffix twice would mean that an output of the first run had been rendered again.
    EXPECT_FALSE (d.getChildFile ("takes/a_deplosived_deplosived.wav").exists());
    EXPECT_FALSE (d.getChildFile ("takes/day2/b_deplosived_deplosived.wav").exists());
    EXPECT_TRUE (second.output.contains ("skipped 4 files in the folders: an output of this program (2); not audio the renderer reads (2)"))
        << second.output;

    // An --out-dir that is the input folder, or holds it, would take every input for an
    // output: refused, saying so, before anything is written.
    for (const char* outDir : { "takes", ".", "takes/../takes" })
    {
        const auto same = dabrelle ({ "process", "takes", "--out-dir", outDir }, d);
        EXPECT_EQ (same.code, 2) << same.output;
        EXPECT_TRUE (same.output.contains (juce::String (juce::String (outDir) == "." ? "holds" : "is") + " the input folder takes: "))
            << same.output;
    }

    // Outputs under --out-dir inside the scanned folder are the program's own too.
    const auto third = dabrelle ({ "process", "takes", "--out-dir", "takes/fixed" }, d);
    ASSERT_EQ (third.code, 0) << third.output;
    const auto fourth = dabrelle ({ "process", "takes", "--out-dir", "takes/fixed", "--overwrite" }, d);
    ASSERT_EQ (fourth.code, 0) << fourth.output;
    // Outputs under --out-dir have no suffix in their names. Were they taken for recordings, their
    // own outputs would land in a second `fixed` inside the first.
    EXPECT_FALSE (d.getChildFile ("takes/fixed/fixed").exists());
    // Two outputs beside the inputs from the first run, and two under `takes/fixed` from the
    // third.
    EXPECT_TRUE (fourth.output.contains ("an output of this program (4)")) << fourth.output;
}

// A plot's width grows with the length of its clip, so a 0.5 s and a 12 s clip under clashing
// names tell by width whose plot a file holds. Presence alone would not show that one had replaced
// the other.
TEST (Cli, PlotsOfInputsWithOneNameNeverOverwriteEachOther)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const auto x = testsupport::voiceWithPops (48000.0, 0.5, { 0.2 }, 0.4f, 0.05f);
    const auto quiet = testsupport::voiceWithPops (48000.0, 12.0, {}, 0.4f, 0.01f); // long enough for a wider plot
    writeAudio (d.getChildFile ("tree/day1/take.wav"), { x }, 48000.0, 16);
    writeAudio (d.getChildFile ("tree/day2/take.wav"), { quiet }, 48000.0, 16);
    // Two inputs in one folder that differ in extension alone. Their plots would both be
    // `pops.png`, so the extension stays in the names.
    writeAudio (d.getChildFile ("tree/pops.aiff"), { x }, 48000.0, 16);
    writeAudio (d.getChildFile ("tree/pops.flac"), { quiet }, 48000.0, 16);

    const auto run = dabrelle ({ "process", "tree", "--out-dir", "out", "--plot", "plots" }, d);
    ASSERT_EQ (run.code, 0) << run.output;

    // Each plot is its own input's: the two takes differ in length, so do their plots.
    const auto widthOf = [&d] (const char* name)
    {
        const auto image = juce::ImageFileFormat::loadFrom (d.getChildFile (name));
        return image.isValid() ? image.getWidth() : 0;
    };

    EXPECT_GT (widthOf ("plots/day1/take.png"), 0);
    EXPECT_GT (widthOf ("plots/day2/take.png"), widthOf ("plots/day1/take.png"));
    EXPECT_GT (widthOf ("plots/pops.aiff.png"), 0);
    EXPECT_GT (widthOf ("plots/pops.flac.png"), widthOf ("plots/pops.aiff.png"));
    EXPECT_EQ (d.getChildFile ("plots").findChildFiles (juce::File::findFiles, true, "*").size(), 4);

    // Two folders named on the command line, with one name in each: the second is numbered.
    writeAudio (d.getChildFile ("mon/take.wav"), { x }, 48000.0, 16);
    writeAudio (d.getChildFile ("tue/take.wav"), { quiet }, 48000.0, 16);
    // Both files are `take.wav` within their folder, so no subfolder sets the plots apart. The
    // wider one must be `take-2.png`, as `tue` is named second.
    const auto days = dabrelle ({ "process", "mon", "tue", "--analyze", "--plot", "week" }, d);
    ASSERT_EQ (days.code, 0) << days.output;
    EXPECT_GT (widthOf ("week/take-2.png"), widthOf ("week/take.png"));
}

// Three inputs and one file that is passed over: each input must have a result in the report, a
// failed one included, and the closing count must add up.
TEST (Cli, EveryInputOfABatchHasItsOutcomeInTheReportAndTheCount)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeClip (d.getChildFile ("batch/good.wav"));
    writeClip (d.getChildFile ("batch/also.flac"), 2);
    d.getChildFile ("batch/broken.wav").replaceWithText ("RIFF? not really");
    d.getChildFile ("batch/talk.m4a").replaceWithText ("said to be AAC");

    for (const char* report : { "r.csv", "r.json" })
    {
        SCOPED_TRACE (report);
        // The second round finds the first one's outputs in `out`, hence --overwrite. The exit
        // code is 1 for the one failure, although the two other files are written.
        const auto run = dabrelle ({ "process", "batch", "--out-dir", "out", "--report", report, "--overwrite" }, d);
        EXPECT_EQ (run.code, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("3 files: 2 written (0 clipped, 0 ended early), 1 failed, 1 skipped")) << run.output;
    }

    juce::StringArray csv;
    csv.addLines (d.getChildFile ("r.csv").loadFileAsString().trim());
    // The header and one row for each of the three inputs, in the order of their names: also.flac,
    // broken.wav, good.wav. The skipped file has no row.
    ASSERT_EQ (csv.size(), 4) << csv.joinIntoString ("\n");
    // Seven commas in a row leave the six fields from start_s to channels empty. The outcome is
    // quoted because the message itself contains commas.
    EXPECT_TRUE (csv[2].startsWith ("batch/broken.wav,,,,,,,\"failed: cannot read ")) << csv[2];
    // The outcome, the voice and the minus sign of the input's peak, in the two rows around the
    // failed one.
    EXPECT_TRUE (csv[1].contains (",ok,yes,-") && csv[3].contains (",ok,yes,-")) << csv.joinIntoString ("\n");

    const auto json = juce::JSON::parse (d.getChildFile ("r.json"));
    ASSERT_EQ (json["files"].size(), 3);
    // The JSON has its files in the same order, so index 1 is the broken one here too.
    EXPECT_TRUE (json["files"][1]["outcome"].toString().startsWith ("failed: cannot read ")) << juce::JSON::toString (json);
    EXPECT_EQ (json["files"][0]["outcome"].toString(), "ok");
}
