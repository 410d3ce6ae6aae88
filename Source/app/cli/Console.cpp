#include "app/cli/Console.h"

#include "app/report/Plot.h"
#include "app/report/Report.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace app
{
namespace
{
/** Where the summary lines go: standard output, unless the audio goes there. */
std::ostream& summaries (const Command& c)
{
    return c.toStdout ? std::cerr : std::cout;
}

/** One line for what a folder scan passed over, with a count per reason, and one for each
    unfinished output a killed run left, which is the user's to remove. */
void reportSkipped (const std::vector<Skipped>& skipped)
{
    if (skipped.empty())
        return;

    std::map<juce::String, int> counts;

    for (const auto& s : skipped)
        counts[s.reason]++;

    juce::StringArray parts;

    for (const auto& [reason, count] : counts)
        parts.add (reason + " (" + juce::String (count) + ")");

    // Named by what they are, when they are all of one kind.
    const juce::String kind = skipped.front().what;
    const bool oneKind = std::all_of (skipped.begin(), skipped.end(), [&kind] (const Skipped& s) { return kind == s.what; });
    const auto noun = " " + (! oneKind ? juce::String ("entries") : skipped.size() == 1 ? kind : kind + "s");
    std::cerr << "dabrelle: skipped " << skipped.size() << noun << " in the folders: "
              << parts.joinIntoString ("; ") << " (first: " << skipped.front().name << ")\n";

    for (const auto& s : skipped)
        if (s.bytes >= 0)
            std::cerr << "dabrelle: left alone: " << s.name << " (" << juce::File::descriptionOfSizeInBytes (s.bytes)
                      << "), " << kUnfinished << "; remove it if it is not needed\n";
}

/** The warning for a file that ends before its header or its stream says it should. */
void warnCutShort (const BatchJob& j)
{
    const auto& r = j.result;
    std::cerr << "dabrelle: warning: " << j.shownName << " ends early: "
              << (r.promisedSeconds > r.seconds ? "its header promises " + juce::String (r.promisedSeconds, 3) + " s but it holds "
                                                : juce::String ("its stream stops without its end mark, so the file was cut; it holds "))
              << juce::String (r.seconds, 3) << " s; the output holds what is there\n";
}

/** The notes on what the render found in a file or chose for it, and its DC offset warning. */
void noteFindings (const BatchJob& j)
{
    const auto& r = j.result;

    if (r.looksDualMono())
        std::cerr << "dabrelle: note: " << j.shownName << ": its two channels look like two separate voices (correlation "
                  << juce::String (r.correlation, 2) << "); --split treats each as a voice of its own\n";

    if (r.lengthWarning.isNotEmpty())
        std::cerr << "dabrelle: warning: " << j.shownName << ": " << r.lengthWarning << "\n";

    if (const auto warning = dcOffsetWarning (j.shownName, r); warning.isNotEmpty())
        std::cerr << "dabrelle: warning: " << warning << "\n";

    if (const auto note = roomToneNote (j.shownName, r); note.isNotEmpty())
        std::cerr << "dabrelle: note: " << note << "\n";

    if (r.nameNote.isNotEmpty())
        std::cerr << "dabrelle: note: " << j.shownName << ": " << r.nameNote << "\n";

    if (r.narrowedFrom64)
        std::cerr << "dabrelle: note: " << j.shownName << ": written as 32-bit float, the nearest float to each 64-bit sample:"
                  << " no 64-bit output is written here\n";

    if (r.floatForLength)
        std::cerr << "dabrelle: note: " << j.shownName << ": written as 32-bit float: its 32-bit integers would take 4 GiB or"
                  << " more, which a WAV holds only as RF64, and that is written as float here\n";
}

/** The report file, when one is asked for; a string is the error. */
juce::String writeRunReport (const Command& c, const BatchJobs& jobs)
{
    // A file that failed still has its row in the report, with the error as its outcome.
    std::vector<FileReport> reports;

    for (const auto& j : jobs)
        reports.push_back ({ j->shownName, j->result });

    return writeReport (c.report, reports);
}

/** The line that counts the inputs passed over because their outputs are already there. */
void reportAlreadyDone (const std::vector<juce::String>& done)
{
    if (! done.empty())
        std::cerr << "dabrelle: " << done.size() << " already done, skipped: " << (done.size() == 1 ? "its output is" : "their outputs are")
                  << " already there (first: " << done.front() << ")\n";
}

/** The lines that count the files that clipped or ended early, and the batch's closing count. */
void reportCounts (const Command& c, const Plan& plan, const Tally& tally)
{
    const auto& jobs = plan.jobs;
    const auto& skipped = plan.skipped;

    const auto ofFiles = [&jobs] (int count)
    {
        return juce::String (count) + " of " + juce::String (jobs.size()) + (jobs.size() == 1 ? " file" : " files");
    };

    if (tally.clipped > 0)
        std::cerr << "dabrelle: " << ofFiles (tally.clipped)
                  << (c.analyze ? " would clip at their depth" : " clipped; the outputs are written, but their peaks are lost") << "\n";

    if (tally.cutShort > 0)
        std::cerr << "dabrelle: " << ofFiles (tally.cutShort) << " ended early\n";

    reportSkipped (skipped);
    reportAlreadyDone (plan.alreadyDone);

    // A batch closes with a count of each outcome.
    if (jobs.size() > 1)
    {
        const int done = (int) jobs.size() - tally.failed - tally.madeHere - tally.doneLate;
        summaries (c) << jobs.size() << " files: " << done << (c.analyze ? " analysed" : " written") << " (" << tally.clipped
                  << " clipped, " << tally.cutShort << " ended early), " << tally.failed << " failed, " << skipped.size()
                  << " skipped";

        if (const auto already = plan.alreadyDone.size() + (size_t) tally.doneLate; already > 0)
            summaries (c) << ", " << already << " already done";

        if (tally.madeHere > 0)
            summaries (c) << ", " << tally.madeHere << " made by this program";

        summaries (c) << "\n";
    }
}
} // namespace

int fail (const juce::String& message, int code)
{
    std::cerr << "dabrelle: " << message << "\n";
    return code;
}

void reportFile (const Command& c, const BatchJob& j, Tally& tally, const std::atomic<bool>& interrupted)
{
    const auto& r = j.result;

    // Resuming, an output that another run wrote meanwhile is done: no failure.
    if (r.outputAppeared && c.skipExisting)
    {
        std::cerr << "dabrelle: note: " << j.shownName << ": already done meanwhile: " << j.output.getFullPathName()
                  << " was put in place by another run while this one rendered it, and is left as it is\n";
        ++tally.doneLate;
        return;
    }

    if (r.error.isNotEmpty())
    {
        tally.code = fail (r.error, 1);
        ++tally.failed;
        return;
    }

    if (r.madeBy.isNotEmpty())
    {
        std::cerr << "dabrelle: note: " << j.shownName << ": passed over: made by this program (" << r.madeBy
                  << "), as its record says; --again processes it again\n";
        ++tally.madeHere;
        return;
    }

    const auto line = summaryLine (j.shownName, r, c.analyze ? juce::File() : j.output);
    summaries (c) << (c.toStdout && ! c.analyze ? line.replace (" (analysed, no audio written)", " -> standard output") : line) << "\n";

    if (r.cutShort())
    {
        warnCutShort (j);
        ++tally.cutShort;
    }

    noteFindings (j);

    if (r.clippedSamples > 0)
    {
        std::cerr << "dabrelle: warning: " << clippingWarning (j.shownName, r, c.analyze) << "\n";
        ++tally.clipped;
    }

    if (j.plot != juce::File() && ! interrupted)
        if (const auto error = writePlot (j.plot, j.shownName, r); error.isNotEmpty())
            tally.code = fail (error, 1);
}

int closeRun (const Command& c, const Plan& plan, Tally tally)
{
    if (c.report != juce::File())
        if (const auto error = writeRunReport (c, plan.jobs); error.isNotEmpty())
            tally.code = fail (error, 1);

    reportCounts (c, plan, tally);

    // Written, but with something the user must look at: a script or a batch runner can
    // tell this from a failure (1) and from a clean run (0).
    if ((tally.clipped > 0 || tally.cutShort > 0) && tally.code == 0)
        return 3;

    return tally.code;
}
} // namespace app
