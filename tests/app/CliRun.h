#pragma once

#include <juce_core/juce_core.h>

// Runs the renderer program that the hosted tests are built against (DABRELLE_CLI_PATH).
namespace appfixture
{
struct Run
{
    int code = -1;
    juce::String output; // stdout and stderr together
};

/** `dabrelle ARGS` in the folder `cwd`, waited for up to a minute. */
inline Run dabrelle (const juce::StringArray& args, const juce::File& cwd)
{
    const auto old = juce::File::getCurrentWorkingDirectory();
    cwd.setAsCurrentWorkingDirectory();
    juce::StringArray command (DABRELLE_CLI_PATH);
    command.addArray (args);

    Run run;
    juce::ChildProcess process;

    if (process.start (command))
    {
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.code = (int) process.getExitCode();
    }

    old.setAsCurrentWorkingDirectory();
    return run;
}
} // namespace appfixture
