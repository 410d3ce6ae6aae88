// Standard input and output, FIFOs and devices, read and written without a wait that a
// signal cannot end.
#include "app/files/Streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{
namespace
{
constexpr int kWaitMs = 100;

juce::String systemError()
{
    return std::strerror (errno);
}

/** Waits up to a tenth of a second for `events` on `fd`: 1 when they came (or the other end
    closed), 0 on a timeout or a signal, -1 on an error. */
int waitFor (int fd, short events)
{
    pollfd p { fd, events, 0 };
    const int n = ::poll (&p, 1, kWaitMs);

    if (n < 0)
        return errno == EINTR ? 0 : -1;

    return n > 0 ? 1 : 0;
}

/** Writes all of `bytes` to `fd`, a regular file. A string is the error. */
juce::String writeAll (int fd, const char* bytes, size_t size)
{
    for (size_t done = 0; done < size;)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n > 0)
            done += (size_t) n;
        else if (n < 0 && errno != EINTR)
            return systemError();
    }

    return {};
}
} // namespace

PathKind kindOf (const juce::File& path)
{
    struct stat s {};

    if (::stat (path.getFullPathName().toRawUTF8(), &s) != 0)
        return PathKind::missing;

    if (S_ISREG (s.st_mode))
        return PathKind::regular;

    if (S_ISDIR (s.st_mode))
        return PathKind::folder;

    if (S_ISFIFO (s.st_mode))
        return PathKind::fifo;

    if (S_ISCHR (s.st_mode) || S_ISBLK (s.st_mode))
        return PathKind::device;

    return S_ISSOCK (s.st_mode) ? PathKind::socket : PathKind::other;
}

juce::String describeKind (PathKind kind)
{
    switch (kind)
    {
        case PathKind::fifo: return "a FIFO";
        case PathKind::device: return "a device";
        case PathKind::socket: return "a socket";
        case PathKind::folder: return "a folder";
        case PathKind::missing: return "nothing";
        case PathKind::regular: return "a file";
        case PathKind::other:
        default: return "no regular file";
    }
}

int openStream (const juce::File& fifo)
{
    const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd >= 0)
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

    return fd;
}

juce::String captureStream (int fd, const juce::File& into, const std::atomic<bool>& cancel)
{
    const int out = ::open (into.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    if (out < 0)
        return "cannot hold it in " + into.getFullPathName() + ": " + systemError();

    juce::HeapBlock<char> buffer (1 << 16);
    juce::String error;

    // A FIFO that no writer has opened yet waits here, a tenth of a second at a time; one whose
    // writer has closed it reads as its end.
    for (;;)
    {
        if (cancel)
        {
            error = "interrupted";
            break;
        }

        const int ready = waitFor (fd, POLLIN);

        if (ready < 0)
        {
            error = systemError();
            break;
        }

        if (ready == 0)
            continue;

        const auto n = ::read (fd, buffer.get(), 1 << 16);

        if (n == 0)
            break;

        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;

            error = systemError();
            break;
        }

        if (const auto failed = writeAll (out, buffer.get(), (size_t) n); failed.isNotEmpty())
        {
            error = "cannot hold it in " + into.getFullPathName() + ": " + failed;
            break;
        }
    }

    if (::close (out) != 0 && error.isEmpty())
        error = "cannot hold it in " + into.getFullPathName() + ": " + systemError();

    return error;
}

juce::String sendToStandardOutput (const juce::File& from, const std::atomic<bool>& cancel)
{
    const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (in < 0)
        return systemError();

    // PIPE_BUF bytes at a time, each once the pipe has room for them: such a write never
    // waits, so a reader that stops reading cannot hold the run past a signal.
    char buffer[PIPE_BUF];
    juce::String error;

    for (;;)
    {
        const auto n = ::read (in, buffer, sizeof (buffer));

        if (n == 0)
            break;

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            error = systemError();
            break;
        }

        for (size_t done = 0; done < (size_t) n && error.isEmpty();)
        {
            if (cancel)
                error = "interrupted";
            else if (const int ready = waitFor (STDOUT_FILENO, POLLOUT); ready < 0)
                error = systemError();
            else if (ready > 0)
            {
                const auto written = ::write (STDOUT_FILENO, buffer + done, (size_t) n - done);

                if (written > 0)
                    done += (size_t) written;
                else if (written < 0 && errno != EINTR && errno != EAGAIN)
                    error = systemError();
            }
        }

        if (error.isNotEmpty())
            break;
    }

    ::close (in);
    return error;
}
} // namespace app
