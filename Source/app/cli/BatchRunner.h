#pragma once

#include "app/cli/Options.h"
#include "app/cli/Planning.h"

#include <atomic>
#include <vector>

// A planned run carried out: its files rendered on threads of their own, with progress shown,
// then reported.
namespace app
{
/** Renders the plan's jobs, one processor a thread, reports each file and closes the run;
    gives back the exit code. When `interrupted` becomes true the renders stop, and the folders
    made for what was not finished are removed again. */
int runJobs (const Command& c, Plan& plan, const std::atomic<bool>& interrupted);
} // namespace app
