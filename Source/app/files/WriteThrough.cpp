// Files written whole or not at all, through a temporary file moved into place.
#include "app/files/WriteThrough.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{
namespace
{
/** The process's umask, read without changing it where the system says it (Linux's
    /proc/self/status): setting it to read it would, for that moment, give other threads'
    new files and folders no mask at all. */
mode_t userUmask()
{
    static const mode_t mask = []
    {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

        for (const auto& line : lines)
            if (line.startsWith ("Umask:"))
                return (mode_t) std::strtol (line.fromFirstOccurrenceOf (":", false, false).trim().toRawUTF8(), nullptr, 8);

        const auto m = ::umask (0);
        ::umask (m);
        return m;
    }();
    return mask;
}

/** Moves the finished temporary file to `target`: over what is there, or never over it. */
juce::Result moveIntoPlace (const juce::File& temporary, const juce::File& target, Existing existing)
{
    const auto from = temporary.getFullPathName(), to = target.getFullPathName();
    const auto systemError = [] { return juce::Result::fail (std::strerror (errno)); };
    struct stat old {};
    const bool there = ::lstat (to.toRawUTF8(), &old) == 0;

    // The temporary file was made 0644 whatever the umask; a file replaced keeps its mode,
    // read-only too.
    const mode_t mode = there && existing == Existing::replace && S_ISREG (old.st_mode) ? (old.st_mode & 07777) : (0666 & ~userUmask());

    if (::chmod (from.toRawUTF8(), mode) != 0)
        return systemError();

    // Whole on the disk before it takes the target's name: the file's one fsync, after every
    // write to it (a WAV's chunks are mended in place once its writer has closed).
    if (const int fd = ::open (from.toRawUTF8(), O_RDONLY | O_CLOEXEC); fd < 0 || ::fsync (fd) != 0)
    {
        const auto error = systemError();

        if (fd >= 0)
            ::close (fd);

        return error;
    }
    else
    {
        ::close (fd);
    }

    if (existing == Existing::replace)
        return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? juce::Result::ok() : systemError();

    // Never over a file that is there, even one another run put there a moment ago:
    // renameat2 with RENAME_NOREPLACE, or where the file system has no such rename, a hard
    // link (which fails on a name that is taken) and the temporary name removed.
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return juce::Result::ok();

    if (errno == EEXIST)
        return juce::Result::fail (kAlreadyThere);

    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return systemError();

    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return errno == EEXIST ? juce::Result::fail (kAlreadyThere) : systemError();

    ::unlink (from.toRawUTF8());
    return juce::Result::ok();
}
} // namespace

juce::Result makeFolder (const juce::File& folder)
{
    auto result = juce::Result::ok();

    for (int attempt = 0; attempt < 8 && ! folder.isDirectory(); ++attempt)
        result = folder.createDirectory();

    if (folder.isDirectory())
        return juce::Result::ok();

    return result.failed() ? result : juce::Result::fail ("it is not a folder");
}

bool writeThroughTemporary (const juce::File& target, const std::function<bool (const juce::File& temporary)>& write,
                            Existing existing, juce::String* whyNot)
{
    if (makeFolder (target.getParentDirectory()).failed())
        return false;

    // Hidden, and named so that a folder scan knows it for an unfinished output
    // (isUnfinishedOutput) if a killed run leaves it behind. It is removed when this returns,
    // unless it was moved into place.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    if (! write (temp.getFile()))
        return false;

    const auto moved = moveIntoPlace (temp.getFile(), target, existing);

    if (moved.failed() && whyNot != nullptr)
        *whyNot = moved.getErrorMessage();

    return moved.wasOk();
}

bool isUnfinishedOutput (const juce::File& file)
{
    // JUCE names a temporary file NAME_temp<hex>.EXT, the hex a random number's (up to eight
    // digits), here with a dot in front. Earlier versions left the dot out: those are taken
    // only with seven or eight digits and a letter among them, so that a recording named
    // with a date (take_temp20241117.wav) is not passed over.
    const auto stem = file.getFileNameWithoutExtension();
    const auto hex = stem.fromLastOccurrenceOf ("_temp", false, false);
    const bool named = stem.contains ("_temp") && hex.isNotEmpty() && hex.length() <= 8 && hex.containsOnly ("0123456789abcdef");
    return named && (stem.startsWithChar ('.') || (hex.length() >= 7 && hex.containsAnyOf ("abcdef")));
}

juce::Result writeFile (const juce::File& file, const std::function<bool (juce::OutputStream& out)>& encode)
{
    juce::MemoryOutputStream data;

    if (! encode (data))
        return juce::Result::fail ("it could not be encoded");

    const auto systemError = [] { return juce::Result::fail (std::strerror (errno)); };
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        return systemError();

    auto result = juce::Result::ok();
    const auto* bytes = static_cast<const char*> (data.getData());

    // A short write is followed by another, which gives the reason the first stopped.
    for (size_t done = 0, size = data.getDataSize(); done < size && result.wasOk();)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n > 0)
            done += (size_t) n;
        else if (n < 0 && errno != EINTR)
            result = systemError();
    }

    if (::close (fd) != 0 && result.wasOk())
        result = systemError();

    return result;
}

juce::String writeWholeFile (const juce::File& target, const juce::String& what,
                             const std::function<bool (juce::OutputStream& out)>& encode)
{
    if (const auto folder = makeFolder (target.getParentDirectory()); folder.failed())
        return "cannot write " + what + " " + target.getFullPathName() + ": cannot create its folder: " + folder.getErrorMessage();

    auto result = juce::Result::fail ("cannot create its folder");
    juce::String whyNot;
    const bool written = writeThroughTemporary (target, [&] (const juce::File& temp)
    {
        result = writeFile (temp, encode);
        return result.wasOk();
    }, Existing::replace, &whyNot);

    if (written)
        return {};

    return "cannot write " + what + " " + target.getFullPathName() + ": "
           + (result.failed() ? result.getErrorMessage() : "it could not be moved into place: " + whyNot);
}
ReportingFileStream::ReportingFileStream (const juce::File& file, juce::Result& failure)
    : buffer (kBufferSize), firstFailure (failure)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        status = juce::Result::fail (std::strerror (errno)); // said by the owner, who checks openedOk
}

ReportingFileStream::~ReportingFileStream()
{
    if (fd < 0)
        return;

    drain();

    if (::close (fd) != 0)
        fail();
}

void ReportingFileStream::fail()
{
    if (status.wasOk())
        status = juce::Result::fail (errno != 0 ? std::strerror (errno) : "the write stopped short");

    if (firstFailure.wasOk())
        firstFailure = status;
}

bool ReportingFileStream::writeOut (const char* data, size_t bytes)
{
    // A short write is followed by another, which gives the reason the first stopped.
    for (size_t done = 0; done < bytes;)
    {
        errno = 0;
        const auto n = ::write (fd, data + done, bytes - done);

        if (n > 0)
        {
            done += (size_t) n;
            written += n;
        }
        else if (n == 0 || errno != EINTR)
        {
            fail();
            return false;
        }
    }

    // The disk is given what is written as it comes, a few MiB at a time, without waiting
    // for it: the fsync before the move then has little left to wait for, and the writing
    // overlaps the render instead of following it.
    if (written - handedOver >= kHandOver)
    {
        ::sync_file_range (fd, handedOver, written - handedOver, SYNC_FILE_RANGE_WRITE);
        handedOver = written;
    }

    return true;
}

bool ReportingFileStream::drain()
{
    const auto bytes = buffered;
    buffered = 0;
    return status.wasOk() && (bytes == 0 || writeOut (buffer.get(), bytes));
}

void ReportingFileStream::flush()
{
    if (fd >= 0)
        drain();
}

bool ReportingFileStream::setPosition (juce::int64 position)
{
    if (fd < 0 || ! drain())
        return false;

    if (::lseek (fd, (off_t) position, SEEK_SET) < 0)
    {
        fail();
        return false;
    }

    written = position;
    handedOver = std::min (handedOver, position);
    return true;
}

bool ReportingFileStream::write (const void* data, size_t bytes)
{
    if (fd < 0 || status.failed())
        return false;

    // Nothing to write (a writer may hand over no bytes, and no buffer with them).
    if (bytes == 0)
        return true;

    if (buffered + bytes > kBufferSize && ! drain())
        return false;

    if (bytes >= kBufferSize)
        return writeOut (static_cast<const char*> (data), bytes);

    std::memcpy (buffer.get() + buffered, data, bytes);
    buffered += bytes;
    return true;
}
} // namespace app
