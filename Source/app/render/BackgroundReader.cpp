// Reading a file a chunk ahead on the render's worker thread.
#include "BackgroundReader.h"

namespace app
{
BackgroundReader::BackgroundReader (juce::AudioFormatReader& r, int numChannels, int chunkSize, juce::int64 frames, SerialWorker& w)
    : reader (r), worker (w), chunk (chunkSize), length (frames), ready (numChannels, chunkSize)
{
    worker.post ([this] { readAhead(); });
}

BackgroundReader::~BackgroundReader()
{
    // A read is always under way or done: next() starts the following one.
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return hasReady; });
}

bool BackgroundReader::next (juce::AudioBuffer<float>& destination)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return hasReady; });

    if (! ok)
        return false;

    std::swap (destination, ready);
    hasReady = false;
    worker.post ([this] { readAhead(); });
    return true;
}

void BackgroundReader::readAhead()
{
    // `ready` is the worker's until hasReady is set: next() waits for it.
    const auto present = (int) juce::jlimit ((juce::int64) 0, (juce::int64) chunk, length - position);
    const bool read = present == 0 || reader.read (&ready, 0, present, position, true, ready.getNumChannels() > 1);

    if (present < chunk)
        ready.clear (present, chunk - present);

    const std::lock_guard<std::mutex> guard (lock);
    ok = ok && read;
    position += chunk;
    hasReady = true;
    changed.notify_all();
}
} // namespace app
