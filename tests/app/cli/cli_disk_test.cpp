// The renderer on a file system that refuses its writes: a report or a plot that cannot be
// written is an error that names the file and the system's reason, counts in the exit code,
// and leaves nothing half-written.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
using namespace appfixture;

/** A small tmpfs mounted on a folder for the test's lifetime (root only, as CI runs). */
struct SmallFileSystem
{
    explicit SmallFileSystem (const juce::File& folder) : where (folder)
    {
        where.createDirectory();
        mounted = geteuid() == 0 && run ("mount -t tmpfs -o size=300k tmpfs");
    }

    ~SmallFileSystem()
    {
        if (mounted)
            run ("umount");
    }

    bool run (const juce::String& command) const
    {
        return std::system ((command + " '" + where.getFullPathName() + "' 2> /dev/null").toRawUTF8()) == 0;
    }

    juce::File where;
    bool mounted = false;
};
} // namespace

TEST (CliDisk, AReportOrPlotThatCannotBeWrittenIsAnErrorAndLeavesNothing)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeAudio (d.getChildFile ("v.wav"), { testsupport::voiceWithPops (48000.0, 1.0, { 0.3 }) }, 48000.0, 16);
    const SmallFileSystem small (d.getChildFile ("small"));

    if (! small.mounted)
        GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs the tests as root)";

    // Full: a file takes every block there is.
    std::system (("dd if=/dev/zero of='" + small.where.getChildFile ("fill").getFullPathName() + "' bs=4k 2> /dev/null").toRawUTF8());

    struct Case
    {
        const char* what;
        const char* reason;
    };

    for (const auto& c : { Case { "full", "No space left on device" }, Case { "read-only", "Read-only file system" } })
    {
        SCOPED_TRACE (c.what);

        if (juce::String (c.what) == "read-only")
        {
            small.where.getChildFile ("fill").deleteFile();
            ASSERT_TRUE (small.run ("mount -o remount,ro"));
        }

        for (const char* report : { "small/r.json", "small/r.csv" })
        {
            const auto run = dabrelle ({ "process", "v.wav", "--analyze", "--report", report, "--plot", "small/p.png" }, d);
            EXPECT_EQ (run.code, 1) << run.output;
            EXPECT_TRUE (run.output.contains ("cannot write the report " + d.getChildFile (report).getFullPathName() + ": " + c.reason))
                << run.output;
            EXPECT_TRUE (run.output.contains ("cannot write the plot " + small.where.getChildFile ("p.png").getFullPathName() + ": "
                                              + c.reason))
                << run.output;

            // Nothing but what was there before: no empty report, no broken picture, no temporary file.
            const auto left = small.where.findChildFiles (juce::File::findFiles, true, "*");
            EXPECT_LE (left.size(), 1) << left[0].getFileName();

            for (const auto& f : left)
                EXPECT_EQ (f.getFileName(), "fill");
        }

        // The audio's output, and a folder for it, fail with the system's words too.
        const auto audio = dabrelle ({ "process", "v.wav", "-o", "small/out.wav" }, d);
        EXPECT_EQ (audio.code, 1) << audio.output;
        EXPECT_TRUE (audio.output.contains ("cannot write " + small.where.getChildFile ("out.wav").getFullPathName() + ": " + c.reason))
            << audio.output;

        // An output that fills the disk halfway through (a write that stops short, then one
        // that fails) names the system's reason too, in every format written.
        if (juce::String (c.what) == "full")
        {
            const auto fill = small.where.getChildFile ("fill");
            fill.deleteFile();
            // More than the disk holds, in FLAC too: noise in one channel (a second alike would cost FLAC nothing).
            writeAudio (d.getChildFile ("long.wav"), { testsupport::noise (48000 * 6, 0.25f) }, 48000.0, 24);

            for (const char* name : { "small/long.wav", "small/long.aiff", "small/long.aifc", "small/long.flac" })
            {
                const auto filled = dabrelle ({ "process", "long.wav", "-o", name, "--bits", "16" }, d);
                EXPECT_EQ (filled.code, 1) << name << ": " << filled.output;
                EXPECT_TRUE (filled.output.contains ("cannot write " + d.getChildFile (name).getFullPathName() + ": " + c.reason))
                    << name << ": " << filled.output;
                EXPECT_FALSE (d.getChildFile (name).exists()) << name;
            }

            std::system (("dd if=/dev/zero of='" + fill.getFullPathName() + "' bs=4k 2> /dev/null").toRawUTF8());
        }

        // A full tmpfs still makes folders, which take no blocks: the write fails.
        const auto folder = dabrelle ({ "process", "v.wav", "--out-dir", "small/new-" + juce::String (c.what) }, d);
        EXPECT_EQ (folder.code, 1) << folder.output;
        EXPECT_TRUE (folder.output.contains (juce::String (c.what) == "full" ? "/v.wav: No space left on device"
                                                                             : "cannot create its folder: Read-only file system"))
            << folder.output;
        EXPECT_FALSE (small.where.getChildFile ("out.wav").exists());
    }
}
