#pragma once

#include "app/cli/Options.h"
#include "app/render/RenderResult.h"

#include <atomic>
#include <memory>
#include <variant>
#include <vector>

// What a run will do, decided before anything is written: the inputs' jobs with their
// outputs and plots, and what a folder scan passed over. Nothing here prints.
namespace app
{
/** One input of a run: where it is read and written, and, once rendered, what came of it. */
struct BatchJob
{
    juce::File input;       // none for standard input
    juce::String shownName; // as the user named it, for messages and reports
    bool stream = false;    // standard input or a FIFO: read once, to its end, before the render
    juce::File output;      // none for standard output
    juce::File plot; // where its plot goes, when one is asked for
    RenderResult result;
    std::atomic<bool> finished { false };
    bool stopped = false; // ended by an interrupt: not written
};

using BatchJobs = std::vector<std::unique_ptr<BatchJob>>;

/** What a folder scan found besides the files to process. */
struct Skipped
{
    juce::String name, reason;
    juce::int64 bytes = -1;         // for a file left alone that the user may want to remove; else -1
    const char* what = "file";      // or "link" (not followed), "folder" (not read)
};

struct Plan
{
    BatchJobs jobs;
    std::vector<Skipped> skipped;
    std::vector<juce::String> alreadyDone; // --skip-existing: the inputs passed over, their outputs already there
};

/** What a plan's caller can see of it while it is made, and how it stops it. */
struct PlanProgress
{
    std::atomic<size_t>* found = nullptr;      // entries of the folders scanned so far
    const std::atomic<bool>* cancel = nullptr; // when it becomes true, the plan stops: refused with kPlanInterrupted
};

/** The refusal of a plan stopped by its caller. */
constexpr const char* kPlanInterrupted = "interrupted while planning: nothing was written";

/** The reason given for a file a killed run left half written. */
constexpr const char* kUnfinished = "an unfinished output of an interrupted run";

/** The jobs for the command's inputs, with their outputs and plots, and what a folder scan
    passed over; a string is the error. An output already there refuses the run, naming every
    one, unless the command replaces them (--overwrite) or passes over their inputs
    (--skip-existing: the plan may then hold no job). */
std::variant<Plan, juce::String> planJobs (const Command& c, const juce::File& cwd, const PlanProgress& progress = {});

/** The folders that writing the run's outputs, plots and report would create, deepest first. */
std::vector<juce::File> foldersToBeMade (const Command& c, const BatchJobs& jobs);
} // namespace app
