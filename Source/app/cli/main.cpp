// dabrelle: the plug-in's engine on audio files. See usage() for the command line.
#include "app/cli/BatchRunner.h"
#include "app/cli/Console.h"
#include "app/cli/MemoryReuse.h"
#include "app/cli/Options.h"
#include "app/cli/Planning.h"

#include "DemoData.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace app;

/** Set by Ctrl-C or a termination request: renders stop and remove their temporary files. */
std::atomic<bool> interrupted { false };

void onInterrupt (int)
{
    interrupted = true;
}

/** The plan of a run, made while a line on a terminal counts what the scan has found (from
    its first moments: a folder of many files takes a while), and stopped by an interrupt. */
std::variant<Plan, juce::String> planWithProgress (const Command& c, const juce::File& cwd)
{
    std::atomic<size_t> found { 0 };
    std::atomic<bool> planned { false };
    std::mutex lock;
    std::condition_variable done;
    std::thread line;

    if (isatty (STDERR_FILENO))
        line = std::thread ([&]
        {
            bool shown = false;
            std::unique_lock<std::mutex> hold (lock);

            while (! done.wait_for (hold, std::chrono::milliseconds (200), [&planned] { return planned.load(); }))
            {
                std::cerr << "\rscanning: " << found.load() << " entries found" << std::flush;
                shown = true;
            }

            if (shown)
                std::cerr << "\r\033[K" << std::flush;
        });

    auto plan = planJobs (c, cwd, { &found, &interrupted });

    {
        const std::lock_guard<std::mutex> hold (lock);
        planned = true;
    }

    done.notify_all();

    if (line.joinable())
        line.join();

    return plan;
}

int runDemo (const Command& c, const juce::File& cwd)
{
    const auto dir = c.outDir != juce::File() ? c.outDir : cwd.getChildFile ("dabrelle-demo");

    if (! dir.createDirectory())
        return fail ("cannot create " + dir.getFullPathName(), 1);

    const auto clip = dir.getChildFile ("demo.wav");

    if (! clip.replaceWithData (DemoData::demo_wav, static_cast<size_t> (DemoData::demo_wavSize)))
        return fail ("cannot write " + clip.getFullPathName(), 1);

    Command process;
    process.kind = Command::Kind::process;
    process.inputs.add (clip.getFullPathName());
    process.output = dir.getChildFile ("demo_deplosived.wav");
    process.report = dir.getChildFile ("demo_report.csv");
    process.plot = dir.getChildFile ("demo_plot.png");
    process.jobs = 1;
    process.overwrite = true; // the demo's own files, from an earlier demo

    auto planned = planJobs (process, cwd);
    const int code = runJobs (process, std::get<Plan> (planned), interrupted);

    if (code == 0)
        std::cout << "\nThe demo's results are in " << dir.getFullPathName() << ":\n"
                  << "  demo.wav              the clip as recorded, with its pops\n"
                  << "  demo_deplosived.wav   the clip with the pops removed\n"
                  << "  demo_report.csv       where each plosive was found and how much was cut\n"
                  << "  demo_plot.png         the whole clip in the plug-in's activity-screen style\n";

    return code;
}
} // namespace

int main (int argc, char** argv)
{
    app::reuseFreedMemory();
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    auto parsed = parseCommand (args, cwd);

    if (auto* error = std::get_if<juce::String> (&parsed))
        return fail (*error + "\n" + usage(), 2);

    const auto& command = std::get<Command> (parsed);
    const juce::ScopedJuceInitialiser_GUI juceInit;

    // Without SA_RESTART: a system call that waits returns when a signal comes. Every wait
    // of a run is bounded besides, so that it sees the flag within a moment. A reader of
    // standard output that goes away is an error of the write, not the end of the program.
    struct sigaction stop {};
    stop.sa_handler = onInterrupt;
    sigemptyset (&stop.sa_mask);
    sigaction (SIGINT, &stop, nullptr);
    sigaction (SIGTERM, &stop, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    switch (command.kind)
    {
        case Command::Kind::help:
            std::cout << help();
            return 0;

        case Command::Kind::version:
            std::cout << versionText() << "\n";
            return 0;

        case Command::Kind::demo:
            return runDemo (command, cwd);

        case Command::Kind::process:
        default:
        {
            auto planned = planWithProgress (command, cwd);

            if (auto* error = std::get_if<juce::String> (&planned))
                return fail (*error, *error == kPlanInterrupted ? 130 : 2);

            return runJobs (command, std::get<Plan> (planned), interrupted);
        }
    }
}
