#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// A program run beside the renderer with its standard output read through a pipe.
namespace app
{
/** Runs a program found on PATH with an argument vector (no shell sees it: a file's name is
    one argument, whatever it holds), its standard output into a pipe this end reads, its
    standard input and error on /dev/null. The pipe's ends are closed in every other program
    started meanwhile, so one file's decoder never holds another's pipe open. */
class Subprocess
{
public:
    Subprocess() = default;
    ~Subprocess();
    Subprocess (const Subprocess&) = delete;
    Subprocess& operator= (const Subprocess&) = delete;

    /** Starts `args` (the program first); the system's reason when it cannot be (ENOENT:
        the program is not installed), else 0. */
    int start (const juce::StringArray& args);

    /** Up to `bytes` of its output, fewer only at its end; 0 at the end. */
    size_t read (void* into, size_t bytes);

    /** All of its output, and its exit status through `status` (-1 when it was killed). */
    juce::MemoryBlock readAll (int& status);

    /** Stops it, if it runs, and waits for it; its exit status, -1 when it did not exit by itself. */
    int finish (bool kill);

private:
    pid_t pid = -1;
    int fd = -1;
};

/** The file's name as one word of a POSIX shell: in single quotes, a quote in it closed,
    escaped and opened again. */
juce::String shellQuoted (const juce::String& word);
} // namespace app
