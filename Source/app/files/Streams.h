#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Inputs and outputs that are no files on a disk: standard input and output, a FIFO, a
// device. Each wait on one is bounded, so that a run told to stop stops within a moment.
namespace app
{
/** What a path names, through links. */
enum class PathKind { missing, regular, folder, fifo, device, socket, other };

PathKind kindOf (const juce::File& path);

/** "a FIFO", "a character device", ... for a path that is no file or folder. */
juce::String describeKind (PathKind kind);

/** Copies what the stream `fd` holds, to its end, into the new file `into`; open a FIFO with
    openStream. Waits for data a tenth of a second at a time, giving up when `cancel` becomes
    true. A string is the error, in the system's words, or "interrupted". */
juce::String captureStream (int fd, const juce::File& into, const std::atomic<bool>& cancel);

/** A FIFO opened for reading without waiting for a writer to open its other end (which
    would wait for ever, deaf to a signal): the descriptor, blocking again once open, or -1
    with errno set. */
int openStream (const juce::File& fifo);

/** Sends the file `from` to standard output, waiting for a slow reader a tenth of a second at
    a time, giving up when `cancel` becomes true. A string is the error. */
juce::String sendToStandardOutput (const juce::File& from, const std::atomic<bool>& cancel);
} // namespace app
