// The renderer on what is no file on a disk: standard input and output in a pipeline, a FIFO
// named on the command line or found in a folder. Nothing here may wait without a bound: each
// program is killed, and the test fails, when it outlives its time.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace appfixture;

/** The renderer started with `args`, its standard output and error in files; killed if the
    test lets go of it while it runs. */
struct Started
{
    Started (const std::vector<juce::String>& args, const juce::File& log)
    {
        std::vector<std::string> words { DABRELLE_CLI_PATH };

        for (const auto& a : args)
            words.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& w : words)
            argv.push_back (w.data());

        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        spawned = posix_spawn (&pid, DABRELLE_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Started()
    {
        if (spawned && ! status.has_value())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The exit code once the program has ended, waiting up to `ms`; none if it still runs. */
    std::optional<int> exitWithin (int ms)
    {
        for (int waited = 0; spawned && ! status.has_value(); waited += 10)
        {
            int s = 0;

            if (::waitpid (pid, &s, WNOHANG) == pid)
                status = WIFEXITED (s) ? WEXITSTATUS (s) : 128 + WTERMSIG (s);
            else if (waited >= ms)
                break;
            else
                juce::Thread::sleep (10);
        }

        return status;
    }

    pid_t pid = 0;
    bool spawned = false;
    std::optional<int> status;
};

void writeTake (const juce::File& f)
{
    const auto x = testsupport::voiceWithPops (48000.0, 1.0, { 0.3, 0.7 }, 0.4f, 0.05f);
    writeAudio (f, { x, x }, 48000.0, 24);
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

int shell (const juce::String& script, const juce::File& cwd)
{
    juce::ChildProcess sh;

    if (! sh.start (juce::StringArray { "sh", "-c", "cd \"$1\" && " + script, "sh", cwd.getFullPathName() }))
        return -1;

    sh.readAllProcessOutput();
    return sh.waitForProcessToFinish (60000) ? (int) sh.getExitCode() : -1;
}
} // namespace

// ffmpeg's WAV to a pipe says nothing of its length (its sizes are 0xFFFFFFFF); the renderer
// reads it to its end, and what it writes to standard output is the file run's output.
TEST (CliStream, APipelineInAndOutGivesTheFileRunsOutput)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeTake (d.getChildFile ("take.wav"));
    ASSERT_EQ (shell ("ffmpeg -nostdin -loglevel error -i take.wav -c:a flac take.flac", d), 0);

    const auto file = dabrelle ({ "process", "take.flac", "-o", "file.wav" }, d);
    ASSERT_EQ (file.code, 0) << file.output;

    const juce::String cli = juce::String ("'") + DABRELLE_CLI_PATH + "'";
    ASSERT_EQ (shell ("ffmpeg -nostdin -loglevel error -i take.flac -c:a pcm_s24le -f wav - | " + cli
                      + " process - -o - 2> log.txt | sox -t wav - piped.wav",
                      d),
               0)
        << d.getChildFile ("log.txt").loadFileAsString();

    const auto log = d.getChildFile ("log.txt").loadFileAsString();
    EXPECT_TRUE (log.contains ("-: 1.00 s, 2 plosives")) << log; // the summary, on standard error
    EXPECT_TRUE (log.contains ("-> standard output")) << log;
    const auto piped = readAudio (d.getChildFile ("piped.wav"));
    const auto fromFile = readAudio (d.getChildFile ("file.wav"));
    ASSERT_EQ (piped.channels.size(), 2u);
    EXPECT_EQ (piped.bits, fromFile.bits);
    EXPECT_TRUE (piped.channels == fromFile.channels) << "the pipe's output differs from the file's";

    // Without sox the bytes themselves are the file run's, header and all.
    ASSERT_EQ (shell ("cat take.flac | " + cli + " process - -o - > raw.wav 2> /dev/null", d), 0);
    EXPECT_EQ (bytesOf (d.getChildFile ("raw.wav")), bytesOf (d.getChildFile ("file.wav")));

    // /dev/stdin, and bash's <(...), are pipes too.
    ASSERT_EQ (shell ("cat take.flac | " + cli + " process /dev/stdin -o stdin.wav > /dev/null 2>&1", d), 0);
    EXPECT_EQ (bytesOf (d.getChildFile ("stdin.wav")), bytesOf (d.getChildFile ("file.wav")));

    // Standard input has no name to write beside.
    const auto nameless = dabrelle ({ "process", "-" }, d);
    EXPECT_EQ (nameless.code, 2) << nameless.output;
    EXPECT_TRUE (nameless.output.contains ("standard input (-) has no name to write an output beside")) << nameless.output;
}

// A FIFO named on the command line is read once, as a stream, when a writer comes; with no
// writer it waits, and a termination request ends the wait at once, leaving nothing.
TEST (CliStream, AFifoIsReadOnceOrEndedBySigterm)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeTake (d.getChildFile ("take.wav"));
    const auto fifo = d.getChildFile ("live.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto out = d.getChildFile ("live_out.wav").getFullPathName();

    {
        Started run ({ "process", fifo.getFullPathName(), "-o", out }, d.getChildFile ("log1.txt"));
        ASSERT_TRUE (run.spawned);
        juce::Thread::sleep (300); // long enough to be waiting on the FIFO
        EXPECT_FALSE (run.exitWithin (0).has_value()) << d.getChildFile ("log1.txt").loadFileAsString();
        ::kill (run.pid, SIGTERM);
        const auto code = run.exitWithin (1000);
        ASSERT_TRUE (code.has_value()) << "still running a second after SIGTERM";
        EXPECT_EQ (*code, 130) << d.getChildFile ("log1.txt").loadFileAsString();
        EXPECT_FALSE (juce::File (out).exists());
    }

    // A writer that comes later: the stream is rendered as the file would be.
    ASSERT_EQ (dabrelle ({ "process", "take.wav", "-o", "file.wav" }, d).code, 0);
    Started run ({ "process", fifo.getFullPathName(), "-o", out }, d.getChildFile ("log2.txt"));
    ASSERT_TRUE (run.spawned);
    std::thread writer ([&]
    {
        // Opened without waiting: if the renderer is gone, this gives up instead of hanging.
        int fd = -1;

        for (int i = 0; i < 500 && fd < 0; ++i, juce::Thread::sleep (10))
            fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (fd < 0)
            return;

        ::fcntl (fd, F_SETFL, 0);
        const auto bytes = bytesOf (d.getChildFile ("take.wav"));
        EXPECT_EQ (::write (fd, bytes.getData(), bytes.getSize()), (ssize_t) bytes.getSize());
        ::close (fd);
    });
    const auto code = run.exitWithin (30000);
    writer.join();
    ASSERT_TRUE (code.has_value()) << "the stream's render did not end";
    EXPECT_EQ (*code, 0) << d.getChildFile ("log2.txt").loadFileAsString();
    EXPECT_EQ (bytesOf (juce::File (out)), bytesOf (d.getChildFile ("file.wav")));

    // A device is no file: refused with its reason, at once.
    const auto device = dabrelle ({ "process", "/dev/zero", "-o", "zero.wav" }, d);
    EXPECT_EQ (device.code, 1) << device.output;
    EXPECT_TRUE (device.output.contains ("cannot read /dev/zero: it is a device, not a file")) << device.output;
}

// A FIFO among a folder's files is no recording: passed over and counted, and the run goes
// on without waiting for it. Were it waited on, SIGTERM would still have to end the run.
TEST (CliStream, AFifoInAFolderIsPassedOverAndCounted)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    writeTake (d.getChildFile ("in/a.wav"));
    ASSERT_EQ (::mkfifo (d.getChildFile ("in/b.wav").getFullPathName().toRawUTF8(), 0644), 0);
    const auto log = d.getChildFile ("log.txt");

    Started run ({ "process", d.getChildFile ("in").getFullPathName(), "--out-dir", d.getChildFile ("out").getFullPathName() }, log);
    ASSERT_TRUE (run.spawned);
    auto code = run.exitWithin (20000);

    if (! code.has_value())
    {
        ::kill (run.pid, SIGTERM);
        code = run.exitWithin (1000);
        ASSERT_TRUE (code.has_value()) << "waited on the FIFO, and still running a second after SIGTERM";
        FAIL() << "waited on the FIFO; ended by SIGTERM with " << *code << ": " << log.loadFileAsString();
    }

    EXPECT_EQ (*code, 0) << log.loadFileAsString();
    EXPECT_TRUE (log.loadFileAsString().contains ("skipped 1 file in the folders: a FIFO, device or socket, not a file (1)"))
        << log.loadFileAsString();
    EXPECT_TRUE (d.getChildFile ("out/a.wav").existsAsFile());
    EXPECT_FALSE (d.getChildFile ("out/b.wav").exists());
}

// An interrupted batch stops at once: no file is started after the signal, and the run says
// in one line how many were written and how many not, rather than a line for each.
TEST (CliStream, AnInterruptedBatchSaysSoInOneLine)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const auto x = testsupport::voiceWithPops (48000.0, 2.0, { 0.5, 1.5 }, 0.4f, 0.05f);
    constexpr int files = 100;

    for (int i = 0; i < files; ++i)
        writeAudio (d.getChildFile ("in/take" + juce::String (i).paddedLeft ('0', 3) + ".wav"), { x }, 48000.0, 16);

    const auto out = d.getChildFile ("out");
    const auto log = d.getChildFile ("log.txt");
    Started run ({ "process", d.getChildFile ("in").getFullPathName(), "--out-dir", out.getFullPathName(), "--jobs", "1" }, log);
    ASSERT_TRUE (run.spawned);

    for (int i = 0; i < 1000 && out.findChildFiles (juce::File::findFiles, false, "take*.wav").isEmpty(); ++i)
        juce::Thread::sleep (5);

    ::kill (run.pid, SIGTERM);
    const auto code = run.exitWithin (1000);
    ASSERT_TRUE (code.has_value()) << "still running a second after SIGTERM";
    EXPECT_EQ (*code, 130) << log.loadFileAsString();

    const auto lines = juce::StringArray::fromLines (log.loadFileAsString().trim());
    const auto written = out.findChildFiles (juce::File::findFiles, false, "*").size();
    int closing = 0;

    for (const auto& line : lines)
    {
        EXPECT_FALSE (line.startsWith ("dabrelle: interrupted: /")) << "a line for each file: " << line;

        if (line.startsWith ("dabrelle: interrupted: "))
        {
            ++closing;
            EXPECT_EQ (line, "dabrelle: interrupted: " + juce::String (written) + " written, " + juce::String (files - written)
                                 + " not written; nothing partial is left");
        }
    }

    EXPECT_EQ (closing, 1) << log.loadFileAsString();
    EXPECT_GT (written, 0);
    EXPECT_LT (written, files) << "every file was written before the signal: make the batch longer";
}
