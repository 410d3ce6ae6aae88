#pragma once

#include "app/cli/Options.h"
#include "app/cli/Planning.h"

#include <atomic>
#include <vector>

// What a run tells the user, on stdout and stderr, and the exit code it ends with.
namespace app
{
/** Prints "dabrelle: MESSAGE" on stderr and gives back `code`, for the exit. */
int fail (const juce::String& message, int code);

/** What became of the files of a run, counted. */
struct Tally
{
    int code = 0, clipped = 0, cutShort = 0, failed = 0;
    int madeHere = 0;  // inputs this program made, passed over
    int doneLate = 0;  // --skip-existing: outputs another run put in place while this one rendered them
};

/** A finished file's lines (its summary, or its error; its warnings and notes) and its plot. */
void reportFile (const Command& c, const BatchJob& j, Tally& tally, const std::atomic<bool>& interrupted);

/** The end of a run that was not interrupted: the report, the counts, and the exit code. */
int closeRun (const Command& c, const Plan& plan, Tally tally);
} // namespace app
