#include "app/cli/BatchRunner.h"

#include "app/cli/Console.h"
#include "app/files/Streams.h"
#include "app/render/Render.h"
#include "Parameters.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace app
{
namespace
{
/** How far a run has come: what its workers have done, and what its progress line shows. */
struct Progress
{
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<size_t> finished { 0 }, workersLeft { 0 };
    std::atomic<juce::int64> frames { 0 }, totalFrames { 0 };
    std::atomic<bool> measured { false }; // totalFrames holds every input's length

    void notify()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
        }
        changed.notify_all();
    }
};

/** The progress line on a terminal (by frames once every input's length is known, by files
    until then), else a line for each file done; until the last worker stops, which it shows
    at once, not at the next tick. */
void showProgress (const BatchJobs& jobs, Progress& progress, bool terminal)
{
    size_t reported = 0;

    for (;;)
    {
        const bool over = progress.workersLeft == 0;
        const auto done = progress.finished.load();

        if (terminal)
        {
            const auto total = progress.totalFrames.load();
            const double fraction = progress.measured ? (total > 0 ? (double) progress.frames.load() / (double) total : 1.0)
                                                      : (double) done / (double) jobs.size();
            const int filled = juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * 30.0);
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (30 - filled), '.') << "] "
                      << juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * 100.0) << "%  " << done << "/" << jobs.size()
                      << " files" << std::flush;
        }
        else
        {
            // Failures are reported with their errors at the end.
            for (; reported < jobs.size() && jobs[reported]->finished; ++reported)
                if (jobs[reported]->result.error.isEmpty() && jobs[reported]->result.madeBy.isEmpty())
                    std::cerr << "done " << jobs[reported]->shownName << "\n";
        }

        if (over)
            break;

        std::unique_lock<std::mutex> hold (progress.lock);
        progress.changed.wait_for (hold, std::chrono::milliseconds (100), [&progress] { return progress.workersLeft == 0; });
    }

    if (terminal)
        std::cerr << "\n";
}

using Processors = std::vector<std::unique_ptr<PlosiveProcessor>>;

RenderResult failure (const juce::String& message)
{
    RenderResult r;
    r.error = message;
    return r;
}

/** One job's render: a stream read to its end into a temporary file first, an output meant
    for standard output rendered into one and sent from there. */
RenderResult renderJob (PlosiveProcessor& p, const BatchJob& job, const Command& c, std::atomic<juce::int64>& frames,
                        const std::atomic<bool>& interrupted, RenderOptions options)
{
    auto in = job.input;
    std::optional<juce::TemporaryFile> captured;

    if (job.stream)
    {
        const bool standardInput = job.input == juce::File();
        const auto name = standardInput ? juce::String ("standard input") : job.input.getFullPathName();

        if (standardInput && isatty (STDIN_FILENO))
            return failure ("cannot read standard input: it is a terminal; pipe audio into it (... | dabrelle process - -o OUT)");

        const int fd = standardInput ? STDIN_FILENO : openStream (job.input);

        if (fd < 0)
            return failure ("cannot read " + name + ": " + juce::String (std::strerror (errno)));

        captured.emplace();
        const auto error = captureStream (fd, captured->getFile(), interrupted);

        if (! standardInput)
            ::close (fd);

        if (error.isNotEmpty())
            return failure ((interrupted ? "interrupted: " : "cannot read ") + name + (interrupted ? " was not read to its end" : ": " + error));

        in = captured->getFile();
    }

    auto out = job.output;
    std::optional<juce::TemporaryFile> sent;

    if (c.toStdout && ! c.analyze)
    {
        sent.emplace (".wav");
        out = sent->getFile();
        options.replaceExisting = true;
    }

    options.inputAsGiven = job.stream ? juce::String() : job.shownName;
    auto result = renderFile (p, in, out, frames, &interrupted, options);

    if (captured.has_value())
        result.error = result.error.replace (captured->getFile().getFullPathName(), job.shownName);

    // A pipe waits for audio: an input passed over as this program's own output sends none,
    // and says so as an error rather than leaving the next program an empty stream.
    if (sent.has_value() && result.error.isEmpty() && result.madeBy.isNotEmpty())
        result.error = job.shownName + " was made by this program (" + result.madeBy + "): nothing was sent to standard output;"
                       " --again processes it again";
    else if (sent.has_value() && result.error.isEmpty())
        if (const auto error = sendToStandardOutput (out, interrupted); error.isNotEmpty())
            result.error = "cannot write to standard output: " + error;

    return result;
}

/** What the outputs' record says made them: the program, its version, and the settings,
    the plug-in's parameters in their table's order, a switch only when on ("Dabrelle 1.0.0
    sens 50 amount 70 freq 150 out 0"). */
juce::String recordOf (PlosiveProcessor& p)
{
    juce::String record = juce::String ("Dabrelle ") + DABRELLE_VERSION;

    for (const auto& parameter : parameters::kAll)
    {
        auto* param = p.apvts.getParameter (parameter.id);

        if (param == nullptr)
            continue;

        const float value = param->convertFrom0to1 (param->getValue());

        if (parameter.kind == parameters::Kind::number)
            record << " " << parameter.id << " " << juce::String (value, value == std::round (value) ? 0 : 1);
        else if (value > 0.5f)
            record << " " << parameter.id;
    }

    return record;
}

/** Renders the jobs on `processors.size()` threads, one processor each, showing progress.
    Once `interrupted` is true no job is started, and those running stop. */
void renderAll (const Command& c, BatchJobs& jobs, Processors& processors, const std::atomic<bool>& interrupted)
{
    const bool terminal = isatty (STDERR_FILENO) != 0;
    Progress progress;
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> threads;
    RenderOptions options { c.bits, c.analyze, c.plot != juce::File(), c.channels, c.split, c.coldStart };
    options.removeDc = c.removeDc;
    options.integer32 = c.integer32;
    options.stream = c.stream;
    options.replaceExisting = c.overwrite;
    options.again = c.again;
    options.record = recordOf (*processors.front());
    progress.workersLeft = processors.size();

    for (auto& processor : processors)
    {
        threads.emplace_back ([&, p = processor.get()]
        {
            for (size_t i; ! interrupted && (i = next++) < jobs.size();)
            {
                jobs[i]->result = renderJob (*p, *jobs[i], c, progress.frames, interrupted, options);
                jobs[i]->stopped = interrupted && jobs[i]->result.error.isNotEmpty();
                jobs[i]->finished = true;
                ++progress.finished;
            }

            if (--progress.workersLeft == 0)
                progress.notify();
        });
    }

    // The inputs' lengths, for the progress line by frames, are read beside the renders, so
    // that the first render starts at once however many files there are.
    std::thread measure;

    if (terminal)
        measure = std::thread ([&]
        {
            juce::int64 total = 0;

            for (const auto& j : jobs)
            {
                if (interrupted || progress.workersLeft == 0)
                    return;

                total += lengthOf (j->input);
            }

            progress.totalFrames = total;
            progress.measured = true;
        });

    showProgress (jobs, progress, terminal);

    for (auto& t : threads)
        t.join();

    if (measure.joinable())
        measure.join();
}

/** One processor with the command's settings for each thread the run uses (--jobs, or one a
    core, but no more than there are files); a string is the error. */
juce::String makeProcessors (const Command& c, size_t files, Processors& processors)
{
    const int workers = juce::jlimit (1, (int) files, c.jobs > 0 ? c.jobs : (int) std::thread::hardware_concurrency());

    for (int i = 0; i < workers; ++i)
    {
        processors.push_back (std::make_unique<PlosiveProcessor>());

        if (const auto error = applySettings (*processors.back(), c.settings); error.isNotEmpty())
            return error;
    }

    return {};
}

void removeEmptyFolders (const std::vector<juce::File>& folders)
{
    for (const auto& folder : folders)
        if (folder.isDirectory() && folder.findChildFiles (juce::File::findFiles, true, "*").isEmpty())
            folder.deleteRecursively();
}
} // namespace

int runJobs (const Command& c, Plan& plan, const std::atomic<bool>& interrupted)
{
    auto& jobs = plan.jobs;

    // Every input already done (--skip-existing): nothing to render.
    if (jobs.empty())
        return closeRun (c, plan, {});

    Processors processors;

    if (const auto error = makeProcessors (c, jobs.size(), processors); error.isNotEmpty())
        return fail (error, 2);

    const auto newFolders = foldersToBeMade (c, jobs);
    renderAll (c, jobs, processors, interrupted);

    Tally tally;

    // The files an interrupt stopped, or never started, are counted in one line.
    for (const auto& j : jobs)
        if (j->finished && ! j->stopped)
            reportFile (c, *j, tally, interrupted);

    // An interrupted run leaves no report of the part it did, and none of the folders it made
    // for what it did not finish.
    if (interrupted)
    {
        removeEmptyFolders (newFolders);
        const auto written = std::count_if (jobs.begin(), jobs.end(), [] (const auto& j) { return j->finished && j->result.error.isEmpty(); });
        std::cerr << "dabrelle: interrupted: " << written << (c.analyze ? " analysed, " : " written, ") << (jobs.size() - (size_t) written)
                  << (c.analyze ? " not analysed" : " not written") << "; nothing partial is left\n";
        return 130;
    }

    return closeRun (c, plan, tally);
}
} // namespace app
