// dabrelle_plan_bench [FILES]
//
// The renderer's plan of a folder of FILES (default 100000) empty .wav files, written under
// --out-dir: the folder scan, the check that no two outputs meet and that none is already
// there, and the folders to be made. The plan is made in time in proportion to the number of
// files; this prints the seconds it takes, for docs/BENCHMARKS.md. Not a test: timings depend
// on the machine and the file system.
#include "app/cli/Planning.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi (argv[1]) : 100000;
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto root = juce::File::createTempFile ("plan-bench");
    const auto folder = root.getChildFile ("takes");

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (int i = 0; i < files; ++i)
    {
        const auto name = folder.getChildFile ("take" + juce::String (i).paddedLeft ('0', 6) + ".wav").getFullPathName();
        const int fd = ::open (name.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (fd >= 0)
            ::close (fd);
    }

    app::Command c;
    c.kind = app::Command::Kind::process;
    c.inputs.add ("takes");
    c.outDir = root.getChildFile ("fixed");

    for (int run = 0; run < 3; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        auto planned = app::planJobs (c, root);
        const auto folders = std::holds_alternative<app::Plan> (planned) ? app::foldersToBeMade (c, std::get<app::Plan> (planned).jobs)
                                                                          : std::vector<juce::File>();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto* error = std::get_if<juce::String> (&planned);
        std::printf ("%d files planned in %.3f s (%s, %zu folders to make)\n", files, seconds,
                     error != nullptr ? error->toRawUTF8() : "planned", folders.size());
    }

    root.deleteRecursively();
    return 0;
}
