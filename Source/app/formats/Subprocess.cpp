// A program beside the renderer, its output through a pipe.
#include "app/formats/Subprocess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Spawns a program with its output tied to a pipe, hands that output over and collects the exit
// status. start() sets the process id and the pipe's read end, which the other methods share;
// finish() clears both, so the destructor and a new start() can call it even when nothing runs.
extern char** environ;

namespace app
{
Subprocess::~Subprocess()
{
    finish (true);
}

int Subprocess::start (const juce::StringArray& args)
{
    finish (true);
    int ends[2] {};

    if (args.isEmpty() || pipe2 (ends, O_CLOEXEC) != 0)
        return errno != 0 ? errno : EINVAL;

    std::vector<std::string> words;

    for (const auto& a : args)
        words.push_back (a.toStdString());

    // Pointers are taken only once `words` is complete, since growing it could move the strings.
    std::vector<char*> argv;

    for (auto& w : words)
        argv.push_back (w.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO); // dup2 leaves the copy open across exec
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The child has its own copy; while this one stayed open, read() would never see the end of
    // the output.
    close (ends[1]);

    if (failed != 0)
    {
        close (ends[0]);
        pid = -1;
        return failed;
    }

    fd = ends[0];
    return 0;
}

size_t Subprocess::read (void* into, size_t bytes)
{
    size_t got = 0;

    while (fd >= 0 && got < bytes)
    {
        const auto n = ::read (fd, static_cast<char*> (into) + got, bytes - got);

        if (n > 0)
            got += (size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }

    return got;
}

juce::MemoryBlock Subprocess::readAll (int& status)
{
    juce::MemoryBlock all;
    char piece[65536];

    for (size_t n; (n = read (piece, sizeof (piece))) > 0;)
        all.append (piece, n);

    status = finish (false);
    return all;
}

int Subprocess::finish (bool kill)
{
    // Closed before the wait, so a child blocked on a full pipe fails its write instead of hanging
    // both sides.
    if (fd >= 0)
        close (fd);

    fd = -1;

    if (pid <= 0)
        return -1;

    if (kill)
        ::kill (pid, SIGKILL);

    int state = 0;

    while (waitpid (pid, &state, 0) < 0 && errno == EINTR)
    {
    }

    pid = -1;
    return WIFEXITED (state) ? WEXITSTATUS (state) : -1;
}

juce::String shellQuoted (const juce::String& word)
{
    // For example, it's becomes 'it'\''s'.
    return "'" + word.replace ("'", "'\\''") + "'";
}
} // namespace app
