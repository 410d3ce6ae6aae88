// dabrelle: the plug-in's engine on audio files. See usage() for the command line.
#include "ContentType.h"
#include "FolderScan.h"
#include "MemoryReuse.h"
#include "Options.h"
#include "Plot.h"
#include "Render.h"
#include "Report.h"
#include "WriteThrough.h"

#include "DemoData.h"

#include <csignal>
#include <iostream>
#include <map>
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

struct Job
{
    juce::File input;
    juce::String shownName; // as the user named it, for messages and reports
    juce::File output;
    juce::File plot; // where its plot goes, when one is asked for
    RenderResult result;
    std::atomic<bool> finished { false };
};

int fail (const juce::String& message, int code)
{
    std::cerr << "dabrelle: " << message << "\n";
    return code;
}

bool isAudioFile (const juce::File& f)
{
#if DABRELLE_OPUS
    return f.hasFileExtension ("wav;aif;aiff;aifc;flac;ogg;oga;opus;mp3");
#else
    return f.hasFileExtension ("wav;aif;aiff;aifc;flac;ogg;oga;mp3");
#endif
}

/** True for a file found in a folder that is taken for audio: by its name's ending, or, for a
    name that says a format the renderer does not read (.m4a), by what it holds. */
bool takesAsAudio (const juce::File& f)
{
    return isAudioFile (f) || (unreadFormat (f).isNotEmpty() && readsFormat (formatByContent (f)));
}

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

/** What a folder scan found besides the files to process. */
struct Skipped
{
    juce::String name, reason;
    juce::int64 bytes = -1;         // for a file left alone that the user may want to remove; else -1
    const char* what = "file";      // or "link" (not followed), "folder" (not read)
};

struct Plan
{
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<Skipped> skipped;
};

constexpr const char* kUnfinished = "an unfinished output of an interrupted run";

/** Why a file found in a folder is not processed, or empty when it is. The renderer's own
    outputs (an earlier run's NAME_deplosived files, or anything under --out-dir) are not
    taken for recordings; audio of a format it does not read is named; anything else that is
    not audio is passed over without a word. */
juce::String reasonToSkip (const juce::File& f, const Command& c)
{
    if (const auto reason = unreadFormat (f); reason.isNotEmpty() && ! takesAsAudio (f))
        return reason;

    if (! takesAsAudio (f))
        return {};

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

/** Adds the audio files found below `path` (named on the command line as `arg`) to the plan,
    and what was passed over to its skipped list. */
void planFolder (const juce::File& path, const Command& c, const juce::File& cwd, Plan& plan, std::vector<juce::String>& folders)
{
    const auto scan = scanFolder (path);

    for (const auto& loop : scan.loops)
        plan.skipped.push_back ({ loop.getRelativePathFrom (cwd), "a link to a folder already scanned", -1, "link" });

    for (const auto& folder : scan.unreadable)
        plan.skipped.push_back ({ folder.getRelativePathFrom (cwd), "a folder that may not be read", -1, "folder" });

    for (const auto& link : scan.broken)
        if (takesAsAudio (link))
            plan.skipped.push_back ({ link.getRelativePathFrom (cwd), "a link to nothing", -1, "link" });

    for (const auto& repeat : scan.repeats)
        if (isAudioFile (repeat))
            plan.skipped.push_back ({ repeat.getRelativePathFrom (cwd), "a link to a file already taken", -1, "link" });

    for (const auto& f : scan.files)
    {
        if (const auto reason = reasonToSkip (f, c); reason.isNotEmpty())
        {
            plan.skipped.push_back ({ f.getRelativePathFrom (cwd), reason, reason == kUnfinished ? f.getSize() : -1 });
            continue;
        }

        if (! takesAsAudio (f))
            continue;

        const auto folder = f.getParentDirectory().getRelativePathFrom (path);
        auto job = std::make_unique<Job>();
        job->input = f;
        job->shownName = f.getRelativePathFrom (cwd);
        job->output = c.outDir != juce::File() ? c.outDir.getChildFile (folder).getChildFile (outputName (f)) : defaultOutput (f);
        plan.jobs.push_back (std::move (job));
        folders.push_back (folder == "." ? juce::String() : folder);
    }
}

/** Gives each job the plot file it asked for: the file named, for one input; else, in the
    named folder, the input's name with .png, below the input's own folders. Two inputs of one
    folder with one name (pops.aiff, pops.flac) keep their endings in the plot's name, and
    inputs of two named folders that would still meet are numbered. A string is the error. */
juce::String planPlots (std::vector<std::unique_ptr<Job>>& jobs, const std::vector<juce::String>& folders, const Command& c)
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

    // A folder and a name without its ending, and how many inputs share them.
    std::map<juce::String, int> stems;
    const auto stemOf = [] (const juce::File& in) { return in.getSiblingFile (in.getFileNameWithoutExtension()).getFullPathName(); };

    for (const auto& j : jobs)
        ++stems[stemOf (j->input)];

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& in = jobs[i]->input;
        const bool shared = stems[stemOf (in)] > 1;
        const auto folder = c.plot.getChildFile (folders[i]);
        const auto name = shared ? in.getFileName() : in.getFileNameWithoutExtension();
        jobs[i]->plot = folder.getChildFile (name + ".png");

        // Inputs of two folders named on the command line can still meet here (mon/take.wav,
        // tue/take.wav): the later ones are numbered.
        for (int n = 2; std::any_of (jobs.begin(), jobs.begin() + (std::ptrdiff_t) i, [&] (const auto& j) { return j->plot == jobs[i]->plot; }); ++n)
            jobs[i]->plot = folder.getChildFile (name + "-" + juce::String (n) + ".png");
    }

    return {};
}

/** The jobs for the command's inputs, with their outputs and plots, and what a folder scan
    passed over; a string is the error. */
std::variant<Plan, juce::String> planJobs (const Command& c, const juce::File& cwd)
{
    Plan plan;
    auto& jobs = plan.jobs;
    std::vector<juce::String> folders; // each input's folder below the folder it was found in

    for (const auto& arg : c.inputs)
    {
        const auto path = cwd.getChildFile (arg);

        if (path.isDirectory())
        {
            if (const auto clash = outDirClash (path, arg, c); clash.isNotEmpty())
                return clash;

            planFolder (path, c, cwd, plan, folders);
            continue;
        }

        auto job = std::make_unique<Job>();
        job->input = path;
        job->shownName = arg;
        job->output = c.output != juce::File() ? c.output
                      : c.outDir != juce::File() ? c.outDir.getChildFile (outputName (path))
                                                 : defaultOutput (path);
        jobs.push_back (std::move (job));
        folders.emplace_back();
    }

    if (jobs.empty())
        return juce::String ("no audio files found in the inputs")
               + (plan.skipped.empty() ? juce::String() : " (" + juce::String ((int) plan.skipped.size()) + " skipped: "
                                                          + plan.skipped.front().reason + ", ...)");

    if (c.output != juce::File() && jobs.size() > 1)
        return juce::String ("-o takes one input file; use --out-dir for several");

    // An analysis writes nothing, so no output can collide.
    for (size_t i = 0; i < jobs.size() && ! c.analyze; ++i)
    {
        const auto out = jobs[i]->output.getLinkedTarget();

        if (out == jobs[i]->input.getLinkedTarget())
            return "refusing to overwrite the input " + jobs[i]->input.getFullPathName();

        for (size_t j = 0; j < i; ++j)
            if (jobs[j]->output.getLinkedTarget() == out)
                return "two inputs would both be written to " + out.getFullPathName() + ": " + jobs[j]->shownName + " and "
                       + jobs[i]->shownName;
    }

    // A --channels list that a file's channels do not fit is a command line that cannot be
    // run on it: refused before anything is written, as other bad command lines are.
    for (size_t i = 0; i < jobs.size() && c.channels.isNotEmpty(); ++i)
        if (const auto error = checkChannels (jobs[i]->input, c.channels, c.split); error.isNotEmpty())
            return error;

    if (const auto error = planPlots (jobs, folders, c); error.isNotEmpty())
        return error;

    return plan;
}

void showProgress (const std::vector<std::unique_ptr<Job>>& jobs, std::atomic<juce::int64>& frames, juce::int64 totalFrames,
                   bool terminal)
{
    size_t reported = 0;

    for (;;)
    {
        size_t done = 0;

        for (const auto& j : jobs)
            done += j->finished ? 1u : 0u;

        if (terminal)
        {
            const double fraction = totalFrames > 0 ? juce::jlimit (0.0, 1.0, (double) frames.load() / (double) totalFrames) : 1.0;
            const int filled = juce::roundToInt (fraction * 30.0);
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (30 - filled), '.') << "] "
                      << juce::roundToInt (fraction * 100.0) << "%  " << done << "/" << jobs.size() << " files" << std::flush;
        }
        else
        {
            // Failures are reported with their errors at the end.
            for (; reported < jobs.size() && jobs[reported]->finished; ++reported)
                if (jobs[reported]->result.error.isEmpty())
                    std::cerr << "done " << jobs[reported]->shownName << "\n";
        }

        if (done == jobs.size())
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    if (terminal)
        std::cerr << "\n";
}

/** The folders that writing the run's outputs, plots and report would create, deepest first. */
std::vector<juce::File> foldersToBeMade (const Command& c, const std::vector<std::unique_ptr<Job>>& jobs)
{
    juce::StringArray paths;
    const auto add = [&paths] (const juce::File& file)
    {
        for (auto folder = file.getParentDirectory(); ! folder.exists() && folder != folder.getParentDirectory();
             folder = folder.getParentDirectory())
            paths.addIfNotAlreadyThere (folder.getFullPathName());
    };

    for (const auto& j : jobs)
    {
        if (! c.analyze)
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

/** Renders the jobs on `processors.size()` threads, one processor each, showing progress. */
void renderAll (const Command& c, std::vector<std::unique_ptr<Job>>& jobs, std::vector<std::unique_ptr<PlosiveProcessor>>& processors)
{
    juce::int64 totalFrames = 0;

    for (const auto& j : jobs)
        totalFrames += lengthOf (j->input);

    std::atomic<size_t> next { 0 };
    std::atomic<juce::int64> frames { 0 };
    std::vector<std::thread> threads;
    RenderOptions options { c.bits, c.analyze, c.plot != juce::File(), c.channels, c.split, c.coldStart };
    options.removeDc = c.removeDc;
    options.integer32 = c.integer32;

    for (auto& processor : processors)
    {
        threads.emplace_back ([&, p = processor.get()]
        {
            for (size_t i; (i = next++) < jobs.size();)
            {
                jobs[i]->result = renderFile (*p, jobs[i]->input, jobs[i]->output, frames, &interrupted, options);
                jobs[i]->finished = true;
            }
        });
    }

    showProgress (jobs, frames, totalFrames, isatty (STDERR_FILENO) != 0);

    for (auto& t : threads)
        t.join();
}

/** What became of the files of a run, counted. */
struct Tally
{
    int code = 0, clipped = 0, cutShort = 0, failed = 0;
};

/** A finished file's lines (its summary, or its error; its warnings and notes) and its plot. */
void reportFile (const Command& c, const Job& j, Tally& tally)
{
    const auto& r = j.result;

    if (r.error.isNotEmpty())
    {
        tally.code = fail (r.error, 1);
        ++tally.failed;
        return;
    }

    std::cout << summaryLine (j.shownName, r, c.analyze ? juce::File() : j.output) << "\n";

    if (r.cutShort())
    {
        std::cerr << "dabrelle: warning: " << j.shownName << " ends early: "
                  << (r.promisedSeconds > r.seconds ? "its header promises " + juce::String (r.promisedSeconds, 3) + " s but it holds "
                                                    : juce::String ("its stream stops without its end mark, so the file was cut; it holds "))
                  << juce::String (r.seconds, 3) << " s; the output holds what is there\n";
        ++tally.cutShort;
    }

    if (r.looksDualMono())
        std::cerr << "dabrelle: note: " << j.shownName << ": its two channels look like two separate voices (correlation "
                  << juce::String (r.correlation, 2) << "); --split treats each as a voice of its own\n";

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

    if (r.clippedSamples > 0)
    {
        std::cerr << "dabrelle: warning: " << clippingWarning (j.shownName, r, c.analyze) << "\n";
        ++tally.clipped;
    }

    if (j.plot != juce::File() && ! interrupted)
        if (const auto error = writePlot (j.plot, j.shownName, r); error.isNotEmpty())
            tally.code = fail (error, 1);
}

/** The end of a run that was not interrupted: the report, the counts, and the exit code. */
int closeRun (const Command& c, const std::vector<std::unique_ptr<Job>>& jobs, const std::vector<Skipped>& skipped, Tally tally)
{
    if (c.report != juce::File())
    {
        // A file that failed still has its row in the report, with the error as its outcome.
        std::vector<FileReport> reports;

        for (const auto& j : jobs)
            reports.push_back ({ j->shownName, j->result });

        if (const auto error = writeReport (c.report, reports); error.isNotEmpty())
            tally.code = fail (error, 1);
    }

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

    // A batch closes with a count of each outcome.
    if (jobs.size() > 1)
    {
        const int done = (int) jobs.size() - tally.failed;
        std::cout << jobs.size() << " files: " << done << (c.analyze ? " analysed" : " written") << " (" << tally.clipped
                  << " clipped, " << tally.cutShort << " ended early), " << tally.failed << " failed, " << skipped.size()
                  << " skipped\n";
    }

    // Written, but with something the user must look at: a script or a batch runner can
    // tell this from a failure (1) and from a clean run (0).
    if ((tally.clipped > 0 || tally.cutShort > 0) && tally.code == 0)
        return 3;

    return tally.code;
}

int runJobs (const Command& c, std::vector<std::unique_ptr<Job>>& jobs, const std::vector<Skipped>& skipped = {})
{
    const int workers = juce::jlimit (1, (int) jobs.size(), c.jobs > 0 ? c.jobs : (int) std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<PlosiveProcessor>> processors;

    for (int i = 0; i < workers; ++i)
    {
        processors.push_back (std::make_unique<PlosiveProcessor>());

        if (const auto error = applySettings (*processors.back(), c.settings); error.isNotEmpty())
            return fail (error, 2);
    }

    const auto newFolders = foldersToBeMade (c, jobs);
    renderAll (c, jobs, processors);

    Tally tally;

    for (const auto& j : jobs)
        reportFile (c, *j, tally);

    // An interrupted run leaves no report of the part it did, and none of the folders it made
    // for what it did not finish.
    if (interrupted)
    {
        for (const auto& folder : newFolders)
            if (folder.isDirectory() && folder.findChildFiles (juce::File::findFiles, true, "*").isEmpty())
                folder.deleteRecursively();

        return 130;
    }

    return closeRun (c, jobs, skipped, tally);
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

    auto planned = planJobs (process, cwd);
    auto& jobs = std::get<Plan> (planned).jobs;
    const int code = runJobs (process, jobs);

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
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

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
            auto planned = planJobs (command, cwd);

            if (auto* error = std::get_if<juce::String> (&planned))
                return fail (*error, 2);

            auto& plan = std::get<Plan> (planned);
            return runJobs (command, plan.jobs, plan.skipped);
        }
    }
}
