#include "app/cli/Planning.h"

#include "app/formats/ContentType.h"
#include "app/cli/FolderScan.h"
#include "app/render/InputFile.h"
#include "app/render/Render.h"
#include "app/files/Streams.h"
#include "app/files/WriteThrough.h"

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>

namespace app
{
namespace
{
/** A name that says audio of a format read here, whatever its case: such a file is tried, and
    what is wrong with it said, even when its first bytes name no format (a take a recorder
    left damaged). */
bool isAudioFile (const juce::File& f)
{
#if DABRELLE_OPUS
    return f.hasFileExtension ("wav;wave;bwf;rf64;aif;aiff;aifc;flac;ogg;oga;opus;mp3");
#else
    return f.hasFileExtension ("wav;wave;bwf;rf64;aif;aiff;aifc;flac;ogg;oga;mp3");
#endif
}

/** True for a file found in a folder that is taken for audio: what its first bytes say (a
    format read here, or one ffmpeg decodes), whatever its name; or a name that says a format
    read here. */
bool takesAsAudio (const juce::File& f)
{
    return isAudioFile (f) || readsFormat (formatByContent (f)) || decodedFormatByContent (f).isNotEmpty();
}

constexpr const char* kNotAudio = "not audio the renderer reads";

/** An output's name for an input's: the same, but a lossy input's audio, or one of a name
    that says a format not written here, is written as WAV. */
juce::String outputName (const juce::File& in, const juce::String& suffix = {})
{
    const auto ext = in.hasFileExtension ("wav;aif;aiff;aifc;flac") ? in.getFileExtension() : juce::String (".wav");
    return in.getFileNameWithoutExtension() + suffix + ext;
}

constexpr const char* kOutputSuffix = "_deplosived";

juce::File defaultOutput (const juce::File& in)
{
    return in.getSiblingFile (outputName (in, kOutputSuffix));
}

/** Why a file found in a folder is not processed, or empty when it is. The renderer's own
    outputs (an earlier run's NAME_deplosived files, or anything under --out-dir) are not
    taken for recordings, and a file that is no audio it reads is counted as that. */
juce::String reasonToSkip (const juce::File& f, const Command& c)
{
    if (! takesAsAudio (f))
        return kNotAudio;

    if (isUnfinishedOutput (f))
        return kUnfinished;

    if (f.getFileNameWithoutExtension().endsWith (kOutputSuffix) || (c.outDir != juce::File() && f.isAChildOf (c.outDir)))
        return "an output of this program";

    return {};
}

/** Why --out-dir cannot be used with an input folder, or empty: the folder itself, or one
    that holds it, would have every input taken for an output of this program. */
juce::String outDirClash (const juce::File& folder, const juce::String& shown, const Command& c)
{
    if (c.outDir == juce::File() || c.analyze)
        return {};

    if (! isSameOrInside (folder, c.outDir))
        return {};

    const bool same = isSameOrInside (c.outDir, folder);
    return "--out-dir " + c.outDir.getFullPathName() + (same ? " is the input folder " + shown : " holds the input folder " + shown)
           + ": outputs and inputs would be mixed up; name another folder for --out-dir, or leave it out to write"
           + " NAME" + kOutputSuffix + " files beside the inputs";
}

/** The links, folders and dangling links a scan passed over, on the skipped list. */
void skipWhatScanPassedOver (const FolderScan& scan, const juce::File& cwd, std::vector<Skipped>& skipped)
{
    for (const auto& loop : scan.loops)
        skipped.push_back ({ loop.getRelativePathFrom (cwd), "a link to a folder already scanned", -1, "link" });

    for (const auto& folder : scan.unreadable)
        skipped.push_back ({ folder.getRelativePathFrom (cwd), "a folder that may not be read", -1, "folder" });

    for (const auto& link : scan.broken)
        if (takesAsAudio (link))
            skipped.push_back ({ link.getRelativePathFrom (cwd), "a link to nothing", -1, "link" });

    for (const auto& repeat : scan.repeats)
        if (takesAsAudio (repeat))
            skipped.push_back ({ repeat.getRelativePathFrom (cwd), "a link to a file already taken", -1, "link" });

    // Named on the command line a FIFO is read as a stream; found in a folder it is no
    // recording (and opening one waits for a writer): passed over, as devices and sockets are.
    for (const auto& special : scan.special)
        skipped.push_back ({ special.getRelativePathFrom (cwd), "a FIFO, device or socket, not a file", -1, "file" });
}

/** Adds the audio files found below the folder `path` to the plan, each one's folder below
    `path` to `folders`, and what was passed over to the plan's skipped list. */
void planFolder (const juce::File& path, const Command& c, const juce::File& cwd, Plan& plan, std::vector<juce::String>& folders,
                 const PlanProgress& progress)
{
    const auto scan = scanFolder (path, progress.found, progress.cancel);
    skipWhatScanPassedOver (scan, cwd, plan.skipped);

    for (const auto& f : scan.files)
    {
        if (const auto reason = reasonToSkip (f, c); reason.isNotEmpty())
        {
            plan.skipped.push_back ({ f.getRelativePathFrom (cwd), reason, reason == kUnfinished ? f.getSize() : -1 });
            continue;
        }

        const auto folder = f.getParentDirectory().getRelativePathFrom (path);
        auto job = std::make_unique<BatchJob>();
        job->input = f;
        job->shownName = f.getRelativePathFrom (cwd);
        job->output = c.outDir != juce::File() ? c.outDir.getChildFile (folder).getChildFile (outputName (f)) : defaultOutput (f);
        plan.jobs.push_back (std::move (job));
        folders.push_back (folder == "." ? juce::String() : folder);
    }
}

/** The job for an input file named on the command line as `arg`: - is standard input, and a
    FIFO is read as a stream. */
std::unique_ptr<BatchJob> planFile (const juce::File& path, const juce::String& arg, const Command& c)
{
    auto job = std::make_unique<BatchJob>();
    const bool standardInput = arg == "-";
    job->input = standardInput ? juce::File() : path;
    job->shownName = arg;
    job->stream = standardInput || kindOf (path) == PathKind::fifo;
    job->output = c.toStdout ? juce::File()
                  : c.output != juce::File() ? c.output
                  : c.outDir != juce::File() ? c.outDir.getChildFile (outputName (path))
                                             : defaultOutput (path);
    return job;
}

/** Each input's jobs on the plan, with its folder below the folder it was found in (empty
    for a file named itself); a string is the error. */
juce::String planInputs (const Command& c, const juce::File& cwd, Plan& plan, std::vector<juce::String>& folders,
                         const PlanProgress& progress)
{
    for (const auto& arg : c.inputs)
    {
        const auto path = cwd.getChildFile (arg);

        if (path.isDirectory())
        {
            if (const auto clash = outDirClash (path, arg, c); clash.isNotEmpty())
                return clash;

            planFolder (path, c, cwd, plan, folders, progress);
            continue;
        }

        plan.jobs.push_back (planFile (path, arg, c));
        folders.emplace_back();
    }

    return {};
}

/** Why the jobs' outputs cannot be written, or empty: one would overwrite its input, or two
    would be one file. Each path is resolved once, and the outputs met so far are looked up,
    so that a batch of many files is checked in time in proportion to their number. */
juce::String outputsCollide (const BatchJobs& jobs)
{
    std::map<juce::String, size_t> written; // each output's path, through links, and its job

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        if (jobs[i]->output == juce::File()) // standard output
            continue;

        const auto out = jobs[i]->output.getLinkedTarget();

        if (out == jobs[i]->input.getLinkedTarget())
            return "refusing to overwrite the input " + jobs[i]->input.getFullPathName();

        if (const auto [at, added] = written.emplace (out.getFullPathName(), i); ! added)
            return "two inputs would both be written to " + out.getFullPathName() + ": " + jobs[at->second]->shownName + " and "
                   + jobs[i]->shownName;
    }

    return {};
}

/** True when something has `f`'s name: a file, a folder, a link, even one to nothing. */
bool isThere (const juce::File& f)
{
    struct stat s {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &s) == 0;
}

/** A path as the user would type it from `cwd`: below it, relative; else whole. */
juce::String shownPath (const juce::File& f, const juce::File& cwd)
{
    return f.isAChildOf (cwd) ? f.getRelativePathFrom (cwd) : f.getFullPathName();
}

/** What becomes of the jobs whose outputs are already there: with --skip-existing they leave
    the plan, named on its list of inputs already done; without, the run is refused, every
    such output named; --overwrite keeps them all. A string is the error. */
juce::String settleExisting (const Command& c, const juce::File& cwd, Plan& plan, std::vector<juce::String>& folders)
{
    if (c.analyze || c.overwrite)
        return {};

    auto& jobs = plan.jobs;
    juce::StringArray there;
    size_t kept = 0;

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        if (! isThere (jobs[i]->output))
        {
            folders[kept] = folders[i];
            jobs[kept++] = std::move (jobs[i]);
        }
        else if (c.skipExisting)
            plan.alreadyDone.push_back (jobs[i]->shownName);
        else
            there.add (shownPath (jobs[i]->output, cwd));
    }

    if (there.isEmpty())
    {
        jobs.resize (kept);
        folders.resize (kept);
        return {};
    }

    const bool one = there.size() == 1;
    return (one ? "the output " + there[0] + " is already there"
                : juce::String (there.size()) + " outputs are already there: " + there.joinIntoString (", "))
           + "; nothing was written (--overwrite or -y replaces " + (one ? "it" : "them") + ", --skip-existing passes over "
           + (one ? "its input" : "their inputs") + ")";
}

/** Gives each job of a run with several inputs its plot in the folder `c.plot` (see planPlots). */
void planPlotsInFolder (BatchJobs& jobs, const std::vector<juce::String>& folders, const Command& c)
{
    // A folder and a name without its ending, and how many inputs share them.
    std::map<juce::String, int> stems;
    const auto stemOf = [] (const juce::File& in) { return in.getSiblingFile (in.getFileNameWithoutExtension()).getFullPathName(); };

    for (const auto& j : jobs)
        ++stems[stemOf (j->input)];

    std::set<juce::String> taken; // the plots given so far

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& in = jobs[i]->input;
        const bool shared = stems[stemOf (in)] > 1;
        const auto folder = c.plot.getChildFile (folders[i]);
        const auto name = shared ? in.getFileName() : in.getFileNameWithoutExtension();
        jobs[i]->plot = folder.getChildFile (name + ".png");

        // Inputs of two folders named on the command line can still meet here (mon/take.wav,
        // tue/take.wav): the later ones are numbered.
        for (int n = 2; ! taken.insert (jobs[i]->plot.getFullPathName()).second; ++n)
            jobs[i]->plot = folder.getChildFile (name + "-" + juce::String (n) + ".png");
    }
}

/** Gives each job the plot file it asked for: the file named, for one input; else, in the
    named folder, the input's name with .png, below the input's own folders. Two inputs of one
    folder with one name (pops.aiff, pops.flac) keep their endings in the plot's name, and
    inputs of two named folders that would still meet are numbered. A string is the error. */
juce::String planPlots (BatchJobs& jobs, const std::vector<juce::String>& folders, const Command& c)
{
    if (c.plot == juce::File())
        return {};

    if (c.plot.hasFileExtension ("png"))
    {
        if (jobs.size() > 1)
            return "--plot " + c.plot.getFileName() + " names one PNG file, but there are " + juce::String (jobs.size())
                   + " inputs: name a folder (without .png)";

        jobs.front()->plot = c.plot;
        return {};
    }

    planPlotsInFolder (jobs, folders, c);
    return {};
}
} // namespace

std::variant<Plan, juce::String> planJobs (const Command& c, const juce::File& cwd, const PlanProgress& progress)
{
    Plan plan;
    auto& jobs = plan.jobs;
    std::vector<juce::String> folders; // each input's folder below the folder it was found in

    if (const auto error = planInputs (c, cwd, plan, folders, progress); error.isNotEmpty())
        return error;

    if (progress.cancel != nullptr && progress.cancel->load())
        return juce::String (kPlanInterrupted);

    if (jobs.empty())
        return juce::String ("no audio files found in the inputs")
               + (plan.skipped.empty() ? juce::String() : " (" + juce::String ((int) plan.skipped.size()) + " skipped: "
                                                          + plan.skipped.front().reason + ", ...)");

    if ((c.output != juce::File() || c.toStdout) && jobs.size() > 1)
        return juce::String ("-o takes one input file; use --out-dir for several");

    // An analysis writes nothing, so no output can collide.
    if (! c.analyze)
        if (const auto error = outputsCollide (jobs); error.isNotEmpty())
            return error;

    if (const auto error = settleExisting (c, cwd, plan, folders); error.isNotEmpty())
        return error;

    if (jobs.empty())
        return plan; // every input already done

    // A --channels list that a file's channels do not fit is a command line that cannot be
    // run on it: refused before anything is written, as other bad command lines are.
    for (size_t i = 0; i < jobs.size() && c.channels.isNotEmpty(); ++i)
        if (const auto error = checkChannels (jobs[i]->input, c.channels, c.split); error.isNotEmpty())
            return error;

    if (const auto error = planPlots (jobs, folders, c); error.isNotEmpty())
        return error;

    return plan;
}

std::vector<juce::File> foldersToBeMade (const Command& c, const BatchJobs& jobs)
{
    juce::StringArray paths;
    std::set<juce::String> seen; // folders looked at, with their parents: each is looked at once
    const auto add = [&paths, &seen] (const juce::File& file)
    {
        for (auto folder = file.getParentDirectory(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        {
            if (! seen.insert (folder.getFullPathName()).second || folder.exists())
                return;

            paths.add (folder.getFullPathName());
        }
    };

    for (const auto& j : jobs)
    {
        if (! c.analyze && j->output != juce::File())
            add (j->output);

        if (j->plot != juce::File())
            add (j->plot);
    }

    if (c.report != juce::File())
        add (c.report);

    std::vector<juce::File> folders;

    for (const auto& p : paths)
        folders.emplace_back (p);

    std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });
    return folders;
}
} // namespace app
