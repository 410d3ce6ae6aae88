/*
 * Decodes a file one chunk ahead on a worker thread and hands each chunk over by swapping buffers.
 * The flag hasReady says whose turn it is: run() fills `ready` while it is false, next() takes the
 * chunk once it is true. Both sides wait on the same condition variable.
 */
#include "BackgroundReader.h"

namespace app
{
BackgroundReader::BackgroundReader (juce::AudioFormatReader& r, int numChannels, int chunkSize, juce::int64 frames)
    : reader (r), chunk (chunkSize), length (frames), ready (numChannels, chunkSize), thread ([this] { run(); })
{
}

BackgroundReader::~BackgroundReader()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        changed.notify_all();
    }

    thread.join();
}

bool BackgroundReader::next (juce::AudioBuffer<float>& destination)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return hasReady; });

    // After a failed read hasReady stays true, so each later call returns false at once instead of
    // waiting.
    if (! ok)
        return false;

    std::swap (destination, ready);
    hasReady = false;
    changed.notify_all();
    return true;
}

void BackgroundReader::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        changed.wait (guard, [this] { return ! hasReady || stopping; });

        if (stopping)
            return;

        // `ready` is ours until hasReady is set: next() waits for it.
        guard.unlock();
        // With chunk 512 and length 1000 the second pass reads 488 frames; the third gets 0 and
        // skips the reader.
        const auto present = (int) juce::jlimit ((juce::int64) 0, (juce::int64) chunk, length - position);
        const bool read = present == 0 || reader.read (&ready, 0, present, position, true, ready.getNumChannels() > 1);

        if (present < chunk)
            ready.clear (present, chunk - present);

        guard.lock();

        ok = ok && read;
        position += chunk;
        hasReady = true;
        changed.notify_all();
    }
}
} // namespace app
